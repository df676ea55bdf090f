#include "platform/linux/LinuxPanelAppearance.h"
#include "platform/linux/PortalColorScheme.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

using namespace quelvar;
using Shade = PanelAppearance::Shade;

Q_DECLARE_METATYPE(Shade)

namespace {

const QString kService = QString::fromLatin1(PortalColorScheme::kService);
const QString kPath = QString::fromLatin1(PortalColorScheme::kPath);
const QString kInterface = QString::fromLatin1(PortalColorScheme::kInterface);

// A desktop portal whose colour scheme is `answer` (Python, evaluated at every read); "Switch(u)"
// changes it and announces the change as the portal does. `method` is how it is read: "ReadOne",
// or "Read" on a portal older than that, which wraps the value twice.
bool startPortal(test::DBusMockBus& bus, const QString& answer, const QString& method = QStringLiteral("ReadOne"))
{
    if (!bus.startObject(kService, kPath, kInterface))
        return false;
    const QString value = method == u"Read" ? QStringLiteral("dbus.UInt32(self.scheme, variant_level=1)") : QStringLiteral("self.scheme");
    const QList<QStringList> methods{
        {method, QStringLiteral("ss"), QStringLiteral("v"),
         QStringLiteral("self.scheme = getattr(self, 'scheme', %1)\nret = %2").arg(answer, value)},
        {QStringLiteral("Switch"), QStringLiteral("u"), QString(),
         QStringLiteral("self.scheme = dbus.UInt32(args[0])\n"
                        "self.EmitSignal('%1', 'SettingChanged', 'ssv', ['org.freedesktop.appearance', 'color-scheme', self.scheme])")
             .arg(kInterface)},
    };
    for (const QStringList& m : methods) {
        if (bus.mock(kService, kPath, QStringLiteral("AddMethod"), {kInterface, m[0], m[1], m[2], m[3]}).type() != QDBusMessage::ReplyMessage)
            return false;
    }
    return true;
}

} // namespace

// The desktop's colour-scheme preference, read from a mocked portal on a private bus.
class PortalColorSchemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsThePreference_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("method");
        QTest::addColumn<Shade>("shade");
        QTest::newRow("prefers dark") << "dbus.UInt32(1)" << "ReadOne" << Shade::dark;
        QTest::newRow("prefers light") << "dbus.UInt32(2)" << "ReadOne" << Shade::light;
        QTest::newRow("older portal, twice wrapped") << "dbus.UInt32(1)" << "Read" << Shade::dark;
    }
    void readsThePreference()
    {
        QFETCH(QString, answer);
        QFETCH(QString, method);
        QFETCH(Shade, shade);
        test::DBusMockBus bus;
        QVERIFY(startPortal(bus, answer, method));

        PortalColorScheme scheme(bus.connection());
        QCOMPARE(scheme.shade(), Shade::unknown); // asked without waiting for the answer
        QVERIFY(test::waitUntil([&] { return scheme.shade() == shade; }, 15000));
    }

    void whatTellsNothingLeavesTheShadeUnknown_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no preference") << "dbus.UInt32(0)" << QString();
        QTest::newRow("a value of the future") << "dbus.UInt32(7)" << QString();
        QTest::newRow("not a number") << "dbus.String('dark')" << "The desktop portal's colour scheme is not a number (QString)";
        QTest::newRow("no such setting") << "1/0" << "The desktop portal does not tell the colour scheme";
    }
    void whatTellsNothingLeavesTheShadeUnknown()
    {
        QFETCH(QString, answer);
        QFETCH(QString, logged);
        test::DBusMockBus bus;
        QVERIFY(startPortal(bus, answer));
        test::LogCapture log;

        PortalColorScheme scheme(bus.connection());
        // A switch after the answer shows that the answer was taken; the switch is announced once
        // the signal is subscribed to.
        QVERIFY(test::waitUntil([&] { return logged.isEmpty() || !log.texts(QStringLiteral("PanelAppearance")).isEmpty(); }, 15000));
        QVERIFY(test::waitUntil([&] { return scheme.isFollowing(); }, 15000));
        bus.call(kService, kPath, kInterface, QStringLiteral("Switch"), {2u});
        QVERIFY(test::waitUntil([&] { return scheme.shade() == Shade::light; }, 15000));
        if (!logged.isEmpty())
            QVERIFY2(log.texts(QStringLiteral("PanelAppearance")).constFirst().startsWith(logged), qPrintable(log.texts().join(u'\n')));
    }

    void followsTheDesktopSwitching()
    {
        test::DBusMockBus bus;
        QVERIFY(startPortal(bus, QStringLiteral("dbus.UInt32(2)")));
        PortalColorScheme scheme(bus.connection());
        QSignalSpy changes(&scheme, &PortalColorScheme::changed);
        QVERIFY(test::waitUntil([&] { return scheme.shade() == Shade::light; }, 15000));

        bus.call(kService, kPath, kInterface, QStringLiteral("Switch"), {1u});
        QVERIFY(test::waitUntil([&] { return scheme.shade() == Shade::dark; }, 15000));
        bus.call(kService, kPath, kInterface, QStringLiteral("Switch"), {0u});
        QVERIFY(test::waitUntil([&] { return scheme.shade() == Shade::unknown; }, 15000));
        QCOMPARE(changes.size(), 3);
    }

    // The portal's signal is subscribed to at the first turn of the event loop; a switch between
    // the first reading and then is read once the subscription is made.
    void aSwitchBeforeTheFirstTurnIsSeen()
    {
        test::DBusMockBus bus;
        QVERIFY(startPortal(bus, QStringLiteral("dbus.UInt32(2)")));
        PortalColorScheme scheme(bus.connection());
        // Sent after the first reading on the same connection, so the portal answers that first.
        bus.call(kService, kPath, kInterface, QStringLiteral("Switch"), {1u});
        QVERIFY(!scheme.isFollowing());
        QVERIFY(test::waitUntil([&] { return scheme.shade() == Shade::dark; }, 15000));
    }

    // The panel's appearance hands the preference on as the desktop's, for the windows.
    void thePanelAppearanceCarriesItAsTheDesktops()
    {
        test::DBusMockBus bus;
        QVERIFY(startPortal(bus, QStringLiteral("dbus.UInt32(1)")));
        LinuxPanelAppearance appearance(bus.connection(), nullptr);
        QVERIFY(test::waitUntil([&] { return appearance.reading().desktop == Shade::dark; }, 15000));
        QCOMPARE(appearance.reading().shade, Shade::dark);
    }
};

QUELVAR_TEST(PortalColorSchemeTest);
#include "PortalColorSchemeTest.moc"
