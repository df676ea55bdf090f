#pragma once

#include "core/WorkTriggerStatus.h"
#include "foundation/Scheduler.h"
#include "monitors/WorkActivityMonitorProtocol.h"

#include <functional>
#include <memory>
#include <optional>

namespace quelvar {

class Clock;

// Keeps the machine awake while it works and for a grace period after the work stops. Polls the
// work sampler on a one-shot timer, re-armed after every poll: sparsely while nothing watches
// (10 s while waiting, 30 s while working, waking at the end of a grace period), every 3 s while
// the status menu is open. Publishes its status only when it changes. A sample may come back a
// little after the poll (the process table is read off the main thread); the phase is decided,
// and the next poll timed, when it does.
//
// Main thread only. Destroying the trigger cancels its timer and drops a sample still to come.
class WorkTrigger {
public:
    // An upload at this rate or faster is work.
    static constexpr double kUploadWorkBytesPerSecond = 65536.0;

    // The trigger shares the sampler; `clock` and `scheduler` must outlive it.
    WorkTrigger(std::shared_ptr<WorkActivityMonitorProtocol> monitor, const Clock& clock, Scheduler& scheduler);
    WorkTrigger(const WorkTrigger&) = delete;
    WorkTrigger& operator=(const WorkTrigger&) = delete;

    const WorkTriggerStatus& status() const { return m_status; }
    void setOnChange(std::function<void(const WorkTriggerStatus&)> onChange) { m_onChange = std::move(onChange); }

    // Sets the watched sources and the grace period in seconds (zero or less, or not a number,
    // means none). With sources it polls at once; without, it turns off: no timer, last work
    // forgotten, the sampler's baselines dropped, and "off" published.
    void configure(WorkSources sources, double grace);
    WorkSources sources() const { return m_sources; }
    double grace() const { return m_grace; }

    // Samples once; with the sample, decides the phase, publishes it when changed and re-arms the
    // timer. Does nothing while no source is enabled.
    void poll();

    // The status menu opened or closed: opening polls at once, closing re-arms the timer at the
    // longer interval. Repeating the current value does nothing.
    void setMenuOpen(bool open);
    bool menuOpen() const { return m_menuOpen; }

    // Replaces the pending timer with one for the current phase (none while off).
    void schedule();

    // Seconds until the next poll; absent for no poll at all.
    static std::optional<double> pollDelay(const WorkPhase& phase, bool menuOpen, Date now);

private:
    void decide(WorkSample sample);
    void update(const WorkTriggerStatus& status);

    WorkTriggerStatus m_status = WorkTriggerStatus::off();
    std::function<void(const WorkTriggerStatus&)> m_onChange;
    std::shared_ptr<WorkActivityMonitorProtocol> m_monitor;
    const Clock* m_clock;
    Scheduler* m_scheduler;
    WorkSources m_sources;
    double m_grace = 0;
    std::optional<Date> m_lastWorkAt;
    bool m_menuOpen = false;
    quint64 m_pollCount = 0;
    // Samples answered after the trigger is gone find this expired.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    TimerHandle m_timer;
};

} // namespace quelvar
