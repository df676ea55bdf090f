/*
 * Reads the kernel's clocks for real use and keeps a hand-driven set for virtual time, both behind
 * the Clock interface. Real readings go through one helper that turns a timespec into nanoseconds.
 * The manual clock holds its three readings and a boot counter under one mutex, locked per call,
 * so two separate reads may straddle a change made on another thread.
 */
#include "foundation/Clock.h"

#include "foundation/IntegerConversion.h"

#include <QFile>

#include <limits>

#include <time.h>

namespace quelvar {

std::chrono::nanoseconds nanosecondsFromSeconds(double seconds)
{
    return std::chrono::nanoseconds(IntegerConversion::saturated(seconds * 1e9));
}

std::chrono::nanoseconds saturatingSum(std::chrono::nanoseconds a, std::chrono::nanoseconds b)
{
    using Count = std::chrono::nanoseconds::rep;
    Count sum = 0;
    // Overflow needs both operands to have the same sign, so the sign of `b` alone tells which end
    // of the range was passed.
    if (__builtin_add_overflow(a.count(), b.count(), &sum))
        sum = b.count() > 0 ? std::numeric_limits<Count>::max() : std::numeric_limits<Count>::min();
    return std::chrono::nanoseconds(sum);
}

namespace {
std::chrono::nanoseconds readClock(clockid_t id)
{
    timespec value{};
    clock_gettime(id, &value);
    return std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec);
}
} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

Date SystemClock::now() const
{
    const auto sinceEpoch = readClock(CLOCK_REALTIME);
    // As a double, a present-day count of about 1.7e9 seconds resolves to roughly a quarter of a
    // microsecond, coarser than the timespec.
    return Date::fromUnixTime(std::chrono::duration<double>(sinceEpoch).count());
}

SuspendingInstant SystemClock::suspendingNow() const
{
    return SuspendingInstant(readClock(CLOCK_MONOTONIC));
}

ContinuousInstant SystemClock::continuousNow() const
{
    return ContinuousInstant(readClock(CLOCK_BOOTTIME));
}

QString SystemClock::bootIdentity() const
{
    // A file of the kernel's, not of a service: it is there from boot and never changes until
    // the next one.
    static const QString identity = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        // The static keeps whatever the first call yields, so a failed open leaves the identity
        // empty for the rest of the process.
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromLatin1(file.read(64)).trimmed();
    }();
    return identity;
}

namespace {
// Both monotonic readings start equal, so their difference is the time slept since boot: after
// advance(5) and sleep(10) they read 1005 and 1015.
constexpr std::chrono::seconds kManualClockSinceBoot{1000};
} // namespace

ManualClock::ManualClock(Date start)
    : m_wall(start)
    , m_suspending(kManualClockSinceBoot)
    , m_continuous(kManualClockSinceBoot)
{
}

QString ManualClock::bootIdentity() const
{
    std::lock_guard lock(m_mutex);
    return QStringLiteral("manual-boot-%1").arg(m_boot);
}

void ManualClock::reboot(double seconds)
{
    // One lock spans all four changes, so no single read lands halfway through a reboot.
    std::lock_guard lock(m_mutex);
    m_wall = m_wall + seconds;
    m_suspending = SuspendingInstant(kManualClockSinceBoot);
    m_continuous = ContinuousInstant(kManualClockSinceBoot);
    ++m_boot;
}

Date ManualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_wall;
}

SuspendingInstant ManualClock::suspendingNow() const
{
    std::lock_guard lock(m_mutex);
    return m_suspending;
}

ContinuousInstant ManualClock::continuousNow() const
{
    std::lock_guard lock(m_mutex);
    return m_continuous;
}

void ManualClock::setNow(Date date)
{
    std::lock_guard lock(m_mutex);
    m_wall = date;
}

void ManualClock::advance(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_wall = m_wall + seconds;
    m_suspending = m_suspending.advanced(seconds);
    m_continuous = m_continuous.advanced(seconds);
}

void ManualClock::sleep(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_wall = m_wall + seconds;
    m_continuous = m_continuous.advanced(seconds);
}

} // namespace quelvar
