// The monitors' readings arriving at the state object. Each handler publishes its reading, does
// the work only a change of that reading asks for (bring back a suspended session, the
// trusted-network latch, the lid's sound and low-power mode) and ends in the one decision.

#include "core/AppState.h"

#include "core/EmergencyPowerController.h"
#include "foundation/Clock.h"
#include "foundation/LocalizedText.h"
#include "services/AudioFeedbackServiceProtocol.h"
#include "services/DavivUzadaduServiceProtocol.h"
#include "services/LowPowerModeControllerProtocol.h"
#include "services/NotificationService.h"

namespace quelvar {

namespace {

// The trusted-network reason outlives a lid close by this long, so a closed laptop on the home
// network gets the time to settle before it is let sleep.
constexpr double kTrustedNetworkLatchSeconds = 300.0;

std::optional<SessionPersistence::SavedSession> loadSuspendedSession(const SessionPersistence& persistence)
{
    return persistence.load(QString(SessionPersistence::suspendedTimestampKey), QString(SessionPersistence::suspendedDurationKey),
                            QString(SessionPersistence::suspendedReasonsKey), QString(SessionPersistence::suspendedProfileKey));
}

} // namespace

void AppState::handleBatteryStateChanged(const BatteryMonitor::State& state)
{
    const bool wasOnBattery = m_previouslyOnBattery;
    publishChange(m_batteryState, state, &AppState::batteryStateChanged);
    m_previouslyOnBattery = !state.isOnACPower;
    m_log.debug("Battery: %{public}s charging=%{bool,public}d active=%{bool,public}d", state.logText(), state.isCharging,
                m_isActive);

    updateEmergencyWatchdog();

    // Only the step from battery to mains brings back a session a battery limit stopped, and only
    // once the charger has stayed: a loose plug must not stop and resume it at every contact.
    if (!state.isOnACPower)
        m_chargerGate.chargerDisconnected();
    else if (wasOnBattery && loadSuspendedSession(*m_sessionPersistence))
        m_chargerGate.chargerConnected([this] { resumeOnSettledCharger(); });

    reevaluateState();
    m_emergencyPower->checkEscalation(m_clock.suspendingNow());
}

void AppState::resumeOnSettledCharger()
{
    if (!m_batteryState.isOnACPower)
        return;
    const std::optional<SessionPersistence::SavedSession> saved = loadSuspendedSession(*m_sessionPersistence);
    if (!saved || !(saved->settings ? saved->settings->resumeOnCharger : m_resumeOnCharger))
        return;
    m_sessionPersistence->clearSuspendedSession();
    // A restore decides by itself. A record that had run out restores nothing, and the user is
    // told about a resumed session only when the machine is kept awake again.
    if (restoreSession(*saved) && m_isActive && m_chargerGate.mayNotify(ChargerResumeGate::Notice::resume))
        postNotification(QStringLiteral("battery-resumed"), L("notification.battery_resumed"));
}

void AppState::handleWiFiStateChanged(const WiFiNetworkState& state)
{
    const bool changed = state.currentSSID != m_currentSSID;
    // First, so whoever redraws on the other changes already reads whether Wi-Fi can be read.
    publish(m_isWiFiReadable, state.isReadable, &AppState::isWiFiReadableChanged);
    publish(m_currentSSID, state.currentSSID, &AppState::currentSSIDChanged);
    publish(m_isWiFiConnected, state.isWiFiConnected, &AppState::isWiFiConnectedChanged);
    publish(m_locationAuthorization, state.authorization, &AppState::locationAuthorizationChanged);
    if (changed) {
        const bool trusted = state.currentSSID && isTrustedSSID(*state.currentSSID);
        // The network's name is not marked public: it tells where the user is.
        m_log.info("AppState: SSID=%s trusted=%{bool}d connected=%{bool}d auth=%s",
                   state.currentSSID.value_or(QStringLiteral("<nil>")), trusted, state.isWiFiConnected,
                   rawValue(state.authorization));
    }
    reevaluateState();
}

void AppState::handleThermalStateChanged(ThermalState state)
{
    const ThermalState previous = m_thermalState;
    publish(m_thermalState, state, &AppState::thermalStateChanged);
    if (previous != state)
        m_log.info("AppState: thermal %{public}s → %{public}s", rawValue(previous), rawValue(state));

    if (previous == ThermalState::critical && state != ThermalState::critical) {
        // Cooled down: the session the critical stop suspended comes back, whatever the setting.
        if (const std::optional<SessionPersistence::SavedSession> saved = loadSuspendedSession(*m_sessionPersistence)) {
            m_sessionPersistence->clearSuspendedSession();
            if (restoreSession(*saved) && m_isActive) {
                postNotification(QStringLiteral("thermal-resumed"), L("notification.thermal_resumed"));
                return;
            }
        }
    } else if (state == ThermalState::serious || state == ThermalState::critical) {
        // Every hot reading warns again, also one that repeats the last.
        m_notificationService->sendThermalThrottle(state);
    }
    reevaluateState();
}

void AppState::handleLidStateChanged(bool closed)
{
    applyLidState(closed, LidChange::moved);
}

void AppState::learnLidState(bool closed)
{
    applyLidState(closed, LidChange::foundAtStart);
}

void AppState::applyLidState(bool closed, LidChange change)
{
    const bool moved = change == LidChange::moved;
    const bool previous = m_isLidClosed;
    publish(m_isLidClosed, closed, &AppState::isLidClosedChanged);
    if (closed == previous)
        return;

    // The reasons of the last decision, from before the lid moved; a lid found closed was closed
    // before any of them.
    const bool trustedActive = moved && m_activeReasons.contains(ActivationReason::trustedNetwork);
    m_log.info("AppState: lid %{public}s trustedActive=%{bool,public}d autoLPM=%{bool,public}d ppInstalled=%{bool,public}d",
               moved ? (closed ? "CLOSED" : "OPENED") : (closed ? "found CLOSED" : "found OPEN"), trustedActive,
               m_autoEnableLowPowerModeOnLidClose, m_davivUzadadu->isInstalled());

    if (!closed) {
        clearTrustedNetworkLatch();
        m_lowPowerModeController->handleLidOpened();
    } else {
        const SessionSettings settings = settingsInForce();
        if (moved && m_isActive && settings.lidCloseSoundEnabled)
            m_audioFeedback->playLidCloseSound(settings.lidCloseSoundVolume);
        m_trustedNetworkLatchedWhileLidClosed = trustedActive;
        if (trustedActive) {
            m_trustedNetworkLatchSSID = m_currentSSID;
            m_trustedNetworkLatchDeadline = m_clock.now() + kTrustedNetworkLatchSeconds;
        } else {
            m_trustedNetworkLatchSSID.reset();
            m_trustedNetworkLatchDeadline.reset();
        }
        m_lowPowerModeController->handleLidClosed(trustedActive, settings.autoEnableLowPowerModeOnLidClose);
    }
    reevaluateState();
}

} // namespace quelvar
