// The funnel every input ends in: one snapshot, one decision, and its application to the power
// assertion, the screen saver, the session record, the guardian, the heartbeat and the
// sleep-disable flag; the safety stops that suspend a session; and the pending changes a running
// session takes on when the user applies them.

#include "core/AppState.h"

#include "core/EmergencyPowerController.h"
#include "core/SleepPreventionError.h"
#include "core/SleepPreventionProtocol.h"
#include "core/TimerManager.h"
#include "foundation/Clock.h"
#include "foundation/LocalizedText.h"
#include "foundation/UserDefaults.h"
#include "platform/PowerAssertions.h"
#include "services/DavivUzadaduServiceProtocol.h"
#include "services/GuardianService.h"
#include "services/NotificationService.h"
#include "services/SessionPersistence.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace quelvar {

namespace {

// The reasons as stored and logged: in their declaration order, so records are deterministic.
QList<ActivationReason> orderedReasons(const QSet<ActivationReason>& reasons)
{
    QList<ActivationReason> list(reasons.cbegin(), reasons.cend());
    std::sort(list.begin(), list.end());
    return list;
}

QString reasonNames(const QSet<ActivationReason>& reasons)
{
    QStringList names;
    for (ActivationReason reason : orderedReasons(reasons))
        names.append(rawValue(reason));
    names.sort();
    return names.join(QLatin1Char(','));
}

} // namespace

// ---- The funnel -------------------------------------------------------------------------------

void AppState::reevaluateState()
{
    // The default-settings setter decides once when it has written every field.
    if (m_updatingDefaultSessionSettings)
        return;

    const PriorityChainInput input = makePriorityChainInput(m_clock.now());

    // A decision remembered when a session was torn down for a sleep is kept only while the inputs
    // still ask for exactly the same.
    if (m_requestsAtTeardown && *m_requestsAtTeardown != PriorityChain::requestedDecision(input))
        m_requestsAtTeardown.reset();

    const PriorityDecision decision = PriorityChain::decideSleepPrevention(input);
    if (decision.stopCause) {
        applyStopDecision(*decision.stopCause);
        return;
    }

    if (settingsInForce().predictiveBatteryWarning && m_batteryState.hasBattery && !m_batteryState.isOnACPower && m_isActive)
        checkPredictiveWarning();

    if (m_automationPausedUntil && !input.isAutomationPaused) {
        m_automationPausedUntil.reset();
        persistAutomationPause();
    }

    if (!m_activeSessionSettings && m_activeProfileID) {
        const bool profileExists = std::any_of(m_profiles.cbegin(), m_profiles.cend(),
                                               [&](const Profile& profile) { return profile.id == *m_activeProfileID; });
        if (!profileExists) {
            publish(m_activeProfileID, std::optional<QUuid>(), &AppState::activeProfileIDChanged);
            m_requestsAtTeardown.reset();
        }
    }

    // No keep-awake assertion is held while the machine is being put to sleep.
    QSet<ActivationReason> reasons;
    std::optional<AssertionType> type;
    if (!m_emergencyPower->sleepSendInFlight) {
        reasons = decision.reasons;
        type = decision.assertionType;
    }

    if (!reasons.isEmpty() && !hasUserControlledSession())
        clearSessionSnapshot();

    applyState(!reasons.isEmpty(), reasons, type);

    // A session that is not kept (none was decided, or the power manager refused it) has let go
    // of the flag with everything else it held.
    if (m_isActive) {
        const SessionSettings inForce = settingsInForce();
        const bool wantsFlag = inForce.keepAwakeWithLidClosed
            || (m_preferDavivUzadaduClamshellDefeat && reasons.contains(ActivationReason::trustedNetwork));
        m_wantsClamshellDefeat = wantsFlag;
        if (mayThrowSleepDisableFlag())
            m_davivUzadadu->setDisableSleep(wantsFlag, false);
    }
    updateClamshellDefeatRefusal();

    if (!hasUserControlledSession())
        clearSessionSnapshot();
}

void AppState::configureSessionTimer(const Duration& duration)
{
    m_guardianWatchingHours.reset();
    m_heartbeatPipTickIndex = 0;
    m_timerManager->stop();
    m_isManuallyActivated = duration.kind() == Duration::Kind::indefinite;
    m_requestsAtTeardown.reset();
    if (duration.kind() != Duration::Kind::indefinite)
        m_timerManager->start(duration);
}

void AppState::clearSessionSnapshot()
{
    if (m_activeSessionSettings)
        publish(m_activeSessionSettings, std::optional<SessionSettings>(), &AppState::activeSessionSettingsChanged);
    if (m_activeSessionName)
        publish(m_activeSessionName, std::optional<QString>(), &AppState::activeSessionNameChanged);
    m_activeSessionDurationOverride.reset();
}

// ---- The automation pause's storage and expiry -------------------------------------------------

void AppState::persistAutomationPause()
{
    const QString key = QStringLiteral("automationPausedUntil");
    if (m_automationPausedUntil)
        m_defaults->setDouble(key, m_automationPausedUntil->timeIntervalSinceReferenceDate());
    else
        m_defaults->remove(key);
}

void AppState::rescheduleAutomationPauseExpiry()
{
    m_automationPauseExpiryTimer.reset();
    if (!m_automationPausedUntil || *m_automationPausedUntil >= Date::distantFuture())
        return;
    // Timed on the wall clock, so a pause "until 07:00" ends at 07:00 however long the machine
    // slept in between; an end already past fires at once.
    const QPointer<AppState> self(this);
    const TimerId id = m_scheduler.scheduleAt(*m_automationPausedUntil, [self] {
        auto* const state = self.data();
        if (!state)
            return;
        state->m_automationPausedUntil.reset();
        state->persistAutomationPause();
        state->reevaluateState();
    });
    m_automationPauseExpiryTimer = TimerHandle(m_scheduler, id);
}

// ---- Pending changes to the running session ----------------------------------------------------

std::optional<SessionSettings> AppState::editedActiveSessionSettings() const
{
    if (!m_activeSessionSettings)
        return std::nullopt;
    if (!m_activeProfileID) {
        SessionSettings edited = defaultSessionSettings();
        if (m_activeSessionDurationOverride)
            edited.duration = *m_activeSessionDurationOverride;
        return edited;
    }
    for (const Profile& profile : m_profiles) {
        if (profile.id == *m_activeProfileID)
            return profile.overrides.resolved(defaultSessionSettings());
    }
    return std::nullopt;
}

bool AppState::hasPendingSessionChanges() const
{
    const std::optional<SessionSettings> edited = editedActiveSessionSettings();
    return edited && edited != m_activeSessionSettings;
}

void AppState::applyProfileChangesToActiveSession()
{
    const std::optional<SessionSettings> edited = editedActiveSessionSettings();
    if (!edited || !m_activeSessionSettings)
        return;
    const SessionSettings current = *m_activeSessionSettings;
    publish(m_activeSessionSettings, edited, &AppState::activeSessionSettingsChanged);
    // The countdown restarts from the full new duration only when the duration itself changed.
    if (edited->duration != current.duration)
        configureSessionTimer(edited->duration);
    if (const std::optional<QString> name = activeProfileDisplayName())
        publish(m_activeSessionName, name, &AppState::activeSessionNameChanged);
    m_predictiveWarningSent = false;
    reevaluateState();
}

// ---- Applying a decision ----------------------------------------------------------------------

void AppState::ensureSleepPreventionActive(AssertionType type, bool forRunningSession)
{
    SleepPreventionProtocol& service = *m_sleepPrevention;
    // Starting anew would let go of the held lock first, so an assertion that still keeps the
    // machine awake is kept, and only a display part that lapsed is taken again.
    if (service.isActive() && service.currentType() == type && service.keepAssertionHeld())
        return;
    // Nothing can be had while the power manager is away; it is asked again when it is back.
    if (m_isWaitingForPowerManager && !service.isAvailable())
        return;
    m_assertionForRunningSession = forRunningSession;
    service.start(type);
    // An answer on the way ends the wait when it comes.
    if (!service.isAwaitingAnswer())
        endWaitForPowerManager();
}

bool AppState::handleSleepPreventionFailure(const SleepPreventionError& error, bool forRunningSession)
{
    m_log.error("Sleep prevention start failed: %{public}s", error.description());
    if (waitForPowerManager(forRunningSession))
        return true;
    // A system with no power manager to ask is told apart from one that said no.
    postNotification(QStringLiteral("assertion-failure"), m_sleepPrevention->isAvailable()
                                                              ? L(QStringLiteral("notification.assertion_failure"))
                                                              : L(QStringLiteral("notification.keep_awake_unavailable")));
    // The user's session ends with it, so no later decision takes it up again behind a status
    // that says off.
    endUserSession();
    publishSessionState(false, {}, std::nullopt);
    letGoOfSession(true);
    clearSessionSnapshot();
    // The heartbeat stops itself at its next tick.
    return false;
}

void AppState::handleAssertionAnswer(const std::optional<SleepPreventionError>& failure)
{
    // An answer for a session that has ended meanwhile was let go with it.
    if (!m_isActive)
        return;
    if (!failure) {
        endWaitForPowerManager();
        publishDisplayHold();
        // The depth the session wants may have changed while the answer was on its way.
        if (m_sleepPrevention->currentType() != m_currentAssertionType)
            reevaluateState();
        return;
    }
    const bool waits = handleSleepPreventionFailure(*failure, m_assertionForRunningSession);
    // A power manager that did not answer in time says nothing when it answers again.
    m_isPowerManagerSilent = waits && failure->code() == PowerAssertions::kNotResponding && !m_sleepPrevention->isAvailable();
}

void AppState::applyState(bool active, const QSet<ActivationReason>& reasons, std::optional<AssertionType> type)
{
    const bool wasActive = m_isActive;
    if (active != wasActive || reasons != m_activeReasons || type != m_currentAssertionType) {
        m_log.info("AppState: %{public}s reasons=[%{public}s] type=%{public}s %{public}s", active ? "ACTIVE" : "INACTIVE",
                   reasonNames(reasons), type ? rawValue(*type) : QStringLiteral("<nil>"), m_batteryState.logText());
    }
    publishSessionState(active, reasons, type);

    if (!active) {
        stopHeartbeat();
        letGoOfSession(wasActive);
        if (wasActive && !m_emergencyPower->sleepSendInFlight)
            considerSleepAtSessionEnd();
        if (!hasUserControlledSession())
            clearSessionSnapshot();
        return;
    }

    if (!wasActive) {
        m_notificationService->clearLastStatusMessage();
        m_screenSaverFailureNoticed = false;
    }
    // Kept awake again: the next safety stop is news.
    m_loggedStopCause.reset();

    if (type) {
        // A session restored from its record was running before the restart.
        const bool forRunningSession = wasActive || m_isRestoringSession;
        try {
            ensureSleepPreventionActive(*type, forRunningSession);
        } catch (const SleepPreventionError& error) {
            if (!handleSleepPreventionFailure(error, forRunningSession))
                return;
        }
    }
    // A pending answer, or a display part the screen saver refused, holds less than was asked for.
    publishDisplayHold();

    const SessionSettings inForce = settingsInForce();
    if (inForce.preventScreenSaver) {
        try {
            m_sleepPrevention->startScreenSaverPrevention();
        } catch (const SleepPreventionError& error) {
            // The machine is kept awake all the same, and every pass asks again (a screen saver
            // that appears is held off at once).
            noticeScreenSaverFailure(error);
        }
    } else {
        m_sleepPrevention->stopScreenSaverPrevention();
    }
    publishDisplayHold();

    m_sessionPersistence->save(currentSessionRecord(reasons, true), QString(SessionPersistence::activeTimestampKey),
                               QString(SessionPersistence::activeDurationKey), QString(SessionPersistence::activeReasonsKey),
                               QString(SessionPersistence::activeProfileKey));

    if (!m_timerManager->isRunning() && inForce.guardianEnabled) {
        const qint64 hours = inForce.guardianHours;
        if (m_guardianWatchingHours != hours) {
            m_guardianService->startWatching(static_cast<int>(std::clamp<qint64>(hours, INT_MIN, INT_MAX)));
            m_guardianWatchingHours = hours;
        }
    } else {
        m_guardianService->stopWatching();
        m_guardianWatchingHours.reset();
    }

    startHeartbeat();
}

void AppState::letGoOfSession(bool hadSession)
{
    setWaitingForPowerManager(false);
    m_sleepPrevention->stop();
    m_sleepPrevention->stopScreenSaverPrevention();
    // The flag is let go here and nowhere else at a session's end: a switch that stays wanted
    // is taken again by the platform whenever its service comes back.
    m_wantsClamshellDefeat = false;
    if (mayThrowSleepDisableFlag())
        m_davivUzadadu->setDisableSleep(false, false);
    updateClamshellDefeatRefusal();
    if (hadSession) {
        m_sessionPersistence->clearActiveSession();
        // The reminder asks about this session: its buttons must not act on a later one.
        m_notificationService->withdraw(QString(NotificationService::guardianReminderIdentifier));
    }
    m_guardianService->stopWatching();
    m_guardianWatchingHours.reset();
    m_predictiveWarningSent = false;
}

bool AppState::mayThrowSleepDisableFlag() const
{
    // A sleep from the menu owns the flag while it clears it.
    return m_davivUzadadu->isInstalled() && !m_emergencyPower->sleepClickInFlight;
}

void AppState::publishSessionState(bool active, const QSet<ActivationReason>& reasons, std::optional<AssertionType> type)
{
    publishChange(m_activeReasons, reasons, &AppState::activeReasonsChanged);
    publishChange(m_currentAssertionType, type, &AppState::currentAssertionTypeChanged);
    publishChange(m_isActive, active, &AppState::isActiveChanged);
    publishDisplayHold();
}

void AppState::publishDisplayHold()
{
    publishChange(m_isDisplayHeld, m_isActive && m_sleepPrevention->holdsDisplay(), &AppState::isDisplayHeldChanged);
    publishChange(m_isScreenSaverHeldOff, m_isActive && m_sleepPrevention->isScreenSaverPreventionActive(),
                  &AppState::isScreenSaverHeldOffChanged);
}

void AppState::handleScreenSaverChanged()
{
    publishDisplayHold();
    if (!m_isActive)
        return;
    if (m_isScreenSaverHeldOff) {
        // Held off again: a later loss is news.
        m_screenSaverFailureNoticed = false;
        return;
    }
    if (const std::optional<SleepPreventionError> failure = m_sleepPrevention->screenSaverPreventionFailure())
        noticeScreenSaverFailure(*failure);
}

void AppState::noticeScreenSaverFailure(const SleepPreventionError& error)
{
    // The user hears of it once, not at every pass that asks again.
    if (std::exchange(m_screenSaverFailureNoticed, true))
        return;
    m_log.error("Screensaver prevention failed: %s", error.description());
    postNotification(QStringLiteral("screen-saver-failure"), error.code() == PowerAssertions::kNotResponding
                                                                  ? L(QStringLiteral("notification.screen_saver_unavailable"))
                                                                  : L(QStringLiteral("notification.screen_saver_refused"), error.code()));
}

SessionPersistence::SavedSession AppState::currentSessionRecord(const QSet<ActivationReason>& reasons, bool withSession) const
{
    SessionPersistence::SavedSession record;
    record.timestamp = m_clock.now();
    if (m_timerManager->isRunning())
        record.duration = Duration::custom(m_timerManager->remainingSeconds());
    record.reasons = orderedReasons(reasons);
    record.profileID = m_activeProfileID;
    if (withSession) {
        record.settings = m_activeSessionSettings;
        record.profileName = m_activeSessionName;
        record.durationOverride = m_activeSessionDurationOverride;
    }
    return record;
}

void AppState::postNotification(const QString& identifier, const QString& body)
{
    m_notificationService->send(identifier, QString(NotificationService::displayName), body);
}

void AppState::considerSleepAtSessionEnd()
{
    // The ending session decides by its own settings, even when it is no longer user-controlled.
    const bool enabled = m_activeSessionSettings ? m_activeSessionSettings->sleepOnSessionEndWithLidClosed
                                                 : defaultSessionSettings().sleepOnSessionEndWithLidClosed;
    // Each reading is a call to the system; neither is waited for, and whichever comes last
    // decides. An unreadable lid counts as open: the machine is never put to sleep on a guess.
    struct Readings {
        std::optional<bool> lidClosed;
        std::optional<bool> causesSleep;
        int awaited = 2;
    };
    const auto readings = std::make_shared<Readings>();
    const QPointer<AppState> self(this);
    const auto arrived = [self, readings, enabled] {
        if (--readings->awaited > 0)
            return;
        if (auto* const state = self.data())
            state->decideSleepAtSessionEnd(enabled, readings->lidClosed.value_or(false), readings->causesSleep.value_or(false));
    };
    const LidReading lid = [readings, arrived](std::optional<bool> closed) {
        readings->lidClosed = closed;
        arrived();
    };
    const LidReading causesSleep = [readings, arrived](std::optional<bool> sleeps) {
        readings->causesSleep = sleeps;
        arrived();
    };
    if (m_liveLidClosedRequest)
        m_liveLidClosedRequest(lid);
    else
        lid(m_liveLidClosedProvider ? m_liveLidClosedProvider() : std::optional<bool>(m_isLidClosed));
    if (m_clamshellCausesSleepRequest)
        m_clamshellCausesSleepRequest(causesSleep);
    else
        causesSleep(m_clamshellCausesSleepProvider ? std::optional<bool>(m_clamshellCausesSleepProvider()) : std::nullopt);
}

void AppState::decideSleepAtSessionEnd(bool enabled, bool lidClosed, bool causesSleep)
{
    // A session that started again while the readings were on their way keeps the machine awake.
    const bool keptAwake = m_isActive;
    AutoSleepInputs in;
    in.lidClosed = lidClosed;
    in.causesSleep = causesSleep;
    // The idle time is a call to the system as well (a blocking one): it is read only when it
    // decides, so a lid that could not be read costs no second wait.
    in.idleSeconds = !keptAwake && enabled && lidClosed && causesSleep ? secondsSinceLastUserInput() : qQNaN();
    const AutoSleepVerdict verdict = keptAwake ? AutoSleepVerdict{false, QStringLiteral("kept awake again")}
                                               : decideAutoSleep(enabled, in);
    logAutoSleepDecision(QStringLiteral("session ended"), verdict.sleep, in.lidClosed, in.causesSleep, in.idleSeconds, verdict.reason);
    if (verdict.sleep)
        sleepAfterSessionEndWithLidClosed(true, m_clock.suspendingNow());
}

AppState::AutoSleepInputs AppState::readAutoSleepInputs() const
{
    AutoSleepInputs in;
    // An unreadable lid counts as open: the machine is never put to sleep on a guess.
    in.lidClosed = m_liveLidClosedProvider ? m_liveLidClosedProvider().value_or(false) : m_isLidClosed;
    in.causesSleep = m_clamshellCausesSleepProvider ? m_clamshellCausesSleepProvider() : false;
    in.idleSeconds = secondsSinceLastUserInput();
    return in;
}

double AppState::secondsSinceLastUserInput() const
{
    return m_secondsSinceLastUserInputProvider ? m_secondsSinceLastUserInputProvider() : std::numeric_limits<double>::infinity();
}

void AppState::logAutoSleepDecision(const QString& tag, bool sleep, bool live, bool causesSleep, double idle, const QString& reason) const
{
    const QString idleText = std::isfinite(idle) ? QString::number(static_cast<qint64>(std::trunc(idle))) : QStringLiteral("n/a");
    m_log.info("Auto-sleep (%{public}s): sleep=%{bool,public}d lidCached=%{bool,public}d lidLive=%{bool,public}d "
               "clamshellCausesSleep=%{bool,public}d secondsSinceInput=%{public}s reason=%{public}s",
               tag, sleep, m_isLidClosed, live, causesSleep, idleText, reason);
}

// ---- Safety stops -------------------------------------------------------------------------------

void AppState::applyStopDecision(const PriorityStopCause& cause)
{
    const bool suspended = m_isActive || hasUserControlledSession();
    if (suspended)
        suspendCurrentSession();
    // Every reading below a limit decides again; the log says the stop when it stops something or
    // its cause changes, not at each reading.
    const bool logged = suspended || m_loggedStopCause != cause;
    m_loggedStopCause = cause;
    // A flapping charger would otherwise post a notice at each contact.
    const bool notify = suspended && m_chargerGate.mayNotify(ChargerResumeGate::Notice::stop);

    switch (cause.kind()) {
    case PriorityStopCause::Kind::thermalCritical:
        if (logged)
            m_log.info("AppState: STOP — thermal critical kill-switch");
        break;
    case PriorityStopCause::Kind::batteryHardLimit:
        if (logged)
            m_log.info("AppState: STOP — battery hard limit (%{public}ld%% < %{public}ld%%, wasActive=%{bool,public}d)",
                       m_batteryState.percentage, PriorityChain::kBatteryHardLimitPercent, m_isActive);
        if (notify)
            postNotification(QStringLiteral("battery-hard-limit"), L("notification.battery_hard_limit"));
        break;
    case PriorityStopCause::Kind::batterySoftLimit:
        if (logged)
            m_log.info("AppState: STOP — battery soft limit (%{public}ld%% < %{public}ld%%, wasActive=%{bool,public}d)",
                       m_batteryState.percentage, cause.limit(), m_isActive);
        if (notify)
            postNotification(QStringLiteral("battery-soft-limit"), L("notification.battery_soft_limit", cause.limit()));
        break;
    }

    applyState(false, {}, std::nullopt);
}

void AppState::suspendCurrentSession()
{
    const bool userSession = hasUserControlledSession();
    const QSet<ActivationReason> wanted = PriorityChain::requestedDecision(makePriorityChainInput(m_clock.now())).reasons;
    const QString timestampKey(SessionPersistence::suspendedTimestampKey);
    // An automatic-only stop never overwrites the record of a user's session stopped earlier: that
    // session is what the charger or the cooling should bring back.
    const bool keepEarlierRecord = !userSession
        && m_sessionPersistence->load(timestampKey, QString(SessionPersistence::suspendedDurationKey),
                                      QString(SessionPersistence::suspendedReasonsKey), QString(SessionPersistence::suspendedProfileKey));
    if (!keepEarlierRecord) {
        m_sessionPersistence->save(currentSessionRecord(wanted, userSession), timestampKey,
                                   QString(SessionPersistence::suspendedDurationKey), QString(SessionPersistence::suspendedReasonsKey),
                                   QString(SessionPersistence::suspendedProfileKey));
    }
    // The session now lives in the suspended record only; an active record left beside it would
    // bring it back a second time at the next launch.
    m_sessionPersistence->clearActiveSession();
    endUserSession();
}

void AppState::checkPredictiveWarning()
{
    if (m_predictiveWarningSent)
        return;
    const qint64 limit = effectiveBatteryLimit();
    if (limit <= 0 || !m_minutesUntilThresholdProvider)
        return;
    const std::optional<qint64> minutes = m_minutesUntilThresholdProvider(limit);
    if (!minutes)
        return;
    if (*minutes <= settingsInForce().predictiveBatteryMinutes) {
        m_predictiveWarningSent = true;
        // The estimate counts whole minutes; below one it is no "0 min".
        postNotification(QStringLiteral("battery-predictive"), *minutes < 1 ? L("notification.predictive_warning_soon", limit)
                                                                             : L("notification.predictive_warning", limit, *minutes));
    }
}

} // namespace quelvar
