#pragma once

#include "foundation/Logger.h"
#include "foundation/Scheduler.h"
#include "platform/PowerAssertions.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace quelvar {

// What a logind lock loop needs of logind: one request for a lock, the locks logind lists for
// this program, and the descriptors it handed out. Answers come later, on the main thread.
class LogindLockPort {
public:
    // A lock logind handed out, as the port keeps it; 0 is none.
    using Lock = quint64;

    // How a request for a lock ended.
    enum class Ending {
        granted, // `lock` holds it
        refused, // logind said no (`code` and `error` say why)
        serviceLeft, // logind was not on the bus or left it without answering: no answer can come
        unanswered, // the bus gave the call up
    };
    struct Answer {
        Ending ending = Ending::unanswered;
        Lock lock = 0;
        PowerAssertions::ReturnCode code = PowerAssertions::kNotResponding;
        QString error;
    };

    virtual ~LogindLockPort() = default;

    // Asks logind (`service`, its unique name when the request goes out) for a block lock on
    // `what` named `why`; `answered` is called exactly once, never inside this call.
    virtual void inhibit(const QString& service, const QString& what, const QString& why, std::function<void(Answer)> answered) = 0;
    // Asks logind how many block locks on `what` named `why` it lists for this program; `listed`
    // receives the number, or nothing when logind could not be read. Never inside this call.
    virtual void list(const QString& what, const QString& why, std::function<void(std::optional<int> ownLocks)> listed) = 0;
    // Whether logind still holds `lock` (it lets go of every lock when it ends).
    virtual bool isHeld(Lock lock) const = 0;
    // Closes `lock`; logind drops it.
    virtual void close(Lock lock) = 0;
};

// Keeps the logind lock of one power assertion ("idle" or "sleep:idle") by looking rather than
// remembering: it knows whether the lock is wanted (the assertion is live), the lock it holds
// (a descriptor logind must still hold the other end of, and list), and the one request it has
// on its way. Every event (an answer, a listing, logind leaving, the release, the quit) leads to
// the same step: close a lock that is void or not wanted, then ask at most once toward what is
// wanted.
//
// An assertion is one wish, asked for once. Its holder counts on the first answer: the lock
// granted, or a failure (a refusal, logind leaving, or no answer within the limit), after which
// the assertion is gone for the holder. A lock lost later (logind left or dropped it) makes the
// assertion read as gone too; its holder is told of logind's leaving and takes a new assertion,
// so the loop never takes the lock again by itself and one assertion never has two locks. The
// request stays on its way past the limit: what it brings later is closed at once, as nobody
// wants it then. Main thread only; logs under "PowerAssertions".
class LogindLockLoop {
public:
    // How long logind may take before the assertion counts as not answered.
    static constexpr double kAnswerLimitSeconds = 3.0;

    enum class State {
        asking, // the request is on its way and the holder waits for it
        held, // logind holds the lock
        gone, // released, failed or lost
    };

    // `service` is logind's unique name on the bus when the request goes out.
    LogindLockLoop(LogindLockPort& port, Scheduler& scheduler, QString what, QString why, QString service);
    ~LogindLockLoop();
    LogindLockLoop(const LogindLockLoop&) = delete;
    LogindLockLoop& operator=(const LogindLockLoop&) = delete;

    // Told once, with the first answer: kSuccess when the lock holds, else why it failed;
    // `overdue` when that is the limit passing with no answer.
    using Answered = std::function<void(PowerAssertions::ReturnCode code, bool overdue)>;
    void setOnAnswered(Answered answered) { m_answered = std::move(answered); }
    // Sends the request.
    void start();
    // The assertion is let go: its lock is closed, and a grant still on its way is closed when
    // it comes.
    void release();
    // logind's unique name changed from `oldOwner` to `newOwner`: a lock or a request of the
    // logind that left is void.
    void serviceChanged(const QString& oldOwner, const QString& newOwner);

    // For a listing of logind's inhibitors made elsewhere: `beginListing()` before the request
    // goes out, `listed()` with its answer, so that a listing older than the lock is not believed.
    quint64 beginListing() const { return m_generation; }
    void listed(quint64 listing, std::optional<int> ownLocks);
    // Looks at what logind lists now, and steps with it; one look at a time.
    void check();

    // What holds now, read from logind's side: a descriptor logind has let go is no lock.
    State state();
    // Neither wanted nor holding nor waiting for an answer: nothing is left to do.
    bool isDone() const { return !m_wanted && m_lock == 0 && !m_request; }
    bool isAsking() const { return m_request.has_value(); }
    bool isWanted() const { return m_wanted; }

private:
    struct Request {
        TimerHandle limit;
        // The holder has not been told yet.
        bool awaited = true;
    };

    void step();
    void answered(const LogindLockPort::Answer& answer);
    void limitPassed();
    void lose(const char* how);
    void fail(PowerAssertions::ReturnCode code, bool overdue = false);
    void closeLock();

    LogindLockPort& m_port;
    Scheduler& m_scheduler;
    QString m_what;
    QString m_why;
    // The logind the request went to, and that handed out the lock.
    QString m_service;
    Logger m_log{QStringLiteral("PowerAssertions")};

    bool m_wanted = true;
    bool m_started = false;
    bool m_asked = false;
    LogindLockPort::Lock m_lock = 0;
    std::optional<Request> m_request;
    bool m_listing = false;
    // Moves on with the grant and every loss: a listing made before it is stale.
    quint64 m_generation = 0;
    Answered m_answered;
    // Cleared by the destructor, so that an answer the port still delivers finds nobody.
    std::shared_ptr<LogindLockLoop*> m_self;
};

} // namespace quelvar
