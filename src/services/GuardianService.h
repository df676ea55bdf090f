#pragma once

#include "foundation/Date.h"
#include "foundation/Scheduler.h"

#include <functional>
#include <optional>

namespace quelvar {

class Clock;

// The reminder for sessions without an end: after the number of hours the user chose it reports
// how long the machine has been kept awake, then again every hour, until watching stops. Main
// thread only; the timers are the injected scheduler's, so releasing the service cancels them.
class GuardianService final {
public:
    static constexpr double kSecondsPerHour = 3600.0;
    // Hourly reminders may come this late; the count of hours is unaffected.
    static constexpr double kTolerance = 60.0;

    GuardianService(const Clock& clock, Scheduler& scheduler);
    GuardianService(const GuardianService&) = delete;
    GuardianService& operator=(const GuardianService&) = delete;

    // Called at each reminder with the whole hours since watching started (at least 1).
    std::function<void(int hours)> onReminder;

    // Starts over: the first reminder comes `afterHours` hours from now; zero or fewer hours
    // remind at once.
    void startWatching(int afterHours);
    // Cancels the pending reminder and forgets the start.
    void stopWatching();

    bool isWatching() const { return m_timer.isActive(); }
    std::optional<Date> activationDate() const { return m_activationDate; }
    double recurrenceInterval() const { return m_recurrenceInterval; }

private:
    void fireReminder();
    // The reminder is dated on the wall clock, so a timer that fires a little early waits for the
    // rest and the hour count is never one short.
    void scheduleReminder(double afterSeconds);

    const Clock& m_clock;
    Scheduler& m_scheduler;
    TimerHandle m_timer;
    std::optional<Date> m_activationDate;
    double m_recurrenceInterval = kSecondsPerHour;
};

} // namespace quelvar
