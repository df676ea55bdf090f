#pragma once

#include "platform/PowerAssertions.h"
#include "platform/linux/DBusServiceCall.h"

#include <QDBusServiceWatcher>

#include <functional>

namespace quelvar {

// The desktop's screen saver on the session bus (org.freedesktop.ScreenSaver): an inhibit, known
// by its cookie, keeps the screen from blanking or locking until it is lifted. The service lifts
// the inhibits of a program that leaves the bus, and a new screen saver knows none of its
// predecessor's. The service's name is watched from the first turn of the event loop (the watch is a
// blocking hop to the bus), or from the first inhibit asked before that. Main thread only.
class ScreenSaverInhibitors {
public:
    explicit ScreenSaverInhibitors(const QDBusConnection& sessionBus);

    // Called when the service that held the inhibits leaves the bus (or is replaced): every
    // cookie handed out so far is void.
    void setOnServiceLost(std::function<void()> onLost) { m_onServiceLost = std::move(onLost); }
    // Called when a screen saver takes the service's name (after the loss, for a replacement):
    // inhibits can be had again.
    void setOnServiceAppeared(std::function<void()> onAppeared) { m_onServiceAppeared = std::move(onAppeared); }

    // Watches the service's name first, so the inhibit's loss is heard.
    PowerAssertions::ReturnCode inhibit(const QString& application, const QString& reason, quint32& cookie);
    PowerAssertions::ReturnCode uninhibit(quint32 cookie) const;

    // Whether the service's name is watched.
    bool isFollowing() const { return !m_watcher.watchedServices().isEmpty(); }

private:
    void follow();

    DBusServiceCall m_screenSaver;
    QDBusServiceWatcher m_watcher;
    std::function<void()> m_onServiceLost;
    std::function<void()> m_onServiceAppeared;
};

} // namespace quelvar
