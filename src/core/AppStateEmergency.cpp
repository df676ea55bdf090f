// The state object's side of the battery emergency: its settings' effects, whether the emergency
// is live, the alarm, the watchdog, the sleep consent and the sleep-blocker reads, which run off
// the main thread on the emergency controller's runners and come back dated or numbered so a
// stale result never overwrites a newer one.

#include "core/AppState.h"

#include "core/EmergencyPowerController.h"
#include "foundation/Clock.h"
#include "foundation/LocalizedText.h"
#include "monitors/SleepBlockerMonitorProtocol.h"
#include "services/AudioFeedbackServiceProtocol.h"
#include "services/DavivUzadaduServiceProtocol.h"
#include "services/EmergencySleepServiceProtocol.h"
#include "services/NotificationService.h"

#include <algorithm>

namespace quelvar {

namespace {

// The alarm sounds from 15 % at the earliest and 20 % at the latest, following the force-sleep
// level in between.
constexpr qint64 kAlarmFloorPercent = 15;
constexpr qint64 kAlarmCeilingPercent = 20;
constexpr qint64 kForceSleepCeilingPercent = 20;
// The settings page's terminate switch stands for this level.
constexpr qint64 kTerminateBlockersSwitchPercent = 3;

} // namespace

void AppState::attachEmergencyPower(SleepBlockerMonitorProtocol& blockerMonitor, EmergencySleepServiceProtocol& emergencySleep,
                                    BlockerTerminating& blockerTerminator)
{
    m_sleepBlockerMonitor = &blockerMonitor;
    m_emergencySleep = &emergencySleep;
    m_blockerTerminator = &blockerTerminator;
    m_emergencyPower->setHost(this);
    const QPointer<AppState> self(this);
    emergencySleep.setOnUnattendedSendStalled([self] {
        if (auto* state = self.data())
            state->postNotification(QStringLiteral("emergency-stalled"), L("notification.emergency_stalled"));
    });
    updateEmergencyWatchdog();
    refreshAutomationConsent();
}

void AppState::setEmergencyTerminateBlockersEnabled(bool enabled)
{
    setEmergencyTerminateBlockersPercent(enabled ? kTerminateBlockersSwitchPercent : 0);
}

qint64 AppState::effectiveForceSleepPercent() const
{
    return std::clamp<qint64>(m_emergencyForceSleepPercent, 0, kForceSleepCeilingPercent);
}

qint64 AppState::effectiveTerminateBlockersPercent() const
{
    return std::min({std::max<qint64>(m_emergencyTerminateBlockersPercent, 0), std::max<qint64>(m_emergencyForceSleepPercent, 0),
                     kForceSleepCeilingPercent});
}

bool AppState::emergencyIsLive() const
{
    if (!m_sleepBlockerMonitor || !m_emergencySleep || !m_emergencyPowerEnabled)
        return false;
    if (!m_batteryState.hasBattery || m_batteryState.isOnACPower)
        return false;
    const qint64 threshold = m_emergencyForceSleepPercent < 1
        ? kAlarmFloorPercent
        : std::clamp(m_emergencyForceSleepPercent, kAlarmFloorPercent, kAlarmCeilingPercent);
    return m_batteryState.percentage <= threshold;
}

bool AppState::isSleepUnderWay() const
{
    if (m_emergencyPower->sleepSendInFlight || m_emergencyPower->sleepClickInFlight)
        return true;
    return m_emergencySleep && m_emergencySleep->isSleepRequestInFlight();
}

void AppState::updateEmergencyWatchdog()
{
    if (!emergencyIsLive()) {
        stopEmergencyAlarm(QStringLiteral("the low-battery emergency is over"), false);
        m_emergencyPower->endEpisode(m_batteryState.isOnACPower);
        return;
    }
    const QPointer<AppState> self(this);
    const bool armed = m_emergencyPower->armWatchdog([self] {
        auto* const state = self.data();
        if (!state)
            return;
        // A fresh reading comes back through the battery handler, which checks the escalation.
        if (state->m_batteryStateRefresher)
            state->m_batteryStateRefresher();
        else
            state->m_emergencyPower->checkEscalation(state->m_clock.suspendingNow());
    });
    if (armed)
        m_log.info("Emergency watchdog armed at %{public}ld%%", m_batteryState.percentage);
}

void AppState::stopEmergencyAlarm(const QString& reason, bool latch)
{
    // The controller announces the change through its alarmChanged signal, which the state object
    // passes on as changed(), so the menu's alarm block redraws.
    m_emergencyPower->stopEmergencyAlarm(reason, latch);
}

void AppState::startEmergencyAlarm(const QString& reason)
{
    if (!m_emergencyAlarmEnabled || !emergencyIsLive() || m_emergencyPower->isAlarmSilenced || m_emergencyPower->isAlarmActive)
        return;
    if (m_emergencyPower->audioFeedback().startEmergencyAlarm(1.0f)) {
        m_emergencyPower->isAlarmActive = true;
        m_log.error("Emergency alarm ON at %{public}ld%% — %{public}s", m_batteryState.percentage, reason);
    } else {
        m_log.error("Emergency alarm could not start — %{public}s", reason);
    }
    Q_EMIT changed();
}

void AppState::handleSystemDidWake(SuspendingInstant now)
{
    // The controller stops the alarm and restarts its cooldowns, which the suspending clock did
    // not count through the sleep.
    m_emergencyPower->handleSystemDidWake(now);
}

void AppState::sendEmergencyBlockersTerminated(const QStringList& names)
{
    m_notificationService->sendEmergencyBlockersTerminated(names);
}

void AppState::sendEmergencySleep(qint64 percent, const QStringList& blockerNames)
{
    m_notificationService->sendEmergencySleep(static_cast<int>(std::clamp<qint64>(percent, 0, 100)), blockerNames);
}

// ---- The sleep consent ----------------------------------------------------------------------------

void AppState::publishConsent(AutomationConsent consent, qint64 ticket)
{
    if (ticket <= m_publishedConsentReadTicket)
        return;
    m_publishedConsentReadTicket = ticket;
    publish(m_automationConsent, consent, &AppState::automationConsentChanged);
}

void AppState::refreshAutomationConsent()
{
    if (!m_emergencySleep || !m_emergencyPowerEnabled || m_isRefreshingConsent)
        return;
    m_isRefreshingConsent = true;
    const qint64 ticket = ++m_latestConsentReadTicket;
    EmergencySleepServiceProtocol* service = m_emergencySleep;
    const QPointer<AppState> self(this);
    m_emergencyPower->consentWork.run([service] { return quelvar::automationConsent(service->consentStatus(false)); },
                                      [self, ticket](std::optional<AutomationConsent> consent) {
                                          auto* const state = self.data();
                                          if (!state)
                                              return;
                                          state->m_isRefreshingConsent = false;
                                          if (consent)
                                              state->publishConsent(*consent, ticket);
                                      });
}

void AppState::resolveAutomationConsent()
{
    if (!m_emergencySleep)
        return;
    // Not limited like the refresh: each press reads, and its ticket orders it among the others.
    const qint64 ticket = ++m_latestConsentReadTicket;
    EmergencySleepServiceProtocol* service = m_emergencySleep;
    const QPointer<AppState> self(this);
    m_emergencyPower->consentWork.run(
        [service] { return quelvar::automationConsent(service->consentStatus(false)); },
        [self, service, ticket](std::optional<AutomationConsent> consent) {
            auto* const state = self.data();
            if (!state)
                return;
            if (!consent) {
                state->m_log.info("Consent button did nothing — the system would not say whether the grant is in place");
                return;
            }
            state->publishConsent(*consent, ticket);
            switch (*consent) {
            case AutomationConsent::granted:
                return;
            case AutomationConsent::denied:
                service->openAutomationSettings();
                return;
            case AutomationConsent::notAsked:
                break;
            }
            // Asking may put up the system's prompt, which blocks until the user answers, so it
            // runs off the main thread; the menu counts the question as a sleep request still out
            // until its completion, which reads the answer.
            EmergencyPowerController& power = *state->m_emergencyPower;
            if (power.consentRequestInFlight)
                return; // a question is already out; its answer is what a read would show
            power.consentRequestInFlight = true;
            power.interactiveSleepWork.run([service] { return service->consentStatus(true); },
                                           [self](qint32 /*status*/) {
                                               auto* const asked = self.data();
                                               if (!asked)
                                                   return;
                                               asked->m_emergencyPower->consentRequestInFlight = false;
                                               asked->refreshAutomationConsent();
                                           });
        });
}

// ---- Sleep blockers -----------------------------------------------------------------------------

void AppState::refreshSleepBlockers(std::function<void(const QList<SleepBlocker>&)> then)
{
    if (!m_sleepBlockerMonitor)
        return;
    if (then)
        m_sleepBlockerWaiters.append(std::move(then));
    if (m_isRefreshingSleepBlockers)
        return;
    m_isRefreshingSleepBlockers = true;
    SleepBlockerMonitorProtocol* monitor = m_sleepBlockerMonitor;
    const std::function<ContinuousInstant()> readClock = m_blockerReadClock;
    const QPointer<AppState> self(this);
    m_emergencyPower->blockerWork.run(
        [monitor, readClock] {
            // Dated before the table is read, so the read is never taken for newer than it is.
            const ContinuousInstant at = readClock();
            return BlockerRead{monitor->currentBlockers(), at};
        },
        [self](const BlockerRead& read) {
            auto* const state = self.data();
            if (!state)
                return;
            state->m_isRefreshingSleepBlockers = false;
            state->noteBlockerRead(read);
            if (read.blockers != state->m_sleepBlockers)
                state->publish(state->m_sleepBlockers, read.blockers, &AppState::sleepBlockersChanged);
            const auto waiters = std::exchange(state->m_sleepBlockerWaiters, {});
            for (const auto& waiter : waiters)
                waiter(read.blockers);
        });
}

bool AppState::noteBlockerRead(const BlockerRead& read)
{
    if (m_newestBlockerReadAt && *m_newestBlockerReadAt > read.at)
        return true;
    m_newestBlockerReadAt = read.at;
    return false;
}

SleepVetoState AppState::readSleepVeto()
{
    return readSleepVetoThrough(*m_davivUzadadu, sleepDisableFlagName());
}

} // namespace quelvar
