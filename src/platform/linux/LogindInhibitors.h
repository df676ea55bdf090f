#pragma once

#include "platform/PowerAssertions.h"
#include "platform/linux/DBusServiceCall.h"

#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace quelvar {

// logind's inhibitor locks on the system bus. A lock is a file descriptor: it holds while any
// copy of it is open, and the kernel closes it when the holder dies, so a crashed program leaves
// nothing behind. logind's bus name is watched, so its leaving (which drops every lock) and its
// return are known at once. The watch is set up at the first turn of the event loop (it is a
// blocking hop to the bus), or by the first lock asked for before that. Safe from any thread,
// except inhibitLater() and the handler, which are called on the thread that made the object.
class LogindInhibitors {
public:
    // One inhibitor as logind lists it.
    struct Inhibitor {
        QString what; // colon-separated: "sleep:idle", "shutdown", "handle-lid-switch"…
        QString who;
        QString why;
        QString mode; // "block" or "delay"
        quint32 uid = 0;
        quint32 pid = 0;
    };

    explicit LogindInhibitors(const QDBusConnection& systemBus);

    // Called when logind's bus name changes hands, after isAnswering() has changed accordingly;
    // `locksLost` when the logind that handed out the locks so far has left (they are all void).
    void setOnServiceChanged(std::function<void(bool locksLost)> onChanged) { m_onServiceChanged = std::move(onChanged); }

    // Asks for a lock on `what` without waiting, and returns kSuccess once the request is out.
    // `then` receives the answer on `context`'s thread (never once `context` is gone): a code and,
    // on success, the lock's descriptor (closed on exec). A logind that is not on the bus, as the
    // bus daemon (never logind itself) says at once, fails here with its code and `then` is not
    // called. Watches logind's name first, so the lock's loss is heard.
    using Granted = std::function<void(PowerAssertions::ReturnCode, const QDBusUnixFileDescriptor&)>;
    PowerAssertions::ReturnCode inhibitLater(const QString& what, const QString& who, const QString& why, const QString& mode,
                                             QObject* context, Granted then);
    PowerAssertions::ReturnCode list(QList<Inhibitor>& inhibitors) const;

    // False from a call that found logind absent (no answer at all, as opposed to a refusal), or
    // from its leaving the bus, until a call is answered again or it takes its name again; true
    // before any call.
    bool isAnswering() const { return m_answering; }

    // Whether logind still reads the other end of `lock`: when it has dropped the lock (it was
    // restarted, or its mock stopped), the descriptor reports an error.
    static bool isHeld(const QDBusUnixFileDescriptor& lock);

    // Whether logind's name is watched.
    bool isFollowing() const { return !m_watcher.watchedServices().isEmpty(); }

private:
    void follow();
    PowerAssertions::ReturnCode noteAnswer(PowerAssertions::ReturnCode code) const;

    DBusServiceCall m_logind;
    mutable std::atomic<bool> m_answering{true};
    QDBusServiceWatcher m_watcher;
    std::function<void(bool)> m_onServiceChanged;
};

} // namespace quelvar
