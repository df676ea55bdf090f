#pragma once

#include "foundation/Logger.h"
#include "foundation/Scheduler.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace quelvar {

// What the lid-switch block loop needs of logind: one request for the block, the blocks logind
// lists for this program, and the locks it handed out. Answers come later, on the main thread.
class LidSwitchBlockPort {
public:
    // A lock logind handed out, as the port keeps it; 0 is none.
    using Lock = quint64;

    // How a request for the block ended.
    enum class Ending {
        granted, // `lock` holds the block
        refused, // logind said no (`error` why); asking it again brings the same answer
        serviceLeft, // logind was not on the bus or left it without answering: no answer can come
        unanswered, // the bus gave the call up; logind may answer another one
    };
    struct Answer {
        Ending ending = Ending::unanswered;
        Lock lock = 0;
        QString error;
    };

    virtual ~LidSwitchBlockPort() = default;

    // Asks logind for the block; `answered` is called exactly once, never inside this call.
    virtual void inhibit(std::function<void(Answer)> answered) = 0;
    // Asks logind how many of this program's blocks it lists; `listed` receives the number, or
    // nothing when logind could not be read. Never inside this call.
    virtual void list(std::function<void(std::optional<int> ownBlocks)> listed) = 0;
    // Whether logind still holds `lock` (it lets go of every lock when it ends).
    virtual bool isHeld(Lock lock) const = 0;
    // Lets go of `lock`; logind drops the block.
    virtual void release(Lock lock) = 0;
};

// Keeps logind's lid-switch block exactly as wanted, by looking rather than remembering: it knows
// what is wanted now, the lock it holds (and whether logind still holds it and lists it), and the
// one request it has on its way. Every event (an answer, a listing, logind leaving or coming back,
// a switch, the quit) leads to the same step: let go of a lock that is void or not wanted, then
// send at most one request toward what is wanted.
//
// A request whose answer is slow stays on its way: the answer is taken when it comes, or given
// back when the block is no longer wanted by then. logind leaving ends it, and a logind that comes
// back is asked again. A refusal stands for the wish it answered and the logind that gave it:
// asked again when the block is switched on anew or another logind is on the bus, never on a
// timer. Main thread only; logs under "DavivUzadadu".
class LidSwitchBlockLoop {
public:
    // How long logind may take before the log says it has not answered yet.
    static constexpr double kAnswerLimitSeconds = 3.0;

    LidSwitchBlockLoop(LidSwitchBlockPort& port, Scheduler& scheduler);
    LidSwitchBlockLoop(const LidSwitchBlockLoop&) = delete;
    LidSwitchBlockLoop& operator=(const LidSwitchBlockLoop&) = delete;

    // The block switched on or off. Switching it on after it was off is a new wish.
    void setWanted(bool wanted);
    // logind's unique name on the bus now; empty while it is away. Another name is another
    // logind, which knows none of the locks the one before handed out.
    void setService(const QString& owner);
    // Nothing is wanted any more and nothing is asked for again; a grant still on its way is
    // given back when it comes.
    void quit();

    // For a listing of logind's inhibitors made elsewhere: `beginListing()` before the request
    // goes out, `listed()` with its answer, so that a listing older than the lock is not believed.
    quint64 beginListing() const { return m_generation; }
    void listed(quint64 listing, std::optional<int> ownBlocks);
    // Looks at what logind lists now, and steps with it.
    void check();

    bool isWanted() const { return m_wanted; }
    bool holdsBlock() const { return m_lock != 0; }
    bool isAsking() const { return m_request.has_value(); }
    // logind's name as the loop knows it; empty while it is away.
    const QString& service() const { return m_owner; }
    // Why logind refused the block now wanted; absent while it is not refused.
    std::optional<QString> refusal() const;
    // Told when `refusal()` changes.
    void setOnRefusalChanged(std::function<void()> changed) { m_refusalChanged = std::move(changed); }

private:
    struct Request {
        quint64 id = 0;
        quint64 wish = 0;
        quint64 service = 0;
        TimerHandle limit;
    };
    struct Refusal {
        quint64 wish = 0;
        quint64 service = 0;
        QString why;
    };

    void step();
    void send();
    void answered(quint64 id, const LidSwitchBlockPort::Answer& answer);
    void releaseLock();
    void setRefusal(std::optional<Refusal> refusal);
    void warnUnanswered(quint64 id);

    LidSwitchBlockPort& m_port;
    Scheduler& m_scheduler;
    Logger m_log{QStringLiteral("DavivUzadadu")};

    bool m_wanted = false;
    bool m_quit = false;
    // Counts the wishes (each switch on is one) and the logind instances seen.
    quint64 m_wish = 0;
    quint64 m_service = 0;
    QString m_owner;
    LidSwitchBlockPort::Lock m_lock = 0;
    // Moves on with every grant and every change of logind: a listing made before it is stale.
    quint64 m_generation = 0;
    quint64 m_lastRequestId = 0;
    std::optional<Request> m_request;
    std::optional<Refusal> m_refusal;
    // This wish had its block taken by a logind that has since left: the next grant is a return.
    bool m_lostToDeparture = false;
    std::function<void()> m_refusalChanged;
};

} // namespace quelvar
