#pragma once

#include "foundation/Logger.h"
#include "platform/PowerAssertions.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QObject>

#include <functional>
#include <list>
#include <optional>

class QDBusPendingCallWatcher;

namespace quelvar {

// The desktop's screen saver on the session bus (org.freedesktop.ScreenSaver): an inhibit, known
// by its cookie, keeps the screen from blanking or locking until it is lifted. The service lifts
// the inhibits of a program that leaves the bus, and a new screen saver knows none of its
// predecessor's. This object only sends and reads; what to ask for is decided by the inhibit
// loops (ScreenSaverInhibitLoop). Nothing waits for the screen saver: Inhibit goes out with a
// long limit and its answer (with the unique name of the instance that granted it) comes back
// later; UnInhibit goes to that very instance and is not answered. Who owns the service's name
// is followed through the bus daemon, which answers for a hung screen saver too. Main thread only.
class ScreenSaverInhibitors {
public:
    // How long an Inhibit's answer is listened for: a screen saver that is only slow is still
    // answered for, and its cookie kept or given back.
    static constexpr int kAnswerLimitMs = 600000;

    explicit ScreenSaverInhibitors(const QDBusConnection& sessionBus);
    ~ScreenSaverInhibitors();
    ScreenSaverInhibitors(const ScreenSaverInhibitors&) = delete;
    ScreenSaverInhibitors& operator=(const ScreenSaverInhibitors&) = delete;

    // Called with the unique name of the service's owner whenever it changes hands; empty when
    // nobody owns it.
    void setOnOwnerChanged(std::function<void(const QString&)> onChanged) { m_onOwnerChanged = std::move(onChanged); }

    // The owner now, read from the bus daemon (a short blocking hop, never to the screen saver)
    // when nothing has been heard of it yet; empty when nobody owns the name.
    QString owner();
    // The owner as last heard, without asking.
    const std::optional<QString>& knownOwner() const { return m_owner; }

    // The answer to an Inhibit: a code, the instance that answered and, on success, the cookie.
    using Answered = std::function<void(PowerAssertions::ReturnCode, const QString& instance, quint32 cookie)>;
    // Sends Inhibit to whoever owns the name now; `then` gets the answer on the main thread,
    // never once this object is gone.
    void sendInhibit(const QString& application, const QString& reason, Answered then);
    // Gives `cookie` back to `instance` without waiting for its answer.
    void sendUnInhibit(const QString& instance, quint32 cookie);
    // Hands over the answers that came by `deadline` without turning the event loop (as at
    // quit); true when none is left to come.
    bool takeAnswers(const QDeadlineTimer& deadline);
    bool isAnswerOnItsWay() const { return !m_inFlight.empty(); }

    // Whether the service's name is watched.
    bool isFollowing() const { return !m_watcher.watchedServices().isEmpty(); }

private:
    struct InFlight {
        QDBusPendingCall call;
        QDBusPendingCallWatcher* watcher = nullptr;
        Answered then;
    };

    void follow();
    void learnOwner(const QString& owner);
    void finish(std::list<InFlight>::iterator entry);

    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    Logger m_log{QStringLiteral("PowerAssertions")};
    std::optional<QString> m_owner;
    std::function<void(const QString&)> m_onOwnerChanged;
    std::list<InFlight> m_inFlight;
    // The context of the answers; destroyed first, so no answer arrives at a half-gone object.
    QObject m_answers;
};

} // namespace quelvar
