#include "foundation/VirtualScheduler.h"

#include "foundation/IntegerConversion.h"
#include "foundation/Logger.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace quelvar {

namespace {

const Logger& virtualSchedulerLogger()
{
    static const Logger instance(QStringLiteral("Scheduler"));
    return instance;
}

// Rounded, so that 0.1 s steps add up to whole seconds. Callers bound the seconds.
std::chrono::nanoseconds toNanoseconds(double seconds)
{
    return std::chrono::nanoseconds(IntegerConversion::saturated(std::round(seconds * 1e9)));
}

// A wait in [0, kLongestWait]; past moments are "now".
double boundedWait(double seconds)
{
    if (std::isnan(seconds)) {
        virtualSchedulerLogger().error("Timer delay is not a number; firing it now");
        return 0.0;
    }
    return std::clamp(seconds, 0.0, VirtualScheduler::kLongestWait);
}

double boundedInterval(double seconds)
{
    if (!(seconds >= VirtualScheduler::kMinimumRepeatInterval)) {
        virtualSchedulerLogger().error("Repeating timer interval %f s is too short; using %f s", seconds, VirtualScheduler::kMinimumRepeatInterval);
        return VirtualScheduler::kMinimumRepeatInterval;
    }
    return std::min(seconds, VirtualScheduler::kLongestWait);
}

} // namespace

VirtualScheduler::VirtualScheduler(ManualClock& clock)
    : m_clock(clock)
{
}

TimerId VirtualScheduler::scheduleOnce(double afterSeconds, std::function<void()> action, double /*tolerance*/)
{
    return add(boundedWait(afterSeconds), std::chrono::nanoseconds(0), std::move(action));
}

TimerId VirtualScheduler::scheduleRepeating(double intervalSeconds, std::function<void()> action, double /*tolerance*/)
{
    const double interval = boundedInterval(intervalSeconds);
    return add(interval, toNanoseconds(interval), std::move(action));
}

TimerId VirtualScheduler::scheduleAt(Date date, std::function<void()> action, double /*tolerance*/)
{
    const TimerId id = add(waitFor(date), std::chrono::nanoseconds(0), std::move(action));
    m_timers.at(id).date = date;
    return id;
}

double VirtualScheduler::waitFor(Date date) const
{
    return std::min(boundedWait(date.timeIntervalSince(m_clock.now())), kLongestDateWait);
}

bool VirtualScheduler::rearmForDate(Timer& timer)
{
    const Date now = m_clock.now();
    if (!(timer.date->timeIntervalSince(now) > 0.0))
        return false;
    // The wall clock was set back, or the date lies beyond one wait: wait again for what is left.
    // At least a microsecond, so that the clocks move on; a date closer than the wall clock can
    // tell apart from now counts as reached.
    const double wait = std::max(waitFor(*timer.date), kShortestDateWait);
    if (!(now + wait > now))
        return false;
    timer.due = SuspendingInstant(m_clock.suspendingNow().sinceOrigin() + toNanoseconds(wait));
    return true;
}

TimerId VirtualScheduler::add(double delaySeconds, std::chrono::nanoseconds interval, std::function<void()> action)
{
    const SuspendingInstant now = m_clock.suspendingNow();
    const TimerId id = ++m_lastId;
    m_timers.emplace(id, Timer{std::make_shared<std::function<void()>>(std::move(action)), now, interval,
                              SuspendingInstant(now.sinceOrigin() + toNanoseconds(delaySeconds)), std::nullopt});
    return id;
}

void VirtualScheduler::cancel(TimerId id)
{
    m_timers.erase(id);
}

bool VirtualScheduler::isScheduled(TimerId id) const
{
    return m_timers.contains(id);
}

VirtualScheduler::Timers::const_iterator VirtualScheduler::earliest() const
{
    // Ids grow with scheduling order, so the first of equal due times is the one scheduled first.
    return std::min_element(m_timers.begin(), m_timers.end(), [](const auto& a, const auto& b) {
        return a.second.due < b.second.due;
    });
}

std::optional<double> VirtualScheduler::nextDueIn() const
{
    const auto next = earliest();
    if (next == m_timers.end())
        return std::nullopt;
    return std::max(0.0, next->second.due.secondsSince(m_clock.suspendingNow()));
}

void VirtualScheduler::advance(double seconds)
{
    if (m_advancing) {
        virtualSchedulerLogger().error("Virtual time cannot be advanced from a timer action; ignored");
        return;
    }
    if (!(seconds >= 0.0)) {
        virtualSchedulerLogger().error("Cannot advance virtual time by %f s; running what is due now", seconds);
        seconds = 0.0;
    }
    m_advancing = true;
    const auto finished = qScopeGuard([this] { m_advancing = false; });
    const SuspendingInstant end(m_clock.suspendingNow().sinceOrigin() + toNanoseconds(std::min(seconds, kLongestWait)));
    for (auto next = earliest(); next != m_timers.end() && next->second.due <= end; next = earliest()) {
        const TimerId id = next->first;
        Timer& timer = m_timers.at(id);
        moveClockTo(timer.due);
        if (timer.date && rearmForDate(timer))
            continue;
        // Held here, since the action may cancel its own timer.
        const std::shared_ptr<std::function<void()>> action = timer.action;
        if (timer.interval.count() == 0) {
            m_timers.erase(id);
        } else {
            // The next whole interval after this firing (or after now, when the clock was moved
            // past several intervals meanwhile).
            const auto reference = std::max(timer.due, m_clock.suspendingNow());
            const auto intervals = (reference.sinceOrigin() - timer.origin.sinceOrigin()) / timer.interval + 1;
            timer.due = SuspendingInstant(timer.origin.sinceOrigin() + intervals * timer.interval);
        }
        (*action)();
    }
    moveClockTo(end);
}

void VirtualScheduler::moveClockTo(SuspendingInstant instant)
{
    const SuspendingInstant now = m_clock.suspendingNow();
    if (instant > now)
        m_clock.advance(instant.secondsSince(now));
}

} // namespace quelvar
