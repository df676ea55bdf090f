// The 30-second heartbeat of an active session: it keeps the battery reading and the decision
// fresh, puts back a sleep-disable flag someone else dropped, and pips while the lid is closed.

#include "core/AppState.h"

#include "core/EmergencyPowerController.h"
#include "core/SleepPreventionProtocol.h"
#include "monitors/IOPMRootDomain.h"
#include "services/AudioFeedbackServiceProtocol.h"
#include "services/DavivUzadaduServiceProtocol.h"

namespace quelvar {

namespace {

constexpr double kHeartbeatInterval = 30.0;
// Pips thin out the longer the lid stays closed: every tick for two minutes, then every five
// minutes up to ten, then every quarter of an hour.
constexpr qint64 kPipDecayGrace = 120;
constexpr qint64 kPipFirstStep = 300;
constexpr qint64 kPipFirstStepUntil = 600;
constexpr qint64 kPipLaterStep = 900;

bool pipSounds(qint64 elapsed, bool decay)
{
    if (!decay || elapsed <= kPipDecayGrace)
        return true;
    if (elapsed <= kPipFirstStepUntil)
        return elapsed % kPipFirstStep == 0;
    return elapsed % kPipLaterStep == 0;
}

} // namespace

void AppState::startHeartbeat()
{
    if (m_heartbeatTimer.isActive())
        return;
    m_heartbeatPipTickIndex = 0;
    const QPointer<AppState> self(this);
    m_heartbeatTimer = TimerHandle(m_scheduler, m_scheduler.scheduleRepeating(kHeartbeatInterval, [self] {
        if (auto* state = self.data())
            state->heartbeatTick();
    }));
    m_log.info("Heartbeat watchdog started (every %lds)", static_cast<qint64>(kHeartbeatInterval));
}

void AppState::stopHeartbeat()
{
    if (!m_heartbeatTimer.isActive())
        return;
    m_heartbeatTimer.reset();
    m_log.info("Heartbeat watchdog stopped");
}

void AppState::heartbeatTick()
{
    if (!m_isActive || !m_currentAssertionType) {
        stopHeartbeat();
        return;
    }
    // Asking the power manager whether the assertion still stands costs a call; only a line that
    // is written needs it.
    if (m_log.isInfoEnabled()) {
        m_log.info("Heartbeat: tick — battery=%{public}ld%% ac=%{bool,public}d assertionAlive=%{bool,public}d",
                   m_batteryState.percentage, m_batteryState.isOnACPower,
                   m_sleepPrevention->isActive() && m_sleepPrevention->isAssertionStillHeld());
    }

    if (m_batteryStateRefresher)
        m_batteryStateRefresher();
    else
        reevaluateState();
    reassertClamshellDefeatIfDropped();

    if (!m_isActive) {
        m_heartbeatPipTickIndex = 0;
        return;
    }
    const SessionSettings inForce = settingsInForce();
    const bool lidClosed = m_liveLidClosedProvider ? m_liveLidClosedProvider().value_or(false) : m_isLidClosed;
    if (!inForce.heartbeatPipEnabled || !lidClosed) {
        m_heartbeatPipTickIndex = 0;
        return;
    }
    const qint64 elapsed = m_heartbeatPipTickIndex * static_cast<qint64>(kHeartbeatInterval);
    if (pipSounds(elapsed, inForce.heartbeatPipDecayEnabled))
        m_audioFeedback->playHeartbeatPip(inForce.heartbeatPipVolume);
    ++m_heartbeatPipTickIndex;
}

void AppState::reassertClamshellDefeatIfDropped()
{
    if (!m_isActive || !m_wantsClamshellDefeat || !m_davivUzadadu->isInstalled() || m_emergencyPower->sleepClickInFlight)
        return;
    const std::optional<bool> sleepDisabled = IOPMRootDomain::boolProperty(*m_platform.rootPowerDomain, QStringLiteral("SleepDisabled"));
    if (sleepDisabled != false)
        return;
    m_log.error("Heartbeat: SleepDisabled dropped behind our back — re-asserting clamshell defeat");
    m_davivUzadadu->setDisableSleep(true, true);
}

} // namespace quelvar
