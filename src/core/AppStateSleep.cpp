// Putting the machine to sleep: what every sleep path shares (the teardown of the session, the
// outcome and the session put back after a failed sleep), the sleep at a session's end with the
// lid closed, and the unattended sleep of the battery emergency.
//
// Every attempt runs in guarded stages. Each stage's flag on the emergency controller is set on the
// main thread before its work goes off it, and cleared in the main-thread completion that starts
// the next stage, so no other main-thread code ever sees a gap in which a second sleep could start.

#include "core/AppState.h"

#include "core/EmergencyPowerController.h"
#include "foundation/Clock.h"
#include "foundation/MainThread.h"
#include "platform/RootPowerDomain.h"
#include "services/DavivUzadaduServiceProtocol.h"
#include "services/EmergencySleepServiceProtocol.h"
#include "services/SessionPersistence.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quelvar {

namespace {

// A session ends with the lid closed and the machine is put to sleep only once nobody has touched
// it for this long.
constexpr double kUserAwaySeconds = 30.0;

// How long a sleep request waiting off the main thread for its last-moment check may wait. The
// main thread answers at once while its loop runs; it does not run while the program shuts down,
// and a sleep nobody could confirm is not sent.
constexpr std::chrono::seconds kAuthorizeWait{5};

const Logger& sleepLog()
{
    static const Logger logger(QString::fromLatin1(AppState::logCategory));
    return logger;
}

// `question`'s answer, asked on the main thread: directly there, else posted and waited for;
// false when no answer comes in time.
bool answerOnMainThread(const std::function<bool()>& question)
{
    if (MainThread::isCurrent())
        return question();
    struct Answer {
        std::mutex mutex;
        std::condition_variable given;
        std::optional<bool> value;
    };
    auto answer = std::make_shared<Answer>();
    MainThread::post([answer, question] {
        const bool value = question();
        {
            std::lock_guard lock(answer->mutex);
            answer->value = value;
        }
        answer->given.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    if (!answer->given.wait_for(lock, kAuthorizeWait, [&answer] { return answer->value.has_value(); })) {
        sleepLog().error("Sleep not confirmed in time — not sending it");
        return false;
    }
    return *answer->value;
}

const QString& suspendedTimestampKey()
{
    static const QString key(SessionPersistence::suspendedTimestampKey);
    return key;
}

} // namespace

// ---- Shared pieces --------------------------------------------------------------------------------

SleepVetoState AppState::readSleepVetoThrough(DavivUzadaduServiceProtocol& control, const QString& flagName)
{
    const std::optional<bool> disabled = control.isSleepDisabled();
    if (!disabled) {
        sleepLog().error("Could not read %{public}s — sleep may proceed unverified, terminating may not", flagName);
        return SleepVetoState::unknown;
    }
    return *disabled ? SleepVetoState::vetoed : SleepVetoState::clear;
}

QString AppState::sleepDisableFlagName() const
{
    return m_platform.rootPowerDomain->terms().sleepDisableFlag;
}

void AppState::onMainThread(std::function<void()> work)
{
    if (MainThread::isCurrent())
        work();
    else
        MainThread::post(std::move(work));
}

AppState::AutoSleepVerdict AppState::decideAutoSleep(bool enabled, const AutoSleepInputs& in)
{
    if (!enabled)
        return {false, QStringLiteral("switched off")};
    if (!in.lidClosed)
        return {false, QStringLiteral("lid open")};
    if (!in.causesSleep)
        return {false, QStringLiteral("clamshell desktop mode")};
    if (in.idleSeconds < kUserAwaySeconds)
        return {false, QStringLiteral("recent user input")};
    return {true, QStringLiteral("lid closed, user away")};
}

AppState::SessionSnapshot AppState::tearDownSessionForSleep()
{
    // Read before deactivateAll() clears them: these are what a failed sleep puts back.
    SessionSnapshot snapshot;
    snapshot.active = m_sessionPersistence->loadActiveSession();
    snapshot.suspended = m_sessionPersistence->load(suspendedTimestampKey(), QString(SessionPersistence::suspendedDurationKey),
                                                    QString(SessionPersistence::suspendedReasonsKey),
                                                    QString(SessionPersistence::suspendedProfileKey));
    deactivateAll();
    // Taken after the teardown, so it holds what the automatic triggers alone still request.
    m_requestsAtTeardown = PriorityChain::requestedDecision(makePriorityChainInput(m_clock.now()));
    return snapshot;
}

bool AppState::applySleepOutcome(bool succeeded, const SessionSnapshot& snapshot, SuspendingInstant now)
{
    // Only a teardown nothing has changed since may be undone: a session started or a trigger that
    // came or went meanwhile would otherwise be overridden by a stale record.
    const bool untouched = m_requestsAtTeardown
        && *m_requestsAtTeardown == PriorityChain::requestedDecision(makePriorityChainInput(m_clock.now()));
    m_requestsAtTeardown.reset();

    if (succeeded) {
        stopEmergencyAlarm(QStringLiteral("the machine is going to sleep"), false);
        m_emergencyPower->lastActionAt = now;
        return true;
    }

    // Puts the sleep-disable flag back when a session still wants it.
    if (m_davivUzadadu->isInstalled())
        reevaluateState();
    if (!untouched) {
        m_log.error("Sleep failed — restoring the veto, but no untouched teardown to put back");
        return false;
    }
    m_log.error("Sleep failed — restoring the veto and the session it tore down");
    // The suspended record goes back first, so restoring the active session cannot be followed by
    // a record that belongs before it.
    if (snapshot.suspended) {
        m_sessionPersistence->save(*snapshot.suspended, suspendedTimestampKey(), QString(SessionPersistence::suspendedDurationKey),
                                   QString(SessionPersistence::suspendedReasonsKey),
                                   QString(SessionPersistence::suspendedProfileKey));
    }
    if (snapshot.active)
        restoreSession(*snapshot.active);
    return false;
}

void AppState::reevaluateIfChainWantsKeepAwake()
{
    if (m_isActive)
        return;
    if (!PriorityChain::decideSleepPrevention(makePriorityChainInput(m_clock.now())).reasons.isEmpty())
        reevaluateState();
}

void AppState::endSleepSend(bool succeeded, const SessionSnapshot& snapshot, SuspendingInstant now)
{
    // Cleared before anything re-decides, so the re-decisions may hold the machine again.
    m_emergencyPower->sleepSendInFlight = false;
    applySleepOutcome(succeeded, snapshot, now);
    reevaluateIfChainWantsKeepAwake();
}

// ---- At a session's end with the lid closed ---------------------------------------------------------

void AppState::sleepAfterSessionEndWithLidClosed(bool enabled, SuspendingInstant now)
{
    EmergencySleepServiceProtocol* const service = m_emergencySleep;
    if (!service)
        return;
    if (m_emergencyPower->sleepSendInFlight || m_emergencyPower->sleepClickInFlight || service->isSleepRequestInFlight())
        return;
    m_log.info("Session ended with the lid closed — sleeping the machine");
    m_emergencyPower->sleepSendInFlight = true;
    // The ended session may have set the flag; it would swallow the sleep.
    if (m_davivUzadadu->isInstalled())
        m_davivUzadadu->setDisableSleep(false, false);

    const std::shared_ptr<DavivUzadaduServiceProtocol> control = m_davivUzadadu;
    const QPointer<AppState> self(this);
    m_emergencyPower->work.run([control, flagName = sleepDisableFlagName()] { return readSleepVetoThrough(*control, flagName); },
                               [self, service, enabled, now](SleepVetoState veto) {
                                   auto* const state = self.data();
                                   if (!state)
                                       return;
                                   if (veto == SleepVetoState::vetoed || !state->sessionEndSleepStillWanted(enabled)) {
                                       state->endSessionEndSleep(std::nullopt, now);
                                       return;
                                   }
                                   // The sleep may go out well after this check (a root sleep, a
                                   // send waiting its turn), so the service asks again right before.
                                   auto authorize = [self, enabled] {
                                       return answerOnMainThread([self, enabled] {
                                           auto* const later = self.data();
                                           return later && later->sessionEndSleepStillWanted(enabled);
                                       });
                                   };
                                   auto ended = [self, now](std::optional<bool> outcome) {
                                       onMainThread([self, now, outcome] {
                                           if (auto* const later = self.data())
                                               later->endSessionEndSleep(outcome, now);
                                       });
                                   };
                                   // Everything happens in `ended`; the runner's own completion has
                                   // nothing left to do.
                                   state->m_emergencyPower->work.run(
                                       [service, authorize, ended] { return service->sleepNow(false, authorize, ended).has_value(); },
                                       [](bool) {});
                               });
}

bool AppState::sessionEndSleepStillWanted(bool enabled)
{
    if (m_isActive)
        return false;
    if (!PriorityChain::decideSleepPrevention(makePriorityChainInput(m_clock.now())).reasons.isEmpty())
        return false;
    const AutoSleepInputs in = readAutoSleepInputs();
    const AutoSleepVerdict verdict = decideAutoSleep(enabled, in);
    logAutoSleepDecision(QStringLiteral("session-end re-check"), verdict.sleep, in.lidClosed, in.causesSleep, in.idleSeconds,
                         verdict.reason);
    return verdict.sleep;
}

void AppState::endSessionEndSleep(std::optional<bool> outcome, SuspendingInstant now)
{
    if (!outcome) {
        m_emergencyPower->sleepSendInFlight = false;
        m_log.info("Session-end sleep dropped — the veto is up or the reason for it is gone");
        // Puts the sleep-disable flag back if the state still wants it.
        reevaluateState();
        return;
    }
    // The session had ended before: there is nothing to put back.
    endSleepSend(*outcome, SessionSnapshot{}, now);
}

// ---- Unattended, for the battery emergency --------------------------------------------------------

void AppState::sleepUnattended(SuspendingInstant now, std::function<void(bool)> completion)
{
    const auto complete = [&completion](bool succeeded) {
        if (completion)
            completion(succeeded);
    };
    EmergencySleepServiceProtocol* const service = m_emergencySleep;
    if (!service) {
        complete(false);
        return;
    }
    // The escalation checked for a sleep under way before its reads; one may have gone out since.
    // A second teardown would take the first one's snapshot and its end would clear the first
    // one's flag, so the escalation is refused and tries again later.
    if (m_emergencyPower->sleepSendInFlight) {
        m_log.error("Unattended sleep not sent — another sleep request is still out");
        complete(false);
        return;
    }
    const AutoSleepInputs in = readAutoSleepInputs();
    // The battery decides; the inputs only go into the log.
    logAutoSleepDecision(QStringLiteral("battery escalation"), true, in.lidClosed, in.causesSleep, in.idleSeconds,
                         in.idleSeconds >= kUserAwaySeconds ? QStringLiteral("battery nearly flat")
                                                            : QStringLiteral("battery nearly flat (user input is recent)"));
    // Set before the teardown, so its re-decision lets go of the machine rather than holding it for
    // the automatic triggers.
    m_emergencyPower->sleepSendInFlight = true;
    const SessionSnapshot snapshot = tearDownSessionForSleep();

    const QPointer<AppState> self(this);
    auto ended = [self, snapshot, now](std::optional<bool> outcome) {
        onMainThread([self, snapshot, now, outcome] {
            if (auto* const state = self.data())
                state->endSleepSend(outcome.value_or(false), snapshot, now);
        });
    };
    m_emergencyPower->work.run(
        [service, ended] { return service->sleepNow(false, [] { return true; }, ended).value_or(false); },
        [completion = std::move(completion)](bool succeeded) {
            if (completion)
                completion(succeeded);
        });
}

} // namespace quelvar
