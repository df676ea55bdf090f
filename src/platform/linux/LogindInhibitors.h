#pragma once

#include "platform/LogindLockLoop.h"
#include "platform/PowerAssertions.h"
#include "platform/linux/DBusServiceCall.h"

#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace quelvar {

// logind's inhibitor locks on the system bus. A lock is a file descriptor: it holds while any
// copy of it is open, and the kernel closes it when the holder dies, so a crashed program leaves
// nothing behind. logind's bus name is watched, so its leaving (which drops every lock) and its
// return are known at once. The watch is set up at the first turn of the event loop (it is a
// blocking hop to the bus), or by the first lock asked for before that. Safe from any thread,
// except owner(), inhibitLater(), listLater() and the handler, which are called on the thread that
// made the object.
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

    // Called when logind's bus name changes hands, after isAnswering() has changed accordingly.
    // A logind replaced by another is told as two changes, its leaving and the next one's coming,
    // so that whoever loses a lock to the first reads logind as away until the second is told.
    void setOnServiceChanged(std::function<void(const QString& oldOwner, const QString& newOwner)> onChanged)
    {
        m_onServiceChanged = std::move(onChanged);
    }

    // logind's unique name on the bus now, as the bus daemon (never logind itself) says; empty,
    // with the failure's code, when it is not there. Watches logind's name first, so the loss of
    // a lock asked for next is heard.
    PowerAssertions::ReturnCode owner(QString& owner);
    // How an Inhibit call ended, and the lock it brought (closed on exec).
    struct InhibitAnswer {
        LogindLockPort::Ending ending = LogindLockPort::Ending::unanswered;
        PowerAssertions::ReturnCode code = PowerAssertions::kNotResponding;
        QDBusUnixFileDescriptor lock;
        QString error;
    };
    // Asks `owner` (as owner() gave it) for a lock on `what` without waiting. The call carries
    // the long limit, so that a lock granted however late is handed over, not dropped: `then`
    // receives the answer on `context`'s thread, and never once `context` is gone. The answer is
    // noted in isAnswering(), except the bus's word that a logind which has been replaced since
    // left without answering.
    void inhibitLater(const QString& owner, const QString& what, const QString& who, const QString& why, QObject* context,
                      std::function<void(const InhibitAnswer&)> then);
    // Notes that logind let an Inhibit call pass its limit: it counts as not answering until it
    // answers a call again, and blocking calls to it wait the short limit meanwhile.
    void noteInhibitUnanswered();
    // Reads the list without waiting; `then` receives it on `context`'s thread, or nothing when it
    // could not be read.
    void listLater(QObject* context, std::function<void(const std::optional<QList<Inhibitor>>&)> then);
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
    void handleOwnerChanged(const QString& oldOwner, const QString& newOwner);
    PowerAssertions::ReturnCode noteAnswer(PowerAssertions::ReturnCode code) const;
    static QList<Inhibitor> inhibitorsOf(const QDBusMessage& reply);
    static QDBusMessage ownerRequest();

    DBusServiceCall m_logind;
    mutable std::atomic<bool> m_answering{true};
    QDBusServiceWatcher m_watcher;
    // logind's unique name as last heard; empty while it is away.
    QString m_owner;
    std::function<void(const QString&, const QString&)> m_onServiceChanged;
};

} // namespace quelvar
