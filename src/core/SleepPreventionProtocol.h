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
    // User activity is being declared every few seconds.
    virtual bool isScreenSaverPreventionActive() const = 0;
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
