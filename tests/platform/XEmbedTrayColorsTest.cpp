/*
 * Runs XEmbedTrayColors against a fake tray on a virtual X server and checks whether a tray is
 * found, which icon colour it gives and how many changes are signalled. The fake tray is handed
 * the display's name, while the reader works on the connection the test opens. What the tray does
 * after the reader is built therefore has to arrive as events, which pumpUntil waits for.
 * Malformed colours and a null connection must both leave the reader without a colour.
 */
#include "FakeXEmbedTray.h"
#include "platform/linux/XEmbedTrayColors.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/XvfbDisplay.h"

#include <QSignalSpy>
#include <QTest>

#include <vector>

using namespace quelvar;

namespace {

// Normal, error, warning and success colours, 16 bits a channel.
std::vector<quint32> colors(quint32 red, quint32 green, quint32 blue)
{
    // Twelve values make four colours of three channels. The caller picks the first, and the other
    // nine stay fixed, so a wrong offset in the reader would show up as a wrong foreground.
    return {red, green, blue, 0xffff, 0, 0, 0xffff, 0xffff, 0, 0, 0xffff, 0};
}

} // namespace

// The tray and its icon colour, read from a fake tray on a virtual display and followed through the
// display's events.
class XEmbedTrayColorsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsTheTrayAndItsColour()
    {
        test::XvfbDisplay display;
        QVERIFY2(display.isValid(), "Xvfb did not start");
        test::FakeXEmbedTray tray(display.name());
        tray.appear();
        tray.setColors(colors(0xeeee, 0xeeee, 0xecec));
        xcb_connection_t* connection = xcb_connect(display.name().toLatin1().constData(), nullptr);
        // Declared before the reader, so it runs after the reader is destroyed: the connection
        // outlives the object that uses it.
        auto disconnect = qScopeGuard([&] { xcb_disconnect(connection); });

        XEmbedTrayColors reader(connection, 0);
        QVERIFY(reader.hasTray());
        // The tray was set up before the reader existed, so the constructor has to read the colour
        // itself. Channels shrink from 16 to 8 bits: 0xeeee, 0xeeee, 0xecec gives 0xeeeeec.
        QCOMPARE(reader.foreground(), std::optional<quint32>(0xeeeeec));
        QSignalSpy changes(&reader, &XEmbedTrayColors::changed);

        tray.setColors(colors(0x2e2e, 0x3434, 0x3636));
        QVERIFY(test::pumpUntil(connection, reader, [&] { return reader.foreground() == std::optional<quint32>(0x2e3436); }));
        tray.vanish();
        QVERIFY(test::pumpUntil(connection, reader, [&] { return !reader.hasTray(); }));
        QVERIFY(!reader.foreground());
        // A tray that names no colour is a tray all the same.
        tray.appear();
        QVERIFY(test::pumpUntil(connection, reader, [&] { return reader.hasTray(); }));
        QVERIFY(!reader.foreground());
        tray.setColors(colors(0xffff, 0xffff, 0xffff));
        QVERIFY(test::pumpUntil(connection, reader, [&] { return reader.foreground() == std::optional<quint32>(0xffffff); }));
        // One signal for each step since the spy was attached: new colour, tray gone, tray back
        // without a colour, white.
        QCOMPARE(changes.size(), 4);
    }

    void malformedColoursAreIgnored_data()
    {
        QTest::addColumn<std::vector<quint32>>("values");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("logged");
        QTest::newRow("too few") << std::vector<quint32>{0xffff, 0xffff} << 32 << "The tray's icon colours are malformed (format 32, 2 values)";
        QTest::newRow("bytes") << std::vector<quint32>(3, 0xffffffff) << 8 << "The tray's icon colours are malformed (format 8, 3 values)";
        // 0x10000 is one more than a 16-bit channel can hold. Count and format are right here,
        // hence the different message.
        QTest::newRow("past 16 bits") << colors(0x10000, 0, 0) << 32 << "The tray's icon colour is out of range";
    }
    void malformedColoursAreIgnored()
    {
        QFETCH(std::vector<quint32>, values);
        QFETCH(int, format);
        QFETCH(QString, logged);
        test::XvfbDisplay display;
        QVERIFY2(display.isValid(), "Xvfb did not start");
        test::FakeXEmbedTray tray(display.name());
        tray.appear();
        tray.setColors(values, quint8(format));
        xcb_connection_t* connection = xcb_connect(display.name().toLatin1().constData(), nullptr);
        auto disconnect = qScopeGuard([&] { xcb_disconnect(connection); });
        // Has to start before the reader is built, because the message is logged while the
        // constructor reads the colours.
        test::LogCapture log;

        XEmbedTrayColors reader(connection, 0);
        QVERIFY(!reader.foreground());
        QCOMPARE(log.texts(QStringLiteral("PanelAppearance")).size(), 1);
        QVERIFY2(log.texts(QStringLiteral("PanelAppearance")).constFirst().startsWith(logged), qPrintable(log.texts().join(u'\n')));
    }

    void withoutXNothingIsTold()
    {
        XEmbedTrayColors reader(nullptr, 0);
        QVERIFY(!reader.hasTray());
        QVERIFY(!reader.foreground());
        QVERIFY(!XEmbedTrayColors::ofApplication()); // the tests run on the offscreen platform
    }
};

QUELVAR_TEST(XEmbedTrayColorsTest);
#include "XEmbedTrayColorsTest.moc"
