#pragma once

#include "foundation/Logger.h"
#include "platform/TrayPresence.h"

#include <QDBusConnection>

class QDBusMessage;
class QDBusPendingCall;

namespace quelvar {

class XEmbedTrayColors;

// A tray on the Linux desktop: a StatusNotifierItem host (the session bus's StatusNotifierWatcher
// says one is registered) or the screen's XEmbed tray. Followed without polling: the watcher's
// owner changes and its host-registered signals are answered by reading its
// "IsStatusNotifierHostRegistered" property again; the XEmbed tray's coming and going is told by
// `XEmbedTrayColors`. Every bus call is asynchronous: until the watcher's first answer the state is
// unknown, unless the XEmbed tray is already there. The watcher's signals and name are subscribed
// to at the first turn of the event loop (each subscription is a blocking hop to the bus), and the
// property is read again then, so a host that came in between is not missed.
class LinuxTrayPresence final : public TrayPresence {
    Q_OBJECT
public:
    static constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
    static constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

    // `xembedTray` may be null (no X11 display); else it must outlive this.
    LinuxTrayPresence(const QDBusConnection& sessionBus, const XEmbedTrayColors* xembedTray, QObject* parent = nullptr);

    State state() const override { return m_state; }

    // Whether the watcher's signals and name are subscribed to.
    bool isFollowing() const { return m_following; }

private Q_SLOTS:
    void handleWatcherSignal(const QDBusMessage& message);

private:
    void follow();
    void readHostRegistered();
    void answered(const QDBusPendingCall& call, quint64 read);
    void setStatusNotifierHost(State state);
    void update();

    QDBusConnection m_bus;
    const XEmbedTrayColors* m_xembedTray;
    State m_statusNotifierHost = State::unknown;
    // The latest read of the watcher; the answers to earlier ones are out of date.
    quint64 m_reads = 0;
    State m_state = State::unknown;
    bool m_following = false;
    Logger m_log{QStringLiteral("StatusItem")};
};

} // namespace quelvar
