#pragma once

#include "foundation/Clock.h"
#include "foundation/Scheduler.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace quelvar {

// Timers in virtual time, for tests and the simulated platform: nothing fires until the test
// advances time, and then everything due fires at once, in order, with the clock showing each
// timer's due time while its action runs.
//
// Time is the ManualClock's suspending clock, as real timers count a monotonic clock that stops
// while the machine sleeps: ManualClock::sleep() delays every timer. A date is followed on the
// wall clock as QtScheduler follows it (see Scheduler), so ManualClock::setNow() moves it the way
// setting the system clock moves a real one. A repeating timer is due at its scheduling time plus
// whole intervals, so it never drifts; when the clock was moved past several intervals outside
// advance(), it fires once and keeps to its grid. An action that throws is not caught: the
// exception reaches the test that advanced time.
//
// Bad input is logged and made safe: a repeat interval under kMinimumRepeatInterval (zero,
// negative, not a number) is raised to it so a timer cannot spin; a negative or NaN delay means
// "now"; a wait over kLongestWait (infinity, Date::distantFuture()) is cut to it, which is never
// in practice.
class VirtualScheduler final : public Scheduler {
public:
    static constexpr double kMinimumRepeatInterval = 0.001;
    static constexpr double kLongestWait = 1e9;
    // The shortest wait for a date still ahead on the wall clock.
    static constexpr double kShortestDateWait = 1e-6;

    explicit VirtualScheduler(ManualClock& clock);

    TimerId scheduleOnce(double afterSeconds, std::function<void()> action, double tolerance = 0.0) override;
    TimerId scheduleRepeating(double intervalSeconds, std::function<void()> action, double tolerance = 0.0) override;
    TimerId scheduleAt(Date date, std::function<void()> action, double tolerance = 0.0) override;
    void cancel(TimerId id) override;
    bool isScheduled(TimerId id) const override;

    // Moves time forward by `seconds`, firing every timer that falls due on the way (those that
    // timers schedule too) in due order, ties in scheduling order, and leaves the clock at the
    // start plus `seconds`. Not reentrant: an action that calls it is logged and ignored.
    void advance(double seconds);
    // Fires what is due now, without moving time.
    void runDue() { advance(0.0); }

    int pendingCount() const { return int(m_timers.size()); }
    // Seconds until the next timer is due (0 when one is overdue); absent when none is scheduled.
    std::optional<double> nextDueIn() const;

private:
    struct Timer {
        std::shared_ptr<std::function<void()>> action;
        SuspendingInstant origin;
        std::chrono::nanoseconds interval{0}; // zero for a one-shot timer
        SuspendingInstant due;
        std::optional<Date> date; // for a timer at a date
    };
    using Timers = std::map<TimerId, Timer>; // ordered by id, which is scheduling order

    TimerId add(double delaySeconds, std::chrono::nanoseconds interval, std::function<void()> action);
    // The next wait of a timer at `date`: what is left of it by the wall clock, one step at most.
    double waitFor(Date date) const;
    // Waits again when the timer's date is still ahead on the wall clock; false when it is due.
    bool rearmForDate(Timer& timer);
    Timers::const_iterator earliest() const;
    void moveClockTo(SuspendingInstant instant);

    ManualClock& m_clock;
    Timers m_timers;
    TimerId m_lastId = kNoTimer;
    bool m_advancing = false;
};

} // namespace quelvar
