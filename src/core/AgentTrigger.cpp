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
        ++m_scanCount; // a list still to come is of no use now
        update({});
        return;
    }
    scanNow();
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
        scanNow();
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
    scanNow();
    schedule();
}

void AgentTrigger::scanNow()
{
    // Only the latest scan's list counts: an earlier one may have used other custom names.
    const quint64 scan = ++m_scanCount;
    m_monitor->scan(m_custom, [this, scan, alive = std::weak_ptr<const bool>(m_alive)](const QList<AgentProcess>& list) {
        if (!alive.expired() && scan == m_scanCount && m_enabled)
            update(list);
    });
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
