#pragma once

// A desktop of a test's own with one real tray host on it, for the tests that run the program's
// status item on real panels.

#include "TrayHostScreen.h"
#include "core/WelcomeTour.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/SystemBusNames.h"
#include "support/XvfbDisplay.h"
#include "support/qml/QmlHarness.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quelvar::test {

// Generous: CI runs this on two busy cores with sanitizers.
inline constexpr int kTimeoutMs = 30000;
// How long an opened menu must stay, unchanged, to count as open: a menu rebuilt while a host shows
// it is redrawn or closed within a fraction of this.
inline constexpr qint64 kHeldOpenMs = 1200;
inline constexpr int kPanelHeight = 32;
// The least contrast of a glyph that must be read, as for text.
inline constexpr double kLeastGlyphContrast = 4.5;
inline const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString kProgramBusName = QStringLiteral("com.mirtel.app");

enum class Host { xfce, lxqt, trayer };

inline const char* hostName(Host host)
{
    switch (host) {
    case Host::xfce:
        return "xfce4-panel";
    case Host::lxqt:
        return "lxqt-panel";
    case Host::trayer:
        return "trayer";
    }
    return "";
}

// xfce4-panel's settings: one panel along the top holding the status tray alone, in the desktop
// theme's dark or light variant.
inline QByteArray xfcePanelSettings(bool dark)
{
    return QByteArrayLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value=")")
        + (dark ? "true" : "false") + QByteArrayLiteral(R"("/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)");
}

// lxqt-panel's settings: one panel along the top holding the status notifier alone, in a dark or
// light colour.
inline QByteArray lxqtPanelSettings(bool dark)
{
    return QByteArrayLiteral("[General]\n__userfile__=true\n\n[panel1]\nalignment=-1\nanimation-duration=0\nbackground-color=")
        + (dark ? "#1d1d1d" : "#f2f2f2") + "\nfont-color=" + (dark ? "#ffffff" : "#000000")
        + QByteArrayLiteral("\nhidable=false\niconSize=22\nlineCount=1\nlockPanel=true\nopacity=100\npanelSize=32\n"
                            "plugins=statusnotifier\nposition=Top\nreserve-space=true\nwidth=100\nwidth-percent=true\n\n"
                            "[statusnotifier]\ntype=statusnotifier\n");
}

// Where `now` differs from `base` below the panel's strip: a menu opened from the panel.
inline QRect changedBelowPanel(const QImage& base, const QImage& now)
{
    if (base.isNull() || now.size() != base.size())
        return {};
    const QImage a = base.convertToFormat(QImage::Format_RGB32);
    const QImage b = now.convertToFormat(QImage::Format_RGB32);
    QRect box;
    for (int y = kPanelHeight; y < a.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (left[x] != right[x])
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// A desktop of the test's own: a virtual display, a private session bus, a home folder, one real
// tray host along the top of the screen, and the program itself on the xcb platform.
class HostDesktop {
public:
    ~HostDesktop()
    {
        for (QProcess* monitor : {m_monitor.get(), m_noticeMonitor.get()}) {
            if (monitor) {
                monitor->kill();
                monitor->waitForFinished(5000);
            }
        }
        // The program first, so it leaves the panel rather than the panel leaving it.
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
            QProcess& process = **it;
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }

    // Empty when everything is up, else what is missing.
    QString start(Host host, bool dark)
    {
        const QString missing = prepare();
        return missing.isEmpty() ? startHost(host, dark) : missing;
    }

    // The display, the bus and the home folder, with no tray host yet; empty when they are up.
    QString prepare()
    {
        if (!m_display.isValid() || !m_bus.isValid() || !m_home.isValid())
            return QStringLiteral("no virtual display or private bus");
        m_environment = m_bus.processEnvironment();
        for (const char* folder : {"config", "data", "cache", "state", "runtime"})
            QDir().mkpath(m_home.filePath(QString::fromLatin1(folder)));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        m_environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
        m_environment.insert(QStringLiteral("DISPLAY"), m_display.name());
        m_environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // The hosts written in Qt as well as the program draw on the display, not offscreen.
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const char* variable : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME", "SESSION_MANAGER", "XDG_CURRENT_DESKTOP", "QUELVAR_TEST_HOST"})
            m_environment.remove(QString::fromLatin1(variable));
        return {};
    }

    // One tray host along the top of the screen, on the prepared desktop; empty when it is up.
    QString startHost(Host host, bool dark)
    {
        switch (host) {
        case Host::xfce: {
            const QString xfconfd = QStringLiteral("/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd");
            if (QStandardPaths::findExecutable(QStringLiteral("xfce4-panel")).isEmpty() || !QFile::exists(xfconfd))
                return QStringLiteral("xfce4-panel (with xfconfd) is not installed");
            if (!write(QStringLiteral("config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"), xfcePanelSettings(dark)))
                return QStringLiteral("cannot write the panel's settings");
            // The panel's settings service: the test's bus starts no service by itself.
            if (!run(xfconfd, {}) || !waitForName(QStringLiteral("org.xfce.Xfconf")))
                return QStringLiteral("xfconfd did not come up");
            if (!run(QStringLiteral("xfce4-panel"), {QStringLiteral("--disable-wm-check")}) || !waitForName(kWatcher))
                return QStringLiteral("xfce4-panel's status tray did not come up");
            break;
        }
        case Host::lxqt:
            if (QStandardPaths::findExecutable(QStringLiteral("lxqt-panel")).isEmpty())
                return QStringLiteral("lxqt-panel is not installed");
            if (!write(QStringLiteral("config/lxqt/panel.conf"), lxqtPanelSettings(dark)))
                return QStringLiteral("cannot write the panel's settings");
            if (!run(QStringLiteral("lxqt-panel"), {}) || !waitForName(kWatcher))
                return QStringLiteral("lxqt-panel's status notifier did not come up");
            break;
        case Host::trayer: {
            if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
                return QStringLiteral("trayer is not installed");
            QStringList arguments{QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--widthtype"), QStringLiteral("percent"),
                                  QStringLiteral("--width"), QStringLiteral("100"), QStringLiteral("--height"), QString::number(kPanelHeight),
                                  // Its strip kept free of windows, as a panel's is.
                                  QStringLiteral("--SetPartialStrut"), QStringLiteral("true")};
            if (dark)
                arguments << QStringLiteral("--transparent") << QStringLiteral("true") << QStringLiteral("--alpha") << QStringLiteral("0")
                          << QStringLiteral("--tint") << QStringLiteral("0x1d1d1d");
            if (!run(QStringLiteral("trayer"), arguments))
                return QStringLiteral("trayer did not start");
            // Up once its bar covers the strip.
            if (!test::waitUntil([&] { return panelShown(); }, kTimeoutMs))
                return QStringLiteral("trayer's bar did not show");
            break;
        }
        }
        if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return QStringLiteral("ImageMagick's import or xdotool is not installed");
        return {};
    }

    // openbox as the window manager, which keeps the screen's free area apart from the panels.
    // Empty when it is up, else what is missing.
    QString startWindowManager()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            return QStringLiteral("openbox is not installed");
        // Up once it answers for the desktops it keeps.
        if (!run(QStringLiteral("openbox"), {}) || !test::waitUntil([&] { return xdotool({QStringLiteral("get_desktop")}); }, kTimeoutMs))
            return QStringLiteral("openbox did not come up");
        return {};
    }

    // The program on the test's display and bus, with logind to keep the machine awake through
    // (a mock: nothing is inhibited for real), and its first-run hint seen unless `hint`, as it
    // would otherwise cover part of the panel. A test host: it never offers the tour, and claims
    // no single instance.
    bool startProgram(bool hint = false)
    {
        return launchProgram(hint ? QByteArray() : QByteArrayLiteral(R"("hasSeenOnboarding": {"type": "bool", "value": true})"), true);
    }

    // The program as a user starts it: the one instance, which a later launch hands its link to.
    // On a first start the tour is due; otherwise the tour of this version and the first-run hint
    // count as seen.
    bool startProgramAsUser(bool firstStart)
    {
        const QByteArray seen = QByteArrayLiteral(R"("hasSeenOnboarding": {"type": "bool", "value": true}, )")
            + QByteArrayLiteral(R"("welcomeTourLastSeenVersion": {"type": "string", "value": ")") + WelcomeTour::bundleVersion().toUtf8()
            + QByteArrayLiteral(R"("})");
        return launchProgram(firstStart ? QByteArray() : seen, false);
    }

    // A later launch with `link`, as the desktop opens a link of the program's scheme: it hands
    // the link to the running program and ends; true when it ended so.
    bool openLink(const QString& link)
    {
        QProcess launch;
        launch.setProcessEnvironment(m_environment);
        launch.setProcessChannelMode(QProcess::MergedChannels);
        launch.start(QStringLiteral(QUELVAR_PROGRAM), {link});
        return launch.waitForFinished(kTimeoutMs) && launch.exitStatus() == QProcess::NormalExit && launch.exitCode() == 0;
    }

    // dunst as the desktop's notification server, and every notice handed to it from now on as
    // dbus-monitor prints it (noticeCalls). Empty when it is up, else what is missing.
    QString startNotificationServer()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dunst")).isEmpty())
            return QStringLiteral("dunst is not installed");
        m_noticeMonitor = startMonitor({QStringLiteral("type='method_call',interface='org.freedesktop.Notifications',member='Notify'")});
        if (!m_noticeMonitor)
            return QStringLiteral("dbus-monitor did not start");
        if (!run(QStringLiteral("dunst"), {}) || !waitForName(QStringLiteral("org.freedesktop.Notifications")))
            return QStringLiteral("dunst did not come up");
        return {};
    }
    QByteArray noticeCalls()
    {
        m_noticeCalls += m_noticeMonitor ? m_noticeMonitor->readAllStandardOutput() : QByteArray();
        return m_noticeCalls;
    }

    // The panel's strip, as on the screen.
    QImage strip()
    {
        QProcess grab;
        grab.setProcessEnvironment(m_environment);
        grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                              QStringLiteral("%1x%2+0+0").arg(screenWidth()).arg(kPanelHeight), QStringLiteral("-strip"), QStringLiteral("png24:-")});
        if (!grab.waitForFinished(kTimeoutMs))
            return {};
        return QImage::fromData(grab.readAllStandardOutput(), "PNG");
    }

    QImage screen()
    {
        QProcess grab;
        grab.setProcessEnvironment(m_environment);
        grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-strip"), QStringLiteral("png24:-")});
        if (!grab.waitForFinished(kTimeoutMs))
            return {};
        return QImage::fromData(grab.readAllStandardOutput(), "PNG");
    }

    // Waits for the icon to show and hold still for two looks in a row, then measures it.
    test::TrayIconOnScreen settledIcon(const std::function<bool(const test::TrayIconOnScreen&)>& wanted, QImage* shot)
    {
        test::TrayIconOnScreen last;
        QImage lastStrip;
        test::waitUntil(
            [&] {
                const QImage now = strip();
                const test::TrayIconOnScreen seen = test::measureTrayIcon(now);
                const bool settled = seen.found() && now == lastStrip && wanted(seen);
                last = seen;
                lastStrip = now;
                return settled;
            },
            kTimeoutMs);
        if (shot)
            *shot = lastStrip;
        return last;
    }

    bool xdotool(const QStringList& arguments, QByteArray* output = nullptr)
    {
        QProcess tool;
        tool.setProcessEnvironment(m_environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        const bool done = tool.waitForFinished(kTimeoutMs) && tool.exitCode() == 0;
        if (output)
            *output = tool.readAllStandardOutput();
        return done;
    }

    // Where the program's largest shown window is on the screen; empty while it shows none.
    QRect programWindow()
    {
        QRect largest;
        for (const QRect& seen : programWindows())
            if (seen.width() * seen.height() > largest.width() * largest.height())
                largest = seen;
        return largest;
    }

    // Where each of the program's shown windows is on the screen.
    QList<QRect> programWindows()
    {
        QByteArray windows;
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"), QStringLiteral("^quelvar$")}, &windows);
        QList<QRect> shown;
        for (const QByteArray& window : windows.split('\n')) {
            QByteArray geometry;
            if (window.isEmpty() || !xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(window)}, &geometry))
                continue;
            QHash<QByteArray, int> values;
            for (const QByteArray& line : geometry.split('\n'))
                if (const qsizetype equals = line.indexOf('='); equals > 0)
                    values.insert(line.left(equals), line.mid(equals + 1).toInt());
            shown.append(QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT")));
        }
        return shown;
    }

    // Every call and signal of the exported menu's interface on the bus from now on, as dbus-monitor
    // prints them.
    bool monitorMenus()
    {
        m_monitor = startMonitor({QStringLiteral("type='method_call',interface='com.canonical.dbusmenu'"),
                                  QStringLiteral("type='signal',interface='com.canonical.dbusmenu'")});
        return m_monitor != nullptr;
    }
    QByteArray menuCalls()
    {
        m_menuCalls += m_monitor ? m_monitor->readAllStandardOutput() : QByteArray();
        return m_menuCalls;
    }

    // Opens the menu with a right click at `point` on the panel and measures where it shows below
    // the panel against `base` (the screen without it), once it has held still for kHeldOpenMs.
    // `closedAfterMs` receives how long it showed when it went again before that, else -1;
    // `shot` the last look at the screen.
    QRect openMenu(const QPoint& point, const QImage& base, qint64* closedAfterMs, QImage* shot)
    {
        *closedAfterMs = -1;
        if (!xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
                      QStringLiteral("3")}))
            return {};
        QImage last;
        QRect box;
        QElapsedTimer shown;
        QElapsedTimer still;
        test::waitUntil(
            [&] {
                const QImage now = screen();
                *shot = now;
                const QRect seen = changedBelowPanel(base, now);
                if (seen.isEmpty()) {
                    if (shown.isValid())
                        *closedAfterMs = shown.elapsed();
                    return shown.isValid();
                }
                if (!shown.isValid())
                    shown.start();
                if (now != last) {
                    last = now;
                    box = seen;
                    still.start();
                    return false;
                }
                return still.elapsed() >= kHeldOpenMs;
            },
            kTimeoutMs);
        return *closedAfterMs < 0 && still.isValid() && still.elapsed() >= kHeldOpenMs ? box : QRect();
    }

    // Closes an open menu with Escape and takes the pointer off the panel, where it would raise
    // the item's tooltip; true once the screen below the panel is `base` again.
    bool closeMenu(const QImage& base)
    {
        return xdotool({QStringLiteral("key"), QStringLiteral("Escape")}) && movePointerAway()
            && test::waitUntil([&] { return changedBelowPanel(base, screen()).isEmpty(); }, kTimeoutMs);
    }

    // The screen with the pointer off the panel, once it holds still for two looks in a row.
    QImage stillScreen()
    {
        if (!movePointerAway())
            return {};
        QImage last;
        QImage now;
        test::waitUntil(
            [&] {
                now = screen();
                return !now.isNull() && now == std::exchange(last, now);
            },
            kTimeoutMs);
        return now;
    }

    bool movePointerAway()
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(screenWidth() - 1), QString::number(kPanelHeight * 4)});
    }

    // The items registered with the StatusNotifierItem host's watcher; empty without one.
    QStringList registeredItems()
    {
        const QDBusMessage reply = m_bus.call(kWatcher, QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("Get"), {kWatcher, QStringLiteral("RegisteredStatusNotifierItems")});
        return reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
    }

    test::DBusMockBus& bus() { return m_bus; }

private:
    // dbus-monitor on the test's bus for `rules`, once it listens (it has said it took its place
    // on the bus); null when it did not start.
    std::unique_ptr<QProcess> startMonitor(const QStringList& rules)
    {
        auto monitor = std::make_unique<QProcess>();
        monitor->setProcessEnvironment(m_environment);
        monitor->start(QStringLiteral("dbus-monitor"), QStringList{QStringLiteral("--address"), m_bus.address()} + rules);
        QByteArray seen;
        const bool listening = monitor->waitForStarted(kTimeoutMs) && test::waitUntil([&] {
            seen += monitor->readAllStandardOutput();
            return seen.contains("NameAcquired");
        }, kTimeoutMs);
        return listening ? std::move(monitor) : nullptr;
    }

    // The program with `values` in its settings (none when empty), as a test host or not.
    bool launchProgram(const QByteArray& values, bool testHost)
    {
        if (!m_bus.startTemplate(QStringLiteral("logind"), kLogindService))
            return false;
        if (!values.isEmpty() && !write(QStringLiteral("config/mirtel/com.mirtel.app.json"), R"({"version": 1, "values": {)" + values + "}}"))
            return false;
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        if (testHost)
            environment.insert(QStringLiteral("QUELVAR_TEST_HOST"), QStringLiteral("1"));
        return run(QStringLiteral(QUELVAR_PROGRAM), {}, environment) && waitForName(kProgramBusName);
    }

    bool write(const QString& relative, const QByteArray& content)
    {
        const QString path = m_home.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    bool run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment.isEmpty() ? m_environment : environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setStandardOutputFile(m_home.filePath(QFileInfo(program).fileName() + QStringLiteral(".log")));
        process->start(program, arguments);
        const bool started = process->waitForStarted(kTimeoutMs);
        m_processes.push_back(std::move(process));
        return started;
    }

    bool waitForName(const QString& name)
    {
        return test::waitUntil([&] { return m_bus.connection().interface()->isServiceRegistered(name).value(); }, kTimeoutMs);
    }

    int screenWidth() const { return 640; }

    bool panelShown()
    {
        const QImage now = strip();
        return !now.isNull() && (now.pixel(now.width() / 2, kPanelHeight / 2) & 0xffffff) != 0;
    }

    test::XvfbDisplay m_display;
    test::DBusMockBus m_bus;
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    std::unique_ptr<QProcess> m_monitor;
    QByteArray m_menuCalls;
    std::unique_ptr<QProcess> m_noticeMonitor;
    QByteArray m_noticeCalls;
};

inline QString describe(const test::TrayIconOnScreen& seen)
{
    QString text = QStringLiteral("panel #%1, icon %2x%3 at %4,%5, glyph %6 px, %7:1 against ")
                       .arg(seen.panel & 0xffffff, 6, 16, QLatin1Char('0'))
                       .arg(seen.box.width())
                       .arg(seen.box.height())
                       .arg(seen.box.x())
                       .arg(seen.box.y())
                       .arg(seen.glyphPixels)
                       .arg(seen.glyphOnGround, 0, 'f', 2);
    if (seen.onPlate)
        text += QStringLiteral("its plate #%1 (plate %2:1 and glyph %3:1 against the panel)")
                    .arg(seen.ground & 0xffffff, 6, 16, QLatin1Char('0'))
                    .arg(seen.plateOnPanel, 0, 'f', 2)
                    .arg(seen.glyphOnPanel, 0, 'f', 2);
    else
        text += QStringLiteral("the panel");
    return text;
}

inline bool save(const QImage& image, const QString& name)
{
    QDir().mkpath(test::QmlHarness::artifactsFolder());
    return image.save(QDir(test::QmlHarness::artifactsFolder()).filePath(name));
}

} // namespace quelvar::test

Q_DECLARE_METATYPE(quelvar::test::Host)
