#pragma once

#include "foundation/Date.h"

#include <QString>

#include <chrono>
#include <compare>
#include <mutex>

namespace quelvar {

// Seconds as nanoseconds, truncated; NaN is zero and values beyond the range saturate, so a bad
// interval from a setting or a reading cannot make a clock reading undefined.
std::chrono::nanoseconds nanosecondsFromSeconds(double seconds);
// The sum, saturating at the range instead of overflowing.
std::chrono::nanoseconds saturatingSum(std::chrono::nanoseconds a, std::chrono::nanoseconds b);

// A reading of a monotonic clock. The tag keeps readings of the suspending and the continuous
// clock apart, since their difference grows each time the machine sleeps.
template <class Tag>
class ClockInstant {
public:
    constexpr ClockInstant() = default;
    constexpr explicit ClockInstant(std::chrono::nanoseconds sinceOrigin)
        : m_sinceOrigin(sinceOrigin)
    {
    }
    static ClockInstant fromSeconds(double seconds) { return ClockInstant(nanosecondsFromSeconds(seconds)); }

    constexpr std::chrono::nanoseconds sinceOrigin() const { return m_sinceOrigin; }
    constexpr double seconds() const { return std::chrono::duration<double>(m_sinceOrigin).count(); }
    // Seconds from `earlier` to this reading.
    constexpr double secondsSince(ClockInstant earlier) const
    {
        return std::chrono::duration<double>(m_sinceOrigin - earlier.m_sinceOrigin).count();
    }
    ClockInstant advanced(double seconds) const
    {
        return ClockInstant(saturatingSum(m_sinceOrigin, nanosecondsFromSeconds(seconds)));
    }

    constexpr auto operator<=>(const ClockInstant&) const = default;

private:
    std::chrono::nanoseconds m_sinceOrigin{0};
};

struct SuspendingClockTag;
struct ContinuousClockTag;
// Stops while the machine sleeps (CLOCK_MONOTONIC).
using SuspendingInstant = ClockInstant<SuspendingClockTag>;
// Keeps counting while the machine sleeps (CLOCK_BOOTTIME).
using ContinuousInstant = ClockInstant<ContinuousClockTag>;

// The three clocks the program reads, behind one injectable interface. Logic never reads the
// system time directly, so every behaviour can be tested in virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time; jumps when the user or NTP sets the clock.
    virtual Date now() const = 0;
    virtual SuspendingInstant suspendingNow() const = 0;
    virtual ContinuousInstant continuousNow() const = 0;
    // Names this boot of the machine and no other: the monotonic clocks begin again at each boot,
    // so their readings compare only under the same name. Empty when it cannot be told.
    virtual QString bootIdentity() const = 0;

    // The machine's real clocks; lives for the whole process.
    static Clock& system();
};

class SystemClock final : public Clock {
public:
    Date now() const override;
    SuspendingInstant suspendingNow() const override;
    ContinuousInstant continuousNow() const override;
    // The kernel's random boot id, read once.
    QString bootIdentity() const override;
};

// A clock that moves only when told to; for tests and the simulated platform. Readable from any
// thread, since work queues date their results with it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date(800000000.0));

    Date now() const override;
    SuspendingInstant suspendingNow() const override;
    ContinuousInstant continuousNow() const override;
    QString bootIdentity() const override;

    // Time passes while the machine is awake: all three clocks move.
    void advance(double seconds);
    // The machine sleeps: the wall and continuous clocks move, the suspending clock stands still.
    void sleep(double seconds);
    // The user or NTP sets the wall clock; the monotonic clocks do not notice.
    void setNow(Date date);
    // The machine is off for `seconds` and boots again: the wall clock moves on, the monotonic
    // clocks begin again, and the boot has a new identity.
    void reboot(double seconds);

private:
    mutable std::mutex m_mutex;
    Date m_wall;
    SuspendingInstant m_suspending;
    ContinuousInstant m_continuous;
    int m_boot = 1;
};

} // namespace quelvar
