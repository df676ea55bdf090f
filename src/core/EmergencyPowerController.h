#pragma once

#include "core/BlockerRead.h"
#include "core/EmergencyEscalationHost.h"
#include "core/EmergencyPowerPolicy.h"
#include "core/EmergencyWorkRunner.h"
#include "core/SleepVetoState.h"
#include "foundation/Clock.h"
#include "foundation/Scheduler.h"
#include "services/UnattendedSleepObstacle.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace quelvar {

class AudioFeedbackServiceProtocol;
class Logger;

// The battery emergency's escalation: on each battery reading and each watchdog tick it checks
// whether the battery fell below the emergency levels while other processes block sleep; if so it
// reads the blockers, checks that a sleep could land (the consent, no request still out), clears
// the sleep-disable flag, reads the flag and the blockers again fresh, may ask the blockers to
// quit, and has its host put the machine to sleep unattended. Whatever stops it on the way is
// logged and, where the user must act, answered with the low-battery alarm.
//
// Main thread. The blocking reads run on the `work` runner; closures that cross to it hold the
// controller and the host weakly. At most one escalation runs at a time.
class EmergencyPowerController final : public QObject {
    Q_OBJECT
public:
    // Both cooldowns, on the suspending clock, which stands still while the machine sleeps.
    static constexpr double kCooldownSeconds = 180.0;
    // A read older than this (continuous clock) is not trusted to signal processes on.
    static constexpr double kFreshnessLimitSeconds = 0.25;
    static constexpr int kMaxRereads = 2;
    static constexpr double kWatchdogInterval = 60.0;
    // The watchdog only has to come round about once a minute.
    static constexpr double kWatchdogTolerance = 6.0;

    // The host sounds and stops the alarm through `audioFeedback`; the watchdog runs on
    // `scheduler`. Both must outlive the controller.
    EmergencyPowerController(AudioFeedbackServiceProtocol& audioFeedback, Scheduler& scheduler, QObject* parent = nullptr);

    AudioFeedbackServiceProtocol& audioFeedback() const { return m_audioFeedback; }

    // When the last sleep the host sent succeeded; written by the host only. The action cooldown.
    std::optional<SuspendingInstant> lastActionAt;
    // When the blockers were last asked to quit. The terminate cooldown.
    std::optional<SuspendingInstant> lastTerminateAt;
    // The controller uses `work`; the host runs its consent reads, blocker reads and sleeps from
    // the menu on the other three. Tests may replace them before use.
    EmergencyWorkRunner work = EmergencyWorkRunner::emergency();
    EmergencyWorkRunner consentWork = EmergencyWorkRunner::consent();
    EmergencyWorkRunner blockerWork = EmergencyWorkRunner::blockers();
    EmergencyWorkRunner interactiveSleepWork = EmergencyWorkRunner::interactiveSleep();
    bool escalationInFlight = false;
    // Written by the host: it is sending a sleep; a sleep from the menu is clearing the
    // sleep-disable flag; a consent request is out.
    bool sleepSendInFlight = false;
    bool sleepClickInFlight = false;
    bool consentRequestInFlight = false;
    // The alarm sounds (the host sets it when it starts the alarm); the user silenced it for the
    // rest of the episode.
    bool isAlarmActive = false;
    bool isAlarmSilenced = false;

    EmergencyEscalationHost* host() const { return m_host.get(); }
    void setHost(EmergencyEscalationHost* host) { m_host = EmergencyEscalationHost::Weak(host); }

    // Returns at once; the escalation goes on asynchronously.
    void checkEscalation(SuspendingInstant now);

    // Starts the repeating watchdog, calling `onTick` every minute, unless it runs; true when it
    // started now.
    bool armWatchdog(std::function<void()> onTick);
    bool isWatchdogArmed() const { return m_watchdog.isActive(); }
    // Stops the watchdog and lifts the silencing; external power also ends both cooldowns, which
    // otherwise carry over to the next episode.
    void endEpisode(bool onACPower);
    // Moves each cooldown that is set to `from`; false, changing nothing, when none is set.
    bool restartCooldowns(SuspendingInstant from);

    // Stops a sounding alarm, logging the reason; `latch` keeps it silent until the episode ends.
    // Does nothing when the alarm is not sounding.
    void stopEmergencyAlarm(const QString& reason, bool latch);
    // The machine woke up at `now`: the alarm stops and the cooldowns start again from now, as
    // the suspending clock did not count the sleep.
    void handleSystemDidWake(SuspendingInstant now);

Q_SIGNALS:
    // The alarm stopped or was silenced.
    void alarmChanged();

private:
    // What a reading found already under way, so a run of readings during one says so once.
    enum class UnderWay { nothing, escalation, sleep };

    // The veto and the blockers of one read, taken together on the work queue.
    struct EscalationRead {
        SleepVetoState veto = SleepVetoState::unknown;
        BlockerRead table;
    };

    static const Logger& log();

    void escalateIfBlocked(const QList<SleepBlocker>& blockers, SuspendingInstant now);
    EmergencyPowerAction decideAction(bool hasBlockers, SuspendingInstant now) const;
    void escalateIfSleepCouldLand(EmergencyPowerAction action, const std::optional<UnattendedSleepObstacle>& obstacle,
                                  SuspendingInstant now, qint64 consentTicket);
    void readForEscalation(EmergencyPowerAction action, SuspendingInstant now, int rereads);
    void escalateOnCurrentRead(EmergencyPowerAction action, const EscalationRead& read, SuspendingInstant now,
                               int rereads);
    void escalate(EmergencyPowerAction action, SleepVetoState veto, const QList<SleepBlocker>& blockers,
                  bool mayTerminate, SuspendingInstant now);
    bool terminateCooldownRuns(SuspendingInstant now) const;
    // Ends the escalation when the host is gone; the host otherwise.
    EmergencyEscalationHost* hostOrEnd();

    AudioFeedbackServiceProtocol& m_audioFeedback;
    Scheduler& m_scheduler;
    EmergencyEscalationHost::Weak m_host;
    TimerHandle m_watchdog;
    UnderWay m_skipLoggedFor = UnderWay::nothing;
};

} // namespace quelvar
