#include "core/AgentTrigger.h"

namespace quelvar {

AgentTrigger::AgentTrigger(std::unique_ptr<AgentMonitorProtocol> monitor, Scheduler& scheduler)
    : m_monitor(std::move(monitor))
    , m_scheduler(scheduler)
{
}

void AgentTrigger::configure(bool enabled, const QStringList& custom)
{
    m_enabled = enabled;
    m_custom = custom;
    if (!m_enabled) {
        schedule();
        update({});
        return;
    }
    update(m_monitor->scan(m_custom));
    schedule();
}

void AgentTrigger::setMenuOpen(bool open)
{
    if (open == m_menuOpen)
        return;
    m_menuOpen = open;
    if (open) {
        if (!m_enabled)
            return;
        update(m_monitor->scan(m_custom));
    }
    schedule();
}

void AgentTrigger::schedule()
{
    m_timer.reset();
    if (!m_enabled)
        return;
    const double interval = m_menuOpen ? kMenuOpenInterval : kMenuClosedInterval;
    // The handle cancels the timer when the trigger goes, so the action never outlives it.
    m_timer = TimerHandle(m_scheduler, m_scheduler.scheduleOnce(interval, [this] { tick(); }, interval * kToleranceShare));
}

void AgentTrigger::tick()
{
    if (!m_enabled)
        return;
    update(m_monitor->scan(m_custom));
    schedule();
}

void AgentTrigger::update(const QList<AgentProcess>& list)
{
    if (list == m_sessions)
        return;
    m_sessions = list;
    // Copies, so the owner may replace the callback or publish again while it runs.
    const auto onChange = m_onChange;
    const QList<AgentProcess> published = m_sessions;
    if (onChange)
        onChange(published);
}

} // namespace quelvar
