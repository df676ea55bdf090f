// The 30-second heartbeat of an active session: it keeps the battery reading and the decision
// fresh, puts back a sleep-disable flag someone else dropped, and pips while the lid is closed.
// Between its ticks, the power manager leaving and coming back is followed as it happens.

#include "core/AppState.h"

#include "core/EmergencyPowerController.h"
#include "core/SleepPreventionError.h"
#include "core/SleepPreventionProtocol.h"
#include "monitors/IOPMRootDomain.h"
#include "platform/RootPowerDomain.h"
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
        m_log.info("Heartbeat: tick — %{public}s assertionAlive=%{bool,public}d", m_batteryState.logText(),
                   m_sleepPrevention->isActive() && m_sleepPrevention->isAssertionStillHeld());
    }

    if (m_batteryStateRefresher)
        m_batteryStateRefresher();
    else
        reevaluateState();
    reassertClamshellDefeatIfDropped();
    askSilentPowerManagerAgain();

    if (!m_isActive) {
        m_heartbeatPipTickIndex = 0;
        return;
    }
    // The live lid costs a call to the system; only a pip that may sound asks for it, and the
    // heartbeat does not wait for the answer.
    if (!settingsInForce().heartbeatPipEnabled) {
        m_heartbeatPipTickIndex = 0;
        return;
    }
    if (m_liveLidClosedRequest) {
        const QPointer<AppState> self(this);
        m_liveLidClosedRequest([self](std::optional<bool> closed) {
            if (auto* state = self.data())
                state->heartbeatPip(closed.value_or(false));
        });
        return;
    }
    heartbeatPip(m_liveLidClosedProvider ? m_liveLidClosedProvider().value_or(false) : m_isLidClosed);
}

void AppState::heartbeatPip(bool lidClosed)
{
    // The lid's answer may come after the session ended or the pip was turned off.
    if (!m_isActive || !m_heartbeatTimer.isActive())
        return;
    const SessionSettings inForce = settingsInForce();
    if (!inForce.heartbeatPipEnabled || !lidClosed) {
        m_heartbeatPipTickIndex = 0;
        return;
    }
    const qint64 elapsed = m_heartbeatPipTickIndex * static_cast<qint64>(kHeartbeatInterval);
    if (pipSounds(elapsed, inForce.heartbeatPipDecayEnabled))
        m_audioFeedback->playHeartbeatPip(inForce.heartbeatPipVolume);
    ++m_heartbeatPipTickIndex;
}

bool AppState::keepsClamshellDefeat() const
{
    return m_isActive && m_wantsClamshellDefeat && m_davivUzadadu->isInstalled() && !m_emergencyPower->sleepClickInFlight;
}

void AppState::updateClamshellDefeatRefusal()
{
    const std::optional<QString> refusal = m_davivUzadadu->disableSleepRefusal();
    const bool refused = refusal.has_value() && m_isActive && m_wantsClamshellDefeat;
    if (refused == m_isClamshellDefeatRefused)
        return;
    publish(m_isClamshellDefeatRefused, refused, &AppState::isClamshellDefeatRefusedChanged);
    // Told once a refusal: the system answers the same until the flag is switched on anew or
    // its service restarts, which is asked again without the user.
    if (refused) {
        m_log.error("The closed lid is not covered: the system refused %{public}s (%{public}s)", sleepDisableFlagName(), *refusal);
        postNotification(QStringLiteral("lid-not-covered"), L(QStringLiteral("notification.lid_not_covered")));
    }
}

void AppState::reassertClamshellDefeatIfDropped()
{
    // A refused flag is no flag dropped: asking again would bring the same answer.
    if (!keepsClamshellDefeat() || m_isClamshellDefeatRefused)
        return;
    // The heartbeat does not wait for the flag; by the time it is read, the session may have let
    // go of it.
    const QPointer<AppState> self(this);
    IOPMRootDomain::requestBoolProperty(*m_platform.rootPowerDomain, QString::fromLatin1(RootPowerDomain::kSleepDisabledKey),
                                        [self](std::optional<bool> sleepDisabled) {
        auto* state = self.data();
        if (!state || sleepDisabled != false || !state->keepsClamshellDefeat() || state->m_isClamshellDefeatRefused)
            return;
        state->m_log.error("Heartbeat: %{public}s is no longer held — asking for it again", state->sleepDisableFlagName());
        state->m_davivUzadadu->setDisableSleep(true, true);
    });
}

// ---- The power manager leaving and coming back -------------------------------------------------

void AppState::handlePowerManagerChanged()
{
    // Leaving and coming back are told; so is whatever follows.
    m_isPowerManagerSilent = false;
    // Its leaving shows in the status at once; its return brings the assertion back at once.
    if (m_isActive)
        reevaluateState();
}

bool AppState::waitForPowerManager(bool wasActive)
{
    // A session asked for while there is no power manager is refused as before; one that was
    // running keeps its record, so that nothing is lost when the power manager restarts.
    if (!wasActive || m_sleepPrevention->isAvailable())
        return false;
    if (!m_isWaitingForPowerManager)
        m_log.error("The power manager has gone or does not answer: the session is kept and keeps the machine awake again once it answers");
    setWaitingForPowerManager(true);
    return true;
}

void AppState::endWaitForPowerManager()
{
    if (!m_isWaitingForPowerManager)
        return;
    m_log.info("The power manager is back: the session keeps the machine awake again");
    setWaitingForPowerManager(false);
}

void AppState::askSilentPowerManagerAgain()
{
    // Once a beat at most, and never while an answer is on the way.
    if (!m_isActive || !m_currentAssertionType || !m_isWaitingForPowerManager || !m_isPowerManagerSilent
        || m_sleepPrevention->isActive())
        return;
    m_assertionForRunningSession = true;
    try {
        m_sleepPrevention->start(*m_currentAssertionType);
    } catch (const SleepPreventionError&) {
        // Refused at once: it is away now, and its return is told.
        m_isPowerManagerSilent = false;
        return;
    }
    if (!m_sleepPrevention->isAwaitingAnswer())
        endWaitForPowerManager();
}

void AppState::setWaitingForPowerManager(bool waiting)
{
    if (!waiting)
        m_isPowerManagerSilent = false;
    if (waiting == m_isWaitingForPowerManager)
        return;
    publish(m_isWaitingForPowerManager, waiting, &AppState::isWaitingForPowerManagerChanged);
}

} // namespace quelvar
