#pragma once

#include "foundation/Logger.h"
#include "foundation/Scheduler.h"
#include "platform/PowerAssertions.h"

#include <QString>

#include <functional>
#include <optional>

namespace quelvar {

// Keeps one inhibit of the desktop's screen saver in step with what is wanted. It knows three
// things only: whether an inhibit is wanted now; what the screen saver holds for the program (the
// cookie granted by the instance that owns the service's bus name now, and who that owner is);
// and the one Inhibit request in flight. Every event (an answer, a failure, the owner changing, a
// wish) leads to the same step: look at what is held, then send at most one request toward what
// is wanted. Nothing here waits: the port sends, and answers come back through the calls below.
// An answer that comes after the limit is handled like any other: a late cookie is kept when it
// is still wanted and given back otherwise, so the request in flight is never abandoned.
//
// A failed request is not asked again for the same wish from the same owner (a refusal stays a
// refusal, and an owner that left is announced); a new wish or a new owner asks again.
// Main thread only.
class ScreenSaverInhibitLoop {
public:
    // How long an Inhibit may take before the log says the screen saver is not answering; the
    // request stays in flight all the same.
    static constexpr double kAnswerLimit = 3.0;

    // What the loop sends. Neither call waits. An Inhibit's answer comes back through
    // inhibitAnswered() with the same request number; an UnInhibit is not answered.
    class Port {
    public:
        virtual ~Port() = default;
        virtual void sendInhibit(quint64 request, const QString& application, const QString& reason) = 0;
        // Gives `cookie` back to the very instance that granted it (its unique bus name), which
        // may no longer own the service's name.
        virtual void sendUnInhibit(const QString& instance, quint32 cookie) = 0;
    };

    // `what` names the inhibit in the log ("the display part").
    ScreenSaverInhibitLoop(Port& port, Scheduler& scheduler, QString application, QString what);
    ~ScreenSaverInhibitLoop();
    ScreenSaverInhibitLoop(const ScreenSaverInhibitLoop&) = delete;
    ScreenSaverInhibitLoop& operator=(const ScreenSaverInhibitLoop&) = delete;

    // An inhibit is wanted for `reason`, or none (empty reason).
    void setWanted(const QString& reason);
    void setWanted(bool wanted, const QString& reason) { setWanted(wanted ? reason : QString()); }
    // The unique bus name of the service's owner now; empty while nobody owns it.
    void ownerChanged(const QString& owner);
    // The answer to request `request`: a cookie granted by `instance`, or a failure code
    // (PowerAssertions::kNotResponding when the service was not there or left before answering).
    void inhibitAnswered(quint64 request, PowerAssertions::ReturnCode code, const QString& instance, quint32 cookie);

    bool isWanted() const { return !m_reason.isEmpty(); }
    // The owner of the service's name as last heard: absent before anything was heard, empty
    // while nobody owns it.
    const std::optional<QString>& owner() const { return m_owner; }
    bool isServicePresent() const { return m_owner && !m_owner->isEmpty(); }
    // The current owner holds an inhibit granted to this loop.
    bool isHeld() const { return m_held.has_value(); }
    bool isRequestInFlight() const { return m_inFlight.has_value(); }
    // Why the wish is not held: the failure of the last request for it, until the wish or the
    // owner changes; kNotResponding while the service is not on the bus.
    std::optional<PowerAssertions::ReturnCode> failure() const;

    // Called after any event that changed isHeld() or failure().
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

private:
    struct Cookie {
        QString instance;
        quint32 cookie = 0;
    };

    void step();
    void giveBack(const Cookie& cookie);
    void limitPassed();
    void notifyIfChanged(bool wasHeld, std::optional<PowerAssertions::ReturnCode> oldFailure);

    Port& m_port;
    Scheduler& m_scheduler;
    QString m_application;
    QString m_what;
    Logger m_log{QStringLiteral("PowerAssertions")};

    QString m_reason;
    std::optional<QString> m_owner;
    std::optional<Cookie> m_held;
    std::optional<quint64> m_inFlight;
    // The owner as heard when the request in flight went out.
    std::optional<QString> m_inFlightOwner;
    quint64 m_nextRequest = 1;
    std::optional<PowerAssertions::ReturnCode> m_failure;
    TimerHandle m_limit;
    // The late answer has been logged for the request in flight.
    bool m_overdueLogged = false;
    std::function<void()> m_onChanged;
};

} // namespace quelvar
