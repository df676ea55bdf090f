// State computed from other state: the default session settings kept in the flat settings, the
// settings in force, the trusted Wi-Fi status, and the snapshot the priority chain decides from.

#include "core/AppState.h"

#include "core/TimerManager.h"
#include "foundation/UserDefaults.h"

namespace quelvar {

namespace {

// The three depths live in two keys: no system sleep as this string, no display sleep as the
// preventDisplaySleep flag, no idle sleep as neither.
const QString defaultSessionAssertionTypeKey = QStringLiteral("defaultSessionAssertionType");

// The depth a session asks for: its screen-saver prevention needs the display kept on.
AssertionType sessionAssertionType(const SessionSettings& settings)
{
    // Screen-saver prevention wins over the chosen depth: noSystemSleep combined with it yields
    // noDisplaySleep.
    return settings.preventScreenSaver ? AssertionType::noDisplaySleep : settings.assertionType;
}

} // namespace

// Builds a new value from the flat fields on each call, so a caller holding an earlier copy does
// not see later changes.
SessionSettings AppState::defaultSessionSettings() const
{
    SessionSettings s;
    s.duration = m_defaultDuration;
    // The flag is tested before the stored string, so a leftover string has no effect while the
    // flag is on.
    if (m_preventDisplaySleep) {
        s.assertionType = AssertionType::noDisplaySleep;
    } else {
        // A missing or unknown string ends as noIdleSleep. The value noDisplaySleep is understood
        // here although setDefaultSessionSettings does not write it.
        const QString stored = m_defaults->string(defaultSessionAssertionTypeKey).value_or(QString());
        if (stored == QLatin1String("noSystemSleep"))
            s.assertionType = AssertionType::noSystemSleep;
        else if (stored == QLatin1String("noDisplaySleep"))
            s.assertionType = AssertionType::noDisplaySleep;
        else
            s.assertionType = AssertionType::noIdleSleep;
    }
    s.preventScreenSaver = m_preventScreenSaver;
    s.keepAwakeWithLidClosed = m_keepAwakeWithLidClosed;
    s.sleepOnSessionEndWithLidClosed = m_sleepOnSessionEndWithLidClosed;
    s.autoEnableLowPowerModeOnLidClose = m_autoEnableLowPowerModeOnLidClose;
    // A limit that is switched off is reported as 0, which canActivate reads as no limit, while
    // the stored percentage stays in its own field.
    s.batteryLimitPercent = m_batteryLimitEnabled ? m_batteryLimitPercent : 0;
    s.resumeOnCharger = m_resumeOnCharger;
    s.predictiveBatteryWarning = m_predictiveBatteryWarning;
    s.predictiveBatteryMinutes = m_predictiveBatteryMinutes;
    s.lidCloseSoundEnabled = m_lidCloseSoundEnabled;
    s.lidCloseSoundVolume = m_lidCloseSoundVolume;
    s.heartbeatPipEnabled = m_heartbeatPipEnabled;
    s.heartbeatPipVolume = m_heartbeatPipVolume;
    s.heartbeatPipDecayEnabled = m_heartbeatPipDecayEnabled;
    s.guardianEnabled = m_guardianEnabled;
    s.guardianHours = m_guardianHours;
    return s;
}

// The reverse of defaultSessionSettings: a setting added to one has to be added to the other, or
// it is lost when the defaults are read and written back.
void AppState::setDefaultSessionSettings(const SessionSettings& s)
{
    // Each flat setting asks for a decision of its own; those are held back so the whole change is
    // decided once, at the end.
    m_updatingDefaultSessionSettings = true;
    setDefaultDuration(s.duration);
    if (s.assertionType == AssertionType::noSystemSleep)
        m_defaults->setString(defaultSessionAssertionTypeKey, QStringLiteral("noSystemSleep"));
    else
        m_defaults->remove(defaultSessionAssertionTypeKey);
    // Has to be switched off for noSystemSleep as well, because defaultSessionSettings looks at
    // this flag first and would never reach the string just stored.
    setPreventDisplaySleep(s.assertionType == AssertionType::noDisplaySleep);
    setPreventScreenSaver(s.preventScreenSaver);
    setKeepAwakeWithLidClosed(s.keepAwakeWithLidClosed);
    setSleepOnSessionEndWithLidClosed(s.sleepOnSessionEndWithLidClosed);
    setAutoEnableLowPowerModeOnLidClose(s.autoEnableLowPowerModeOnLidClose);
    // The percentage doubles as the switch: 20 turns the limit on and stores 20, while 0 turns it
    // off and skips the percentage setter.
    setBatteryLimitEnabled(s.batteryLimitPercent > 0);
    // Switching the limit off keeps the last percentage for when it is switched on again.
    if (s.batteryLimitPercent >= 1)
        setBatteryLimitPercent(s.batteryLimitPercent);
    setResumeOnCharger(s.resumeOnCharger);
    setPredictiveBatteryWarning(s.predictiveBatteryWarning);
    setPredictiveBatteryMinutes(s.predictiveBatteryMinutes);
    setLidCloseSoundEnabled(s.lidCloseSoundEnabled);
    setLidCloseSoundVolume(s.lidCloseSoundVolume);
    setHeartbeatPipEnabled(s.heartbeatPipEnabled);
    setHeartbeatPipVolume(s.heartbeatPipVolume);
    setHeartbeatPipDecayEnabled(s.heartbeatPipDecayEnabled);
    setGuardianEnabled(s.guardianEnabled);
    setGuardianHours(s.guardianHours);
    // Lowered before the final decision, which would otherwise be held back like the others. An
    // early return added above would have to lower it too.
    m_updatingDefaultSessionSettings = false;
    reevaluateState();
}

// Any one of the three is enough, since a session without an end may have no running timer.
// Automatic reasons do not count.
bool AppState::hasUserControlledSession() const
{
    return m_timerManager->isRunning() || m_isManuallyActivated || m_activeProfileID.has_value();
}

SessionSettings AppState::settingsInForce() const
{
    // Both tests are needed: endUserSession leaves the session settings in place, and without a
    // session they must not override the defaults.
    if (hasUserControlledSession() && m_activeSessionSettings)
        return *m_activeSessionSettings;
    return defaultSessionSettings();
}

bool AppState::isTrustedSSID(const QString& ssid) const
{
    // The comparison is exact, including letter case, so "Home" does not match "home". An empty
    // list trusts nothing.
    return std::any_of(m_trustedNetworks.cbegin(), m_trustedNetworks.cend(),
                       [&](const TrustedNetwork& network) { return network.ssid == ssid; });
}

// The checks run from the most basic obstacle to the most specific: permission first, then whether
// Wi-Fi can be read, then the network name, and the bare connection state last.
TrustedWiFiStatus AppState::trustedWiFiStatus() const
{
    switch (m_locationAuthorization) {
    case WiFiAuthorizationStatus::notDetermined:
        return TrustedWiFiStatus::locationNotDetermined();
    case WiFiAuthorizationStatus::denied:
        return TrustedWiFiStatus::locationDenied();
    case WiFiAuthorizationStatus::unsupported:
        return TrustedWiFiStatus::locationUnsupported();
    case WiFiAuthorizationStatus::authorized:
        break;
    }
    // Without the service that reports Wi-Fi, "not connected" would be a guess.
    if (!m_isWiFiReadable)
        return TrustedWiFiStatus::unreadable();
    // An empty name is treated like a missing one. The connection flag then tells a connected
    // network whose name is withheld from no connection at all.
    if (m_currentSSID && !m_currentSSID->isEmpty())
        return TrustedWiFiStatus::connected(*m_currentSSID, isTrustedSSID(*m_currentSSID));
    return m_isWiFiConnected ? TrustedWiFiStatus::ssidUnavailable() : TrustedWiFiStatus::wifiOff();
}

// Follows the running session's limit when there is one, otherwise the default; 0 means no limit
// applies.
qint64 AppState::effectiveBatteryLimit() const
{
    return settingsInForce().batteryLimitPercent;
}

// Gathers the state into one value without changing anything. The caller passes the time in, so
// the pause and the latch deadline are measured against the same instant.
PriorityChainInput AppState::makePriorityChainInput(Date now) const
{
    const bool userSession = hasUserControlledSession();
    // The same choice as settingsInForce, written out because userSession is needed again below.
    const SessionSettings inForce = userSession && m_activeSessionSettings ? *m_activeSessionSettings : defaultSessionSettings();
    const AssertionType sessionType = sessionAssertionType(inForce);

    PriorityChainInput input;
    input.thermalKillSwitchEnabled = m_thermalKillSwitchEnabled;
    input.thermalState = m_thermalState;
    input.hasBattery = m_batteryState.hasBattery;
    input.isOnACPower = m_batteryState.isOnACPower;
    input.batteryPercent = m_batteryState.percentage;
    input.batteryLimit = inForce.batteryLimitPercent;
    input.isManuallyActivated = m_isManuallyActivated;
    input.isTimerRunning = m_timerManager->isRunning();
    // No stored time means no pause, and at the stored time itself the pause is already over. The
    // latch deadline below follows the same rule.
    input.isAutomationPaused = m_automationPausedUntil && now < *m_automationPausedUntil;
    input.autoActivateOnExternalDisplay = m_autoActivateOnExternalDisplay;
    input.hasExternalDisplay = m_hasExternalDisplay;
    input.autoActivateOnMirroring = m_autoActivateOnMirroring;
    input.isMirroring = m_isMirroring;
    // Filled only while a profile is active; otherwise the field keeps its initial value.
    if (m_activeProfileID)
        input.profileAssertionType = sessionType;
    input.trustedNetworkActivationEnabled = m_trustedNetworkActivationEnabled;
    input.isWiFiConnected = m_isWiFiConnected;
    input.hasTrustedNetworks = !m_trustedNetworks.isEmpty();
    // Worked out whether or not trusted-network activation is enabled; that switch travels in its
    // own field.
    input.isOnTrustedNetwork = m_currentSSID && isTrustedSSID(*m_currentSSID);
    input.trustedNetworkAssertionType = m_trustedNetworkAssertionType;
    input.trustedNetworkLatchedWhileLidClosed = m_trustedNetworkLatchedWhileLidClosed;
    input.isLidClosed = m_isLidClosed;
    input.isTrustedNetworkLatchPending = m_trustedNetworkLatchDeadline && now < *m_trustedNetworkLatchDeadline;
    input.isProcessTriggerActive = m_isProcessTriggerActive;
    input.processTriggerAssertionType = m_processTriggerAssertionType;
    // The grace phase still counts as working, so isWorking does not drop the moment work pauses.
    const WorkPhase::Kind phase = m_workStatus.phase.kind();
    input.isWorking = phase == WorkPhase::Kind::working || phase == WorkPhase::Kind::grace;
    input.hasAgentSessions = !m_agentSessions.isEmpty();
    // A user session decides its own depth; the global display setting only shapes automatic ones.
    input.preventDisplaySleep = m_preventDisplaySleep && !userSession;
    // Tests only that settings are present, not that a session runs. If they outlast the session,
    // sessionType already comes from the defaults, because inForce fell back to them.
    if (m_activeSessionSettings)
        input.sessionAssertionType = sessionType;
    return input;
}

} // namespace quelvar
