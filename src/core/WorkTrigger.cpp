/*
 * Polls a monitor for signs of work and turns each sample into a phase, which is handed on through
 * a change callback. configure and opening the menu start a poll; its answer goes to decide, which
 * updates the status and sets a one-shot timer for the next poll, so the cycle keeps itself going
 * until the sources are switched off. m_pollCount tells which answer is still wanted, and
 * m_lastWorkAt carries the grace period from one sample to the next.
 */
#include "core/WorkTrigger.h"

#include "foundation/Clock.h"

#include <algorithm>

namespace quelvar {

namespace {

constexpr double kMenuOpenInterval = 3.0;
constexpr double kWorkingInterval = 30.0;
constexpr double kWaitingInterval = 10.0;
constexpr double kShortestGraceWait = 1.0;
// Timers may fire this share of their delay late, so the system can group wake-ups.
constexpr double kToleranceShare = 0.2;

} // namespace

WorkTrigger::WorkTrigger(std::shared_ptr<WorkActivityMonitorProtocol> monitor, const Clock& clock, Scheduler& scheduler)
    : m_monitor(std::move(monitor))
    , m_clock(&clock)
    , m_scheduler(&scheduler)
{
}

void WorkTrigger::configure(WorkSources sources, double grace)
{
    m_sources = sources;
    // Written so that a NaN becomes 0 as well as a negative value.
    m_grace = grace > 0 ? grace : 0.0;
    if (!sources) {
        ++m_pollCount;
        m_timer.reset();
        // Otherwise switching the sources on again could resume an old grace period.
        m_lastWorkAt.reset();
        m_monitor->resetBaselines();
        update(WorkTriggerStatus::off());
        return;
    }
    poll();
}

void WorkTrigger::poll()
{
    if (!m_sources)
        return;
    // Only the answer to the latest poll counts: an earlier one may have been asked with other
    // sources, or before the trigger was switched off.
    const quint64 poll = ++m_pollCount;
    m_monitor->sample(m_sources, [this, poll, alive = std::weak_ptr<const bool>(m_alive)](WorkSample sample) {
        // The alive test comes first, because the other two read members of a trigger that may be
        // gone.
        if (alive.expired() || poll != m_pollCount || !m_sources)
            return;
        decide(std::move(sample));
    });
}

void WorkTrigger::decide(WorkSample sample)
{
    const Date now = m_clock->now();

    const bool uploading = sample.uploadBytesPerSecond && *sample.uploadBytesPerSecond >= kUploadWorkBytesPerSecond;
    const bool workSeen = !sample.processes.isEmpty() || uploading;
    if (workSeen)
        m_lastWorkAt = now;

    WorkPhase phase = WorkPhase::waiting();
    if (workSeen)
        phase = WorkPhase::working();
    else if (m_lastWorkAt && now < *m_lastWorkAt + m_grace)
        phase = WorkPhase::grace(*m_lastWorkAt + m_grace);
    // With a grace of 120 seconds and work last seen at 12:00:00, a sample at 12:01:59 is still
    // grace and one at 12:02:00 is waiting. Forgetting the time then means a longer grace set
    // later cannot revive it.
    if (phase == WorkPhase::waiting())
        m_lastWorkAt.reset();

    // The status must be updated first, since schedule takes the phase from it.
    update({phase, std::move(sample)});
    schedule();
}

void WorkTrigger::setMenuOpen(bool open)
{
    if (open == m_menuOpen)
        return;
    m_menuOpen = open;
    // Opening asks at once, and the answer sets the shorter interval; closing only replaces the
    // timer.
    if (open)
        poll();
    else
        schedule();
}

void WorkTrigger::schedule()
{
    m_timer.reset();
    const auto delay = pollDelay(m_status.phase, m_menuOpen, m_clock->now());
    if (!delay)
        return;
    // The handle cancels the timer when the trigger goes, so the action never outlives it.
    m_timer = TimerHandle(*m_scheduler, m_scheduler->scheduleOnce(*delay, [this] { poll(); }, *delay * kToleranceShare));
}

std::optional<double> WorkTrigger::pollDelay(const WorkPhase& phase, bool menuOpen, Date now)
{
    if (phase.kind() == WorkPhase::Kind::off)
        return std::nullopt;
    double base = kWaitingInterval;
    if (menuOpen)
        base = kMenuOpenInterval;
    else if (phase.kind() == WorkPhase::Kind::working)
        base = kWorkingInterval;
    // With 4 seconds of grace left and the menu closed, the next poll comes after 4 seconds
    // instead of 10, so the end is noticed promptly. With 0.2 left it waits 1 second, which avoids
    // a burst of polls around the end.
    if (const auto until = phase.graceUntil())
        return std::min(std::max(*until - now, kShortestGraceWait), base);
    return base;
}

void WorkTrigger::update(const WorkTriggerStatus& status)
{
    if (status == m_status)
        return;
    m_status = status;
    if (m_onChange)
        m_onChange(m_status);
}

} // namespace quelvar
