#include "services/GuardianService.h"

#include "foundation/Clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelvar {

GuardianService::GuardianService(const Clock& clock, Scheduler& scheduler)
    : m_clock(clock)
    , m_scheduler(scheduler)
{
}

void GuardianService::startWatching(int afterHours)
{
    stopWatching();
    m_activationDate = m_clock.now();
    // In seconds as a double, so no hour count can overflow; the past is now.
    scheduleReminder(std::max(0.0, afterHours * kSecondsPerHour));
}

void GuardianService::stopWatching()
{
    m_timer.reset();
    m_activationDate.reset();
}

void GuardianService::scheduleReminder(double afterSeconds)
{
    // The timer holds no reference that outlives the service: the handle cancels it.
    m_timer = TimerHandle(m_scheduler,
        m_scheduler.scheduleAt(m_clock.now().addingTimeInterval(afterSeconds), [this] { fireReminder(); }, kTolerance));
}

void GuardianService::fireReminder()
{
    int hours = 0;
    if (m_activationDate) {
        const double elapsed = m_clock.now().timeIntervalSince(*m_activationDate);
        hours = static_cast<int>(std::clamp(std::trunc(elapsed / kSecondsPerHour), 1.0, double(std::numeric_limits<int>::max())));
    }
    // The next reminder is set before the report goes out, so a handler that stops or restarts
    // the watch has the last word.
    scheduleReminder(m_recurrenceInterval);
    if (onReminder)
        onReminder(hours);
}

} // namespace quelvar
