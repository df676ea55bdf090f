// The status item on a real desktop session, for the tests that read what it publishes to the
// panel: the Linux panel appearance (the session bus's portal, the X display's tray) and the tray
// host, driven by lines on standard input:
//
//     <style raw value> <active|inactive>     shows that icon, then prints "shown"
//
// Whenever the panel's reading changes it prints "panel <unknown|dark|light>"; the first reading
// is printed at start. It ends when its input ends. Run with QT_QPA_PLATFORM=xcb and DISPLAY set:
//
//     tray_icon_host --bus <address of the test's private bus>
//
// The bus is required: the panel's reading and Qt's own tray item both use it, so the host never
// reaches the machine's session bus.

#include "StdinCommands.h"
#include "platform/linux/LinuxPanelAppearance.h"
#include "ui/SystemTrayStatusItemHost.h"

#include <QApplication>
#include <QDBusConnection>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace quelvar;

namespace {

const char* shadeName(PanelAppearance::Shade shade)
{
    switch (shade) {
    case PanelAppearance::Shade::dark:
        return "dark";
    case PanelAppearance::Shade::light:
        return "light";
    case PanelAppearance::Shade::unknown:
        break;
    }
    return "unknown";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--bus") != 0 || argv[2][0] == '\0') {
        std::fputs("usage: tray_icon_host --bus <address>\n", stderr);
        return 2;
    }
    const QString busAddress = QString::fromLocal8Bit(argv[2]);
    // Qt's tray item registers on the session bus it finds in the environment: the same one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", argv[2]);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QDBusConnection bus = QDBusConnection::connectToBus(busAddress, QStringLiteral("tray-icon-host"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "tray_icon_host: cannot connect to %s\n", argv[2]);
        return 1;
    }
    const std::unique_ptr<XEmbedTrayColors> trayColors = XEmbedTrayColors::ofApplication();
    LinuxPanelAppearance panel(bus, trayColors.get());
    SystemTrayStatusItemHost host(&panel);
    QObject::connect(&panel, &PanelAppearance::changed, [&panel] { test::say(QByteArray("panel ") + shadeName(panel.reading().shade)); });
    test::say(QByteArray("panel ") + shadeName(panel.reading().shade));

    const test::StdinCommands commands([&host](const QStringList& words) {
        const std::optional<MenuBarIconStyle> style = words.size() == 2 ? MenuBarIconStyle::fromRawValue(words[0]) : std::nullopt;
        if (!style) {
            test::say("unknown command");
            return;
        }
        host.setIcon(style->trayIcon(words[1] == QLatin1String("active")));
        test::say("shown");
    });
    return app.exec();
}
