#include "platform/linux/XEmbedTrayColors.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/XvfbDisplay.h"

#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

using namespace quelvar;

namespace {

// An XEmbed tray on a virtual display, as far as its colours go: a window owning the screen's
// tray selection, with the colour property a test sets, announced to the root window as a new
// tray announces itself.
class FakeTray {
public:
    explicit FakeTray(const QString& display)
        : m_connection(xcb_connect(display.toLatin1().constData(), nullptr))
    {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_selection = atom("_NET_SYSTEM_TRAY_S0");
        m_colors = atom("_NET_SYSTEM_TRAY_COLORS");
    }
    ~FakeTray() { xcb_disconnect(m_connection); }

    void appear()
    {
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        xcb_set_selection_owner(m_connection, m_window, m_selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_screen->root;
        message.type = atom("MANAGER");
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = m_selection;
        message.data.data32[2] = m_window;
        xcb_send_event(m_connection, 0, m_screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
    }
    void vanish()
    {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    void setColors(const std::vector<quint32>& values, quint8 format = 32)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, m_colors, XCB_ATOM_CARDINAL, format,
                            quint32(values.size()) * 32 / format, values.data());
        xcb_flush(m_connection);
    }

private:
    quint32 atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, quint16(qstrlen(name)), name), nullptr);
        const quint32 value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }

    xcb_connection_t* m_connection;
    xcb_screen_t* m_screen = nullptr;
    quint32 m_selection = 0;
    quint32 m_colors = 0;
    xcb_window_t m_window = 0;
};

// Normal, error, warning and success colours, 16 bits a channel.
std::vector<quint32> colors(quint32 red, quint32 green, quint32 blue)
{
    return {red, green, blue, 0xffff, 0, 0, 0xffff, 0xffff, 0, 0, 0xffff, 0};
}

} // namespace

// The tray's icon colour, read from a fake tray on a virtual display and followed through the
// display's events.
class XEmbedTrayColorsTest : public QObject {
    Q_OBJECT

    // Hands the reader's events over, as Qt's event filter does, until `condition` holds.
    static bool pumpUntil(xcb_connection_t* connection, XEmbedTrayColors& reader, const std::function<bool()>& condition)
    {
        return test::waitUntil(
            [&] {
                while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                    reader.handleEvent(event);
                    std::free(event);
                }
                return condition();
            },
            15000);
    }

private Q_SLOTS:
    void followsTheTrayAndItsColour()
    {
        test::XvfbDisplay display;
        QVERIFY2(display.isValid(), "Xvfb did not start");
        FakeTray tray(display.name());
        tray.appear();
        tray.setColors(colors(0xeeee, 0xeeee, 0xecec));
        xcb_connection_t* connection = xcb_connect(display.name().toLatin1().constData(), nullptr);
        auto disconnect = qScopeGuard([&] { xcb_disconnect(connection); });

        XEmbedTrayColors reader(connection, 0);
        QCOMPARE(reader.foreground(), std::optional<quint32>(0xeeeeec));
        QSignalSpy changes(&reader, &XEmbedTrayColors::changed);

        tray.setColors(colors(0x2e2e, 0x3434, 0x3636));
        QVERIFY(pumpUntil(connection, reader, [&] { return reader.foreground() == std::optional<quint32>(0x2e3436); }));
        tray.vanish();
        QVERIFY(pumpUntil(connection, reader, [&] { return !reader.foreground(); }));
        tray.appear();
        tray.setColors(colors(0xffff, 0xffff, 0xffff));
        QVERIFY(pumpUntil(connection, reader, [&] { return reader.foreground() == std::optional<quint32>(0xffffff); }));
        QCOMPARE(changes.size(), 3);
    }

    void malformedColoursAreIgnored_data()
    {
        QTest::addColumn<std::vector<quint32>>("values");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("logged");
        QTest::newRow("too few") << std::vector<quint32>{0xffff, 0xffff} << 32 << "The tray's icon colours are malformed (format 32, 2 values)";
        QTest::newRow("bytes") << std::vector<quint32>(3, 0xffffffff) << 8 << "The tray's icon colours are malformed (format 8, 3 values)";
        QTest::newRow("past 16 bits") << colors(0x10000, 0, 0) << 32 << "The tray's icon colour is out of range";
    }
    void malformedColoursAreIgnored()
    {
        QFETCH(std::vector<quint32>, values);
        QFETCH(int, format);
        QFETCH(QString, logged);
        test::XvfbDisplay display;
        QVERIFY2(display.isValid(), "Xvfb did not start");
        FakeTray tray(display.name());
        tray.appear();
        tray.setColors(values, quint8(format));
        xcb_connection_t* connection = xcb_connect(display.name().toLatin1().constData(), nullptr);
        auto disconnect = qScopeGuard([&] { xcb_disconnect(connection); });
        test::LogCapture log;

        XEmbedTrayColors reader(connection, 0);
        QVERIFY(!reader.foreground());
        QCOMPARE(log.texts(QStringLiteral("PanelAppearance")).size(), 1);
        QVERIFY2(log.texts(QStringLiteral("PanelAppearance")).constFirst().startsWith(logged), qPrintable(log.texts().join(u'\n')));
    }

    void withoutXNothingIsTold()
    {
        XEmbedTrayColors reader(nullptr, 0);
        QVERIFY(!reader.foreground());
        QVERIFY(!XEmbedTrayColors::ofApplication()); // the tests run on the offscreen platform
    }
};

QUELVAR_TEST(XEmbedTrayColorsTest);
#include "XEmbedTrayColorsTest.moc"
