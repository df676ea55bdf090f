// The user's session commands.

#include "core/AppState.h"

#include "core/TimerManager.h"
#include "foundation/LocalizedText.h"
#include "services/GuardianService.h"
#include "services/NotificationService.h"
#include "services/SessionPersistence.h"

#include <algorithm>

namespace quelvar {

// Starts, restores and ends the sessions a user asks for. A session exists while the timer runs,
// the manual flag is set or a profile id is present, and its settings and name are published
// beside those. The starting paths check the battery through canActivate first, then store the
// settings, set up the timer and finish with reevaluateState; restoring skips the battery check.
// endUserSession only clears state and decides nothing, so its callers must run reevaluateState
// afterwards.
void AppState::endUserSession()
{
    // hasUserControlledSession tests the timer, the manual flag and the profile id, so all three
    // have to go before the session counts as ended. The published settings and name are not
    // touched here.
    m_timerManager->stop();
    m_isManuallyActivated = false;
    m_requestsAtTeardown.reset();
    if (m_activeProfileID)
        publish(m_activeProfileID, std::optional<QUuid>(), &AppState::activeProfileIDChanged);
}

// Goes further than the endUserSession branch of toggle(): the network latch, the process
// watchers, the guardian and both saved records are cleared too.
void AppState::deactivateAll()
{
    endUserSession();
    clearTrustedNetworkLatch();
    if (m_processTransientWatcher)
        m_processTransientWatcher(std::nullopt);
    if (m_processTransientBundleWatcher)
        m_processTransientBundleWatcher(std::nullopt);
    m_guardianService->stopWatching();
    m_guardianWatchingHours.reset();
    // Neither the charger nor a relaunch brings back a session the user ended.
    m_sessionPersistence->clearActiveSession();
    m_sessionPersistence->clearSuspendedSession();
    rescheduleAutomationPauseExpiry();
    // Decided last, so that the decision sees everything above already cleared.
    reevaluateState();
}

// Returns false only when the saved time has run out, and both of those exits come before any
// state is changed. A profile that cannot be found is logged and the result is still true.
bool AppState::restoreSession(const SessionPersistence::SavedSession& saved)
{
    const Date now = m_clock.now();
    const std::optional<Duration>& duration = saved.duration;
    // A missing duration is treated like an indefinite one. Without the manual reason nothing is
    // started here, so the session then depends on a profile being found below.
    if (!duration || duration->kind() == Duration::Kind::indefinite) {
        if (saved.reasons.contains(ActivationReason::manual)) {
            m_isManuallyActivated = true;
            m_requestsAtTeardown.reset();
        }
    } else if (const std::optional<Date> until = duration->untilDate()) {
        // A fixed end time needs no subtraction for the time spent away. An end equal to now
        // already counts as past.
        if (!(*until > now))
            return false;
        m_timerManager->start(*duration);
    } else {
        // A clock set back since the record was saved must not lengthen the session.
        const double elapsed = std::max(0.0, now - saved.timestamp);
        // With a total of 3600 s and a record saved 600 s ago, the timer restarts with 3000 s.
        // Once 3600 s or more have passed, the restore is refused.
        const std::optional<double> total = duration->timeInterval(now);
        if (!total || !(*total > elapsed))
            return false;
        m_timerManager->start(Duration::custom(*total - elapsed));
    }

    if (saved.profileID) {
        const bool known = std::any_of(m_profiles.cbegin(), m_profiles.cend(),
                                       [&](const Profile& profile) { return profile.id == *saved.profileID; });
        // A profile deleted since the save can still be restored if the record carries its own
        // settings. Its id is then published although no entry in m_profiles matches it.
        if (known || saved.settings) {
            publish(m_activeProfileID, saved.profileID, &AppState::activeProfileIDChanged);
            m_requestsAtTeardown.reset();
        } else {
            m_log.error("Restored session references profile %{public}s which no longer exists",
                        saved.profileID->toString(QUuid::WithoutBraces).toUpper());
        }
    } else if (saved.legacyProfileName) {
        const QString& name = *saved.legacyProfileName;
        // Older records hold a name instead of an id, which may be the raw name, the displayed
        // name or the localization key. The first profile in list order that matches wins.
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
        // Settings are looked for in order: the record's own, then the profile's overrides
        // resolved on today's defaults, then the plain defaults.
        if (!settings && m_activeProfileID)
            settings = restoreFallbackSettings(*m_activeProfileID);
        if (!settings)
            settings = defaultSessionSettings();

        const std::optional<QString> name = saved.profileName ? saved.profileName : activeProfileDisplayName();
        m_activeSessionDurationOverride = saved.durationOverride;
        // Records written before sessions carried their settings or profile keep their duration.
        if (!saved.settings && !m_activeProfileID && saved.duration) {
            // This is the full saved duration, not the remainder the timer was started with.
            settings->duration = *saved.duration;
            m_activeSessionDurationOverride = saved.duration;
        }
        publish(m_activeSessionSettings, settings, &AppState::activeSessionSettingsChanged);
        publish(m_activeSessionName, name, &AppState::activeSessionNameChanged);
    }
    // Raised around this one decision only; left set, it would mark later decisions as part of a
    // restore.
    m_isRestoringSession = true;
    reevaluateState();
    m_isRestoringSession = false;
    return true;
}

// Gives nullopt both when no profile is active and when the active id is no longer in the list.
std::optional<QString> AppState::activeProfileDisplayName() const
{
    if (!m_activeProfileID)
        return std::nullopt;
    for (const Profile& profile : m_profiles) {
        if (profile.id == *m_activeProfileID)
            return profile.displayName();
    }
    return std::nullopt;
}

std::optional<SessionSettings> AppState::restoreFallbackSettings(const QUuid& profileID) const
{
    for (const Profile& profile : m_profiles) {
        if (profile.id == profileID)
            return profile.overrides.resolved(defaultSessionSettings());
    }
    return std::nullopt;
}

// The user's own session is tested first, so a click while both a session and automation hold the
// machine ends only the session and sets no pause.
void AppState::toggle()
{
    // A click means the user is at the machine: the alarm has been heard, whatever happens next.
    stopEmergencyAlarm(QStringLiteral("the user clicked the menu bar icon"), true);

    if (hasUserControlledSession()) {
        // Only the user's own session ends; automatic reasons may go on holding the machine, and
        // the funnel drops the session's settings once nothing of it is left.
        endUserSession();
    } else if (m_activeReasons.intersects(automationReasons())) {
        // The machine is held only by automation, so the click stands for "not now".
        m_automationPausedUntil = m_clock.now() + 3600.0;
        // makePriorityChainInput reports the pause while now is before this time, so a click at
        // 14:00 pauses automation until 15:00.
        persistAutomationPause();
    } else {
        // A refusal leaves any session state and automation pause as they were, though the alarm
        // has already been stopped.
        if (!canActivate())
            return;
        // No profile id needs clearing here, because hasUserControlledSession was false. Settings
        // and a name may still be left from before, so both are replaced.
        publish(m_activeSessionSettings, std::optional<SessionSettings>(defaultSessionSettings()),
                &AppState::activeSessionSettingsChanged);
        if (m_activeSessionName)
            publish(m_activeSessionName, std::optional<QString>(), &AppState::activeSessionNameChanged);
        m_activeSessionDurationOverride.reset();
        configureSessionTimer(m_defaultDuration);
        // Starting a session by hand ends any automation pause.
        m_automationPausedUntil.reset();
        persistAutomationPause();
    }
    rescheduleAutomationPauseExpiry();
    reevaluateState();
}

void AppState::activateProfile(const Profile& profile)
{
    const SessionSettings settings = profile.overrides.resolved(defaultSessionSettings());
    // Tested against the profile's own limit: at 25 % on battery, a profile limit of 30 refuses
    // even if the default limit is 10.
    if (!canActivate(settings))
        return;
    m_notificationService->clearLastStatusMessage();
    publish(m_activeProfileID, std::optional<QUuid>(profile.id), &AppState::activeProfileIDChanged);
    m_requestsAtTeardown.reset();
    publish(m_activeSessionSettings, std::optional<SessionSettings>(settings), &AppState::activeSessionSettingsChanged);
    publish(m_activeSessionName, std::optional<QString>(profile.displayName()), &AppState::activeSessionNameChanged);
    m_activeSessionDurationOverride.reset();
    configureSessionTimer(settings.duration);
    reevaluateState();
}

// An empty active id equals no profile, so without a profile session this activates. Switching
// from one profile to another replaces the session directly, without passing through
// deactivateAll.
void AppState::toggleProfile(const Profile& profile)
{
    // Only whose session it is counts, not whether the machine is held awake right now.
    if (m_activeProfileID == profile.id)
        deactivateAll();
    else
        activateProfile(profile);
}

void AppState::activateManualSession(const Duration& duration, bool inheritsDuration)
{
    // Only durations that carry custom seconds are checked; the others pass straight on.
    if (const std::optional<double> seconds = duration.customSeconds(); seconds && !Duration::isAcceptableCustomSeconds(*seconds)) {
        m_log.error("Manual session refused: a custom duration of %{public}s s is not between 0 and ten years",
                    QString::number(*seconds));
        return;
    }
    SessionSettings settings = defaultSessionSettings();
    settings.duration = duration;
    if (!canActivate(settings))
        return;
    m_notificationService->clearLastStatusMessage();
    // The profile id has to go, or the new session would still count as that profile's in
    // toggleProfile and in the priority chain input.
    if (m_activeProfileID)
        publish(m_activeProfileID, std::optional<QUuid>(), &AppState::activeProfileIDChanged);
    m_requestsAtTeardown.reset();
    publish(m_activeSessionSettings, std::optional<SessionSettings>(settings), &AppState::activeSessionSettingsChanged);
    if (m_activeSessionName)
        publish(m_activeSessionName, std::optional<QString>(), &AppState::activeSessionNameChanged);
    // An override is recorded only when the duration was chosen for this session rather than
    // inherited.
    m_activeSessionDurationOverride = inheritsDuration ? std::nullopt : std::optional<Duration>(duration);
    configureSessionTimer(duration);
    reevaluateState();
}

// Not a plain query: a refusal also posts a notification. A limit below 1 means no limit, and a
// charge equal to the limit passes, so with a limit of 20 a battery at 20 % is accepted and one at
// 19 % refused.
bool AppState::canActivate(const std::optional<SessionSettings>& settings)
{
    const qint64 limit = settings ? settings->batteryLimitPercent : defaultSessionSettings().batteryLimitPercent;
    if (limit < 1 || !m_batteryState.hasBattery || m_batteryState.isOnACPower || m_batteryState.percentage >= limit)
        return true;
    // Below the fixed floor a lower limit would not help; only charging does.
    postNotification(QStringLiteral("battery-denied"), m_batteryState.percentage < PriorityChain::kBatteryHardLimitPercent
                                                           ? L("notification.battery_denied_hard_limit")
                                                           : L("notification.battery_denied", limit));
    return false;
}

void AppState::handleTimerExpired()
{
    endUserSession();
    // Must run before m_isActive is read, since the message depends on whether anything still
    // holds the machine once the session is gone.
    reevaluateState();
    if (m_isActive)
        postNotification(QStringLiteral("timer-finished"), L("notification.timer_finished"));
    else
        postNotification(QStringLiteral("timer-expired"), L("notification.timer_expired"));
}

} // namespace quelvar
