#pragma once

#include "core/SleepPreventionError.h"
#include "models/AssertionType.h"

#include <functional>
#include <optional>

namespace quelvar {

// What the state object needs of the keep-awake assertion and the screen-saver prevention.
class SleepPreventionProtocol {
public:
    virtual ~SleepPreventionProtocol() = default;

    // A keep-awake assertion is held, or asked for and its answer is on the way.
    virtual bool isActive() const = 0;
    // The assertion was asked for and the power manager has not answered yet.
    virtual bool isAwaitingAnswer() const = 0;
    // The depth of the held assertion; absent when none is held.
    virtual std::optional<AssertionType> currentType() const = 0;
    // The held assertion keeps the display on: a display depth whose display part holds. False
    // while its answer is on the way, and for one that lost or never had its display part.
    virtual bool holdsDisplay() const = 0;
    // The screen saver is held off now: user activity is declared every few seconds, or a lasting
    // declaration holds. False while a lasting one awaits its answer, was refused or went with
    // the service that held it.
    virtual bool isScreenSaverPreventionActive() const = 0;
    // Why the screen-saver prevention asked for (and not stopped since) does not hold now: no
    // service to hold the screen saver off (PowerAssertions::kNotResponding) or its refusal.
    // Absent while it holds, while its answer is on the way, and when it is not asked for.
    virtual std::optional<SleepPreventionError> screenSaverPreventionFailure() const = 0;
    // Called when what the screen saver holds changed without a call (the display part or the
    // prevention granted later, refused, or lost with the service, the service back), so that
    // what is shown can be read again at once. Empty: nobody is told.
    virtual void setOnScreenSaverChanged(std::function<void()> onChanged) = 0;
    // Whether the power manager still knows the held assertion; the heartbeat asks this to notice
    // an assertion the system dropped.
    virtual bool isAssertionStillHeld() const = 0;
    // Whether the held assertion still keeps the machine awake. One that lost only its display
    // part (no service keeps the display on) has that part taken again on the way, and the part
    // that holds is never let go for it; one whose answer is on the way counts as held, so it is
    // not asked for again meanwhile. False when none holds any more: it must be started anew.
    virtual bool keepAssertionHeld() = 0;
    // Whether keeping awake can work on this system at all: false while the power manager does
    // not answer, as opposed to one that refused an assertion.
    virtual bool isAvailable() const = 0;
    // Called when a periodic declaration of user activity fails and the prevention has stopped.
    virtual void setOnScreenSaverPreventionFailed(std::function<void()> onFailed) = 0;
    // Called when the power manager leaves (the held assertion is gone with it) or comes back
    // (isAvailable() tells which), so the assertion can be taken again the moment it can be had.
    virtual void setOnPowerManagerChanged(std::function<void()> onChanged) = 0;

    // Called when the power manager answers an assertion that was awaiting its answer: without an
    // error once it holds; with the error once it failed, and the service then holds none.
    virtual void setOnAssertionAnswered(std::function<void(const std::optional<SleepPreventionError>&)> onAnswered) = 0;

    // Replaces any held assertion by one of `type`; the new one may await its answer. Throws
    // SleepPreventionError for a failure known at once.
    virtual void start(AssertionType type) = 0;
    virtual void stop() = 0;
    // Throws SleepPreventionError.
    virtual void startScreenSaverPrevention() = 0;
    virtual void stopScreenSaverPrevention() = 0;
};

} // namespace quelvar
