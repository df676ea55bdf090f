#pragma once

#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/XvfbDisplay.h"

#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>

namespace quelvar::test {

// A panel of the test's own that hosts StatusNotifierItems: a virtual display and a private session
// bus with a mocked StatusNotifierWatcher, and a status item's host in a process of its own on the
// xcb platform, which reaches the test's bus only, never the machine's. The host reads commands on
// its input and says lines on its output.
class MockTrayPanel {
public:
    static inline const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
    static inline const QString kItemPath = QStringLiteral("/StatusNotifierItem");
    static inline const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
    // Generous: CI runs this on two busy cores with sanitizers.
    static constexpr int kTimeoutMs = 30000;

    MockTrayPanel() = default;
    MockTrayPanel(const MockTrayPanel&) = delete;
    MockTrayPanel& operator=(const MockTrayPanel&) = delete;

    ~MockTrayPanel()
    {
        m_host.closeWriteChannel();
        if (!m_host.waitForFinished(kTimeoutMs))
            m_host.kill();
    }

    // The display, the bus and the watcher, which says a host is registered; false when one of
    // them cannot be had.
    bool start()
    {
        if (!m_display.isValid() || !m_bus.isValid() || !m_bus.startObject(kWatcher, kWatcherPath, kWatcher))
            return false;
        m_bus.mock(kWatcher, kWatcherPath, QStringLiteral("AddProperty"),
                   {kWatcher, QStringLiteral("IsStatusNotifierHostRegistered"), QVariant::fromValue(QDBusVariant(true))});
        m_bus.mock(kWatcher, kWatcherPath, QStringLiteral("AddProperty"),
                   {kWatcher, QStringLiteral("ProtocolVersion"), QVariant::fromValue(QDBusVariant(0))});
        m_bus.mock(kWatcher, kWatcherPath, QStringLiteral("AddMethod"),
                   {kWatcher, QStringLiteral("RegisterStatusNotifierItem"), QStringLiteral("s"), QString(), QString()});
        return true;
    }

    // What the host is started with: the test's bus and display, the xcb platform and no platform
    // theme. A test adds to it before `startHost`.
    QProcessEnvironment hostEnvironment() const
    {
        QProcessEnvironment environment = m_bus.processEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), m_display.name());
        environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return environment;
    }

    // Starts `program --bus <the test's bus>`, its errors forwarded to the test's.
    bool startHost(const QString& program, const QProcessEnvironment& environment)
    {
        m_host.setProcessEnvironment(environment);
        m_host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_host.start(program, {QStringLiteral("--bus"), m_bus.address()});
        return m_host.waitForStarted(kTimeoutMs);
    }

    DBusMockBus& bus() { return m_bus; }

    void tell(const QByteArray& line) { m_host.write(line + '\n'); }

    // Waits for the host to say `line`.
    bool heard(const QByteArray& line)
    {
        return waitUntil(
            [&] {
                while (m_host.canReadLine()) {
                    if (m_host.readLine().trimmed() == line)
                        return true;
                }
                return false;
            },
            kTimeoutMs);
    }

    // The bus name the item was registered under with the panel, once it was.
    QString registeredItem()
    {
        QString item;
        waitUntil(
            [&] {
                const QList<QVariantList> calls = m_bus.methodCalls(kWatcher, kWatcherPath, QStringLiteral("RegisterStatusNotifierItem"));
                if (!calls.isEmpty())
                    item = calls.constLast().value(0).toString();
                return !item.isEmpty();
            },
            kTimeoutMs);
        return item;
    }

    // The item's property `name` as the panel reads it; the error when the read fails.
    QDBusMessage readProperty(const QString& item, const QString& name)
    {
        return m_bus.call(item, kItemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                          {kItemInterface, name});
    }

private:
    XvfbDisplay m_display;
    DBusMockBus m_bus;
    QProcess m_host;
};

} // namespace quelvar::test
