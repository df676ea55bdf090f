#pragma once

#include "foundation/Date.h"

#include <QtGlobal>

#include <functional>
#include <limits>
#include <utility>

namespace quelvar {

using TimerId = quint64;
inline constexpr TimerId kNoTimer = 0;
// The longest a timer at a date waits before it looks at the wall clock again (QTimer's limit).
inline constexpr double kLongestDateWait = std::numeric_limits<int>::max() / 1000.0;

// Timers behind one injectable interface: the program schedules through it, the application uses
// QtScheduler and tests use VirtualScheduler, so a 30 s heartbeat or a 2 h reminder runs in
// microseconds of virtual time. Main thread only.
//
// Intervals are seconds. `tolerance` is how late the timer may fire (0: as punctual as the
// platform's ordinary timers). Actions run on the main thread; an action may schedule or cancel
// timers, its own included.
//
// A date is followed on the wall clock the same way by every implementation: the timer waits on
// the monotonic clock for the time left, at most kLongestDateWait at a time, and looks at the wall
// clock again whenever a wait ends. A clock set back makes it wait again for what is left; a clock
// set forward is noticed when the current wait ends; a machine that slept past the date fires as
// soon as the monotonic wait is over.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    virtual TimerId scheduleOnce(double afterSeconds, std::function<void()> action, double tolerance = 0.0) = 0;
    virtual TimerId scheduleRepeating(double intervalSeconds, std::function<void()> action, double tolerance = 0.0) = 0;
    // Fires when the wall clock reaches `date`, at once (on the next turn) when it is already past.
    virtual TimerId scheduleAt(Date date, std::function<void()> action, double tolerance = 0.0) = 0;
    // Unknown and already finished ids are ignored.
    virtual void cancel(TimerId id) = 0;
    virtual bool isScheduled(TimerId id) const = 0;
};

// Owns one timer: cancels it when replaced, reset or destroyed, so a timer never outlives the object
// whose action it runs. The scheduler must outlive the handle.
class TimerHandle {
public:
    TimerHandle() = default;
    TimerHandle(Scheduler& scheduler, TimerId id)
        : m_scheduler(&scheduler)
        , m_id(id)
    {
    }
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    TimerHandle(TimerHandle&& other) noexcept
        : m_scheduler(other.m_scheduler)
        , m_id(std::exchange(other.m_id, kNoTimer))
    {
    }
    TimerHandle& operator=(TimerHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_scheduler = other.m_scheduler;
            m_id = std::exchange(other.m_id, kNoTimer);
        }
        return *this;
    }
    ~TimerHandle() { reset(); }

    void reset()
    {
        if (m_scheduler && m_id != kNoTimer)
            m_scheduler->cancel(m_id);
        m_id = kNoTimer;
    }
    // True while the timer is still due to fire (a fired one-shot timer is no longer active).
    bool isActive() const { return m_scheduler && m_id != kNoTimer && m_scheduler->isScheduled(m_id); }
    TimerId id() const { return m_id; }

private:
    Scheduler* m_scheduler = nullptr;
    TimerId m_id = kNoTimer;
};

} // namespace quelvar
