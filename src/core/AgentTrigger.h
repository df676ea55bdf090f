#pragma once

#include "core/AgentMonitorProtocol.h"
#include "foundation/Scheduler.h"

#include <functional>
#include <memory>

namespace quelvar {

// Scans for coding agents on a one-shot timer while the agent trigger is on, and hands every
// changed list of sessions to its owner. The timer is re-armed after each scan: every 10 s, or
// every 3 s while the status menu is open so the menu's agent lines stay fresh. Opening the menu
// and switching the trigger on scan at once. A scan's list may come a little later (the process
// table is read off the main thread); only the latest scan's list is published, and none once the
// trigger is off. Main thread only.
class AgentTrigger {
public:
    static constexpr double kMenuClosedInterval = 10.0;
    static constexpr double kMenuOpenInterval = 3.0;
    // How late a scan may come, as a share of its interval, so the system can group wake-ups.
    static constexpr double kToleranceShare = 0.2;

    AgentTrigger(std::unique_ptr<AgentMonitorProtocol> monitor, Scheduler& scheduler);
    AgentTrigger(const AgentTrigger&) = delete;
    AgentTrigger& operator=(const AgentTrigger&) = delete;

    // The last list handed out; empty while the trigger is off.
    const QList<AgentProcess>& sessions() const { return m_sessions; }
    // Called with the new list on every change, never for an unchanged one.
    void setOnChange(std::function<void(const QList<AgentProcess>&)> onChange) { m_onChange = std::move(onChange); }

    bool enabled() const { return m_enabled; }
    const QStringList& custom() const { return m_custom; }
    bool menuOpen() const { return m_menuOpen; }

    // Called at attachment and whenever the switch or the custom names change. On: scans at once
    // with the new names and arms the timer. Off: stops scanning and withdraws any sessions.
    void configure(bool enabled, const QStringList& custom);
    // The status menu opened or closed. Opening while on scans at once; either way the timer is
    // re-armed for the new state. Nothing happens when the state is unchanged.
    void setMenuOpen(bool open);
    // Replaces the pending timer with one for the current state; while off, only cancels it.
    void schedule();
    // Publishes `list` when it differs from the last one.
    void update(const QList<AgentProcess>& list);

private:
    void tick();
    void scanNow();

    QList<AgentProcess> m_sessions;
    std::function<void(const QList<AgentProcess>&)> m_onChange;
    std::unique_ptr<AgentMonitorProtocol> m_monitor;
    Scheduler& m_scheduler;
    bool m_enabled = false;
    QStringList m_custom;
    bool m_menuOpen = false;
    quint64 m_scanCount = 0;
    // Lists answered after the trigger is gone find this expired.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    TimerHandle m_timer; // last, so it is cancelled before the rest goes
};

} // namespace quelvar
