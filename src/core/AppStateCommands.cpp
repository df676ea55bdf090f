// The user's session commands.

#include "core/AppState.h"

#include "core/TimerManager.h"
#include "foundation/LocalizedText.h"
#include "services/GuardianService.h"
#include "services/SessionPersistence.h"

#include <algorithm>

namespace quelvar {

void AppState::deactivateAll()
{
    m_isManuallyActivated = false;
    m_requestsAtTeardown.reset();
    if (m_activeProfileID)
        publish(m_activeProfileID, std::optional<QUuid>(), &AppState::activeProfileIDChanged);
    clearTrustedNetworkLatch();
    if (m_processTransientWatcher)
        m_processTransientWatcher(std::nullopt);
    if (m_processTransientBundleWatcher)
        m_processTransientBundleWatcher(std::nullopt);
    m_timerManager->stop();
    m_guardianService->stopWatching();
    m_guardianWatchingHours.reset();
    // Neither the charger nor a relaunch brings back a session the user ended.
    m_sessionPersistence->clearActiveSession();
    m_sessionPersistence->clearSuspendedSession();
    rescheduleAutomationPauseExpiry();
    reevaluateState();
}

bool AppState::restoreSession(const SessionPersistence::SavedSession& saved)
{
    const Date now = m_clock.now();
    const std::optional<Duration>& duration = saved.duration;
    if (!duration || duration->kind() == Duration::Kind::indefinite) {
        if (saved.reasons.contains(ActivationReason::manual)) {
            m_isManuallyActivated = true;
            m_requestsAtTeardown.reset();
        }
    } else if (const std::optional<Date> until = duration->untilDate()) {
        if (!(*until > now))
            return false;
        m_timerManager->start(*duration);
    } else {
        // A clock set back since the record was saved must not lengthen the session.
        const double elapsed = std::max(0.0, now - saved.timestamp);
        const std::optional<double> total = duration->timeInterval(now);
        if (!total || !(*total > elapsed))
            return false;
        m_timerManager->start(Duration::custom(*total - elapsed));
    }

    if (saved.profileID) {
        const bool known = std::any_of(m_profiles.cbegin(), m_profiles.cend(),
                                       [&](const Profile& profile) { return profile.id == *saved.profileID; });
        if (known || saved.settings) {
            publish(m_activeProfileID, saved.profileID, &AppState::activeProfileIDChanged);
            m_requestsAtTeardown.reset();
        } else {
            m_log.error("Restored session references profile %{public}s which no longer exists",
                        saved.profileID->toString(QUuid::WithoutBraces).toUpper());
        }
    } else if (saved.legacyProfileName) {
        const QString& name = *saved.legacyProfileName;
        const auto match = std::find_if(m_profiles.cbegin(), m_profiles.cend(), [&](const Profile& profile) {
            return profile.name == name || profile.displayName() == name || profile.localizationKey == name;
        });
        if (match != m_profiles.cend()) {
            publish(m_activeProfileID, std::optional<QUuid>(match->id), &AppState::activeProfileIDChanged);
            m_requestsAtTeardown.reset();
        } else {
            m_log.error("Legacy session profile '%{public}s' not found in current profiles", name);
        }
    }

    if (hasUserControlledSession()) {
        std::optional<SessionSettings> settings = saved.settings;
        if (!settings && m_activeProfileID)
            settings = restoreFallbackSettings(*m_activeProfileID);
        if (!settings)
            settings = defaultSessionSettings();

        std::optional<QString> name = saved.profileName;
        if (!name && m_activeProfileID) {
            for (const Profile& profile : m_profiles) {
                if (profile.id == *m_activeProfileID) {
                    name = profile.displayName();
                    break;
                }
            }
        }
        m_activeSessionDurationOverride = saved.durationOverride;
        // Records written before sessions carried their settings or profile keep their duration.
        if (!saved.settings && !m_activeProfileID && saved.duration) {
            settings->duration = *saved.duration;
            m_activeSessionDurationOverride = saved.duration;
        }
        publish(m_activeSessionSettings, settings, &AppState::activeSessionSettingsChanged);
        publish(m_activeSessionName, name, &AppState::activeSessionNameChanged);
    }
    reevaluateState();
    return true;
}

std::optional<SessionSettings> AppState::restoreFallbackSettings(const QUuid& profileID) const
{
    for (const Profile& profile : m_profiles) {
        if (profile.id == profileID)
            return profile.overrides.resolved(defaultSessionSettings());
    }
    return std::nullopt;
}

// Built with the commands; until then each does nothing.
void AppState::toggle() {}
void AppState::activateProfile(const Profile& profile) { Q_UNUSED(profile); }
void AppState::toggleProfile(const Profile& profile) { Q_UNUSED(profile); }
void AppState::activateManualSession(const Duration& duration, bool inheritsDuration)
{
    Q_UNUSED(duration);
    Q_UNUSED(inheritsDuration);
}
bool AppState::canActivate(const std::optional<SessionSettings>& settings)
{
    Q_UNUSED(settings);
    return true;
}
const QSet<ActivationReason>& AppState::automationReasons()
{
    static const QSet<ActivationReason> reasons{};
    return reasons;
}
void AppState::pauseAutomation(AutomationPauseMode mode) { Q_UNUSED(mode); }
void AppState::resumeAutomation() {}
void AppState::overrideAutomationPauseForExplicitKeepAwake() {}
Date AppState::nextMorning(Date date) { return date; }
Profile AppState::duplicateProfile(const Profile& profile) { return profile; }
QString AppState::uniqueProfileCopyName(const Profile& profile) const { return profile.name; }
void AppState::attachBatteryMonitor(BatteryMonitor& monitor) { Q_UNUSED(monitor); }
void AppState::attachWorkTrigger(WorkTrigger& trigger) { Q_UNUSED(trigger); }
void AppState::attachAgentTrigger(AgentTrigger& trigger) { Q_UNUSED(trigger); }
bool AppState::addTrustedSSID(const QString& ssid)
{
    Q_UNUSED(ssid);
    return false;
}
void AppState::handleWorkStatusChanged(const WorkTriggerStatus& status) { Q_UNUSED(status); }
void AppState::handleAgentSessionsChanged(const QList<AgentProcess>& sessions) { Q_UNUSED(sessions); }
void AppState::setAgentMenuOpen(bool open) { Q_UNUSED(open); }
void AppState::setHasExternalDisplay(bool value) { Q_UNUSED(value); }
void AppState::setIsMirroring(bool value) { Q_UNUSED(value); }
void AppState::setIsProcessTriggerActive(bool value) { Q_UNUSED(value); }
void AppState::bumpRunningAppsRevision() {}
void AppState::installDavivUzadadu() {}

void AppState::handleTimerExpired()
{
    m_isManuallyActivated = false;
    if (m_activeProfileID)
        publish(m_activeProfileID, std::optional<QUuid>(), &AppState::activeProfileIDChanged);
    m_requestsAtTeardown.reset();
    reevaluateState();
    if (m_isActive)
        postNotification(QStringLiteral("timer-finished"), L("notification.timer_finished"));
    else
        postNotification(QStringLiteral("timer-expired"), L("notification.timer_expired"));
}

} // namespace quelvar
