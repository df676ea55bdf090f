/*
 * Takes a low battery reading through a chain of asynchronous stages that ends in an unattended
 * sleep, an alarm or nothing. The blockers are read first, then the consent, then the
 * sleep-disable flag together with a second blocker read; only after that are processes signalled
 * and the sleep sent. The blocking reads run away from the main thread and each result comes back
 * to it, where the conditions are checked again because they may have changed meanwhile. One
 * in-flight flag spans the whole chain, so each way out has to clear it. The watchdog, cooldowns
 * and alarm state outlast a single escalation.
 */
#include "core/EmergencyPowerController.h"

#include "foundation/Logger.h"
#include "monitors/SleepBlockerMonitorProtocol.h"
#include "services/AudioFeedbackServiceProtocol.h"
#include "services/BlockerTerminating.h"
#include "services/DavivUzadaduServiceProtocol.h"
#include "services/EmergencySleepServiceProtocol.h"

#include <QPointer>
#include <QSet>

namespace quelvar {

namespace {

// Gives the text used for both the log and the alarm. An unreadable consent has its own wording,
// so that it is not reported as a refusal.
QString obstacleReason(const UnattendedSleepObstacle& obstacle)
{
    switch (obstacle.kind()) {
    case UnattendedSleepObstacle::Kind::consent:
        switch (obstacle.consent()) {
        case AutomationConsent::granted:
            return QStringLiteral("the consent to put the machine to sleep is in place");
        case AutomationConsent::notAsked:
            return QStringLiteral("no consent to put the machine to sleep — nobody has been asked for it yet, so nothing here could put it to sleep");
        case AutomationConsent::denied:
            return QStringLiteral("no consent to put the machine to sleep — it was refused, so nothing here could put it to sleep");
        }
        break;
    case UnattendedSleepObstacle::Kind::sendPending:
        return QStringLiteral("a sleep request is still out — either in flight or wedged, so this one could not be sent");
    case UnattendedSleepObstacle::Kind::consentUnreadable:
        break;
    }
    return QStringLiteral("the consent to put the machine to sleep could not be read — the service that decides it did not "
                          "answer, so we do not know whether a sleep would land");
}

QStringList displayNames(const QList<SleepBlocker>& blockers)
{
    QStringList names;
    names.reserve(blockers.size());
    for (const SleepBlocker& blocker : blockers)
        names.append(blocker.displayName());
    return names;
}

} // namespace

EmergencyPowerController::EmergencyPowerController(AudioFeedbackServiceProtocol& audioFeedback, Scheduler& scheduler,
                                                   QObject* parent)
    : QObject(parent)
    , m_audioFeedback(audioFeedback)
    , m_scheduler(scheduler)
{
}

const Logger& EmergencyPowerController::log()
{
    static const Logger logger(QStringLiteral("AppState"));
    return logger;
}

// Each later stage fetches the host through this. When the host has gone, the escalation ends here
// and the in-flight flag is cleared, so callers only have to return.
EmergencyEscalationHost* EmergencyPowerController::hostOrEnd()
{
    EmergencyEscalationHost* host = m_host.get();
    if (!host)
        escalationInFlight = false;
    return host;
}

void EmergencyPowerController::checkEscalation(SuspendingInstant now)
{
    EmergencyEscalationHost* host = m_host.get();
    if (!host || !host->sleepBlockerMonitor() || !host->emergencySleep())
        return;
    const BatteryMonitor::State battery = host->batteryState();
    if (!host->emergencyPowerEnabled() || !battery.hasBattery || battery.isOnACPower)
        return;
    // The escalation is tested first, so a sleep this controller is sending itself counts as its
    // own escalation. The kind is remembered to log a skip once per kind, and forgotten as soon as
    // a reading finds nothing under way.
    const UnderWay underWay = escalationInFlight     ? UnderWay::escalation
                            : host->isSleepUnderWay() ? UnderWay::sleep
                                                      : UnderWay::nothing;
    if (underWay != UnderWay::nothing) {
        // Every power-source update during an escalation lands here; once is enough.
        if (m_skipLoggedFor != underWay)
            log().info("Emergency escalation already running — skipping this reading");
        m_skipLoggedFor = underWay;
        return;
    }
    m_skipLoggedFor = UnderWay::nothing;
    // The higher of the two levels opens the escalation, and the policy picks the action later.
    // The comparison is strict: with levels 10 and 5 a reading of 9% goes on and one of 10% does
    // not. If both levels are 0, nothing starts.
    const qint64 threshold = std::max(host->effectiveForceSleepPercent(), host->effectiveTerminateBlockersPercent());
    if (threshold < 1 || battery.percentage >= threshold)
        return;
    // Set before the read is started, because further battery readings can arrive while it runs
    // and must be turned away above.
    escalationInFlight = true;
    host->refreshSleepBlockers([self = QPointer(this), now](const QList<SleepBlocker>& blockers) {
        if (auto* state = self.data())
            state->escalateIfBlocked(blockers, now);
    });
}

void EmergencyPowerController::escalateIfBlocked(const QList<SleepBlocker>& blockers, SuspendingInstant now)
{
    EmergencyEscalationHost* host = hostOrEnd();
    if (!host)
        return;
    // Checked again because the user may have switched the emergency off while the blockers were
    // being read.
    EmergencySleepServiceProtocol* emergencySleep = host->emergencySleep();
    if (!host->emergencyPowerEnabled() || !emergencySleep) {
        escalationInFlight = false;
        return;
    }
    const EmergencyPowerAction action = decideAction(!blockers.isEmpty(), now);
    if (action == EmergencyPowerAction::none) {
        escalationInFlight = false;
        return;
    }
    QStringList listed;
    for (const SleepBlocker& blocker : blockers)
        listed.append(QStringLiteral("%1(%2)").arg(blocker.displayName()).arg(blocker.pid));
    log().info("Emergency: battery=%{public}ld%% action=%{public}s blockers=[%{public}s]", host->batteryState().percentage,
               caseName(action), listed.join(QStringLiteral(", ")));

    // A consent read started earlier must not publish over the one made here.
    const qint64 ticket = host->latestConsentReadTicket() + 1;
    host->setLatestConsentReadTicket(ticket);
    // The blocking consent check runs on the work queue. The controller is held weakly by the
    // result handler, so a result that arrives after its destruction is dropped.
    work.run([emergencySleep] { return emergencySleep->unattendedSleepObstacle(); },
             [self = QPointer(this), action, now, ticket](const std::optional<UnattendedSleepObstacle>& obstacle) {
                 if (auto* state = self.data())
                     state->escalateIfSleepCouldLand(action, obstacle, now, ticket);
             });
}

// Run once to choose the action and again just before acting on it. Battery and settings are read
// anew each time, while `now` stays the instant the escalation began, so the time spent in the
// reads does not count towards the cooldown. Without a recorded action there is no cooldown.
EmergencyPowerAction EmergencyPowerController::decideAction(bool hasBlockers, SuspendingInstant now) const
{
    const EmergencyEscalationHost* host = m_host.get();
    if (!host)
        return EmergencyPowerAction::none;
    const BatteryMonitor::State battery = host->batteryState();
    EmergencyPowerInput input;
    input.hasBattery = battery.hasBattery;
    input.isOnACPower = battery.isOnACPower;
    input.percentage = battery.percentage;
    input.hasBlockers = hasBlockers;
    input.forceSleepPercent = host->effectiveForceSleepPercent();
    input.terminateBlockersPercent = host->effectiveTerminateBlockersPercent();
    input.inCooldown = lastActionAt && now.secondsSince(*lastActionAt) < kCooldownSeconds;
    return EmergencyPowerPolicy::decide(input);
}

void EmergencyPowerController::escalateIfSleepCouldLand(EmergencyPowerAction action,
                                                        const std::optional<UnattendedSleepObstacle>& obstacle,
                                                        SuspendingInstant now, qint64 consentTicket)
{
    EmergencyEscalationHost* host = hostOrEnd();
    if (!host)
        return;
    if (!obstacle) {
        // No obstacle means that the consent is in place, so the menu and settings can be told so
        // without another read.
        host->publishConsent(AutomationConsent::granted, consentTicket);
        // The session may hold the sleep-disable flag; the sleep would not happen with it set.
        if (host->davivUzadadu().isInstalled())
            host->davivUzadadu().setDisableSleep(false, false);
        readForEscalation(action, now, 0);
        return;
    }
    // Only this kind of obstacle carries an answer about the consent. A pending send or an
    // unreadable consent leaves the published value as it was.
    if (obstacle->kind() == UnattendedSleepObstacle::Kind::consent)
        host->publishConsent(obstacle->consent(), consentTicket);
    const QString reason = obstacleReason(*obstacle);
    log().error("Emergency escalation skipped at %{public}ld%% — %{public}s", host->batteryState().percentage, reason);
    escalationInFlight = false;
    host->startEmergencyAlarm(reason);
}

// Reads the flag and the blockers in one piece of work, so a single instant dates both. `rereads`
// counts the repeats made so far and starts at 0, so one escalation makes at most kMaxRereads + 1
// of these reads.
void EmergencyPowerController::readForEscalation(EmergencyPowerAction action, SuspendingInstant now, int rereads)
{
    EmergencyEscalationHost* host = hostOrEnd();
    if (!host)
        return;
    const SleepBlockerMonitorProtocol* monitor = host->sleepBlockerMonitor();
    const std::function<ContinuousInstant()> clock = host->blockerReadClock();
    work.run(
        [monitor, clock, weakHost = EmergencyEscalationHost::Weak(host)] {
            // Dated before either read, so the read counts as no newer than it is.
            const ContinuousInstant stamp = clock();
            EmergencyEscalationHost* readingHost = weakHost.get();
            // Without a host the flag counts as set, the answer that lets no sleep through.
            const SleepVetoState veto = readingHost ? readingHost->readSleepVeto() : SleepVetoState::vetoed;
            QList<SleepBlocker> blockers = monitor ? monitor->currentBlockers() : QList<SleepBlocker>();
            return EscalationRead{veto, BlockerRead{std::move(blockers), stamp}};
        },
        [self = QPointer(this), action, now, rereads](const EscalationRead& read) {
            if (auto* state = self.data())
                state->escalateOnCurrentRead(action, read, now, rereads);
        });
}

void EmergencyPowerController::escalateOnCurrentRead(EmergencyPowerAction action, const EscalationRead& read,
                                                     SuspendingInstant now, int rereads)
{
    EmergencyEscalationHost* host = hostOrEnd();
    if (!host)
        return;
    // Two things make a read stale: a newer blocker read was recorded meanwhile, or this one took
    // longer than the limit to get back here. The call also records this read as the newest when
    // it is.
    const bool superseded = host->noteBlockerRead(read.table);
    const bool tooOld = host->blockerReadClock()().secondsSince(read.table.at) > kFreshnessLimitSeconds;
    const bool fresh = !superseded && !tooOld;
    // Reading again pays only where freshness decides something, which is when processes would be
    // signalled. A plain forced sleep, or a flag that is not clear, goes straight on with the read
    // it has.
    if (!fresh && action == EmergencyPowerAction::terminateBlockersThenSleep && read.veto == SleepVetoState::clear
        && !terminateCooldownRuns(now)) {
        if (rereads < kMaxRereads) {
            readForEscalation(EmergencyPowerAction::terminateBlockersThenSleep, now, rereads + 1);
            return;
        }
        log().info("Emergency escalation goes on without signalling anyone — the veto and the assertion table could "
                   "not be read fresh enough to kill on");
        // Once the repeats are used up the sleep is still tried, but with `mayTerminate` false, so
        // no process is signalled on an old list.
        escalate(EmergencyPowerAction::terminateBlockersThenSleep, SleepVetoState::clear, read.table.blockers, false, now);
        return;
    }
    // Only a fresh read may lead to signalling anyone. While the terminate cooldown runs nobody would be
    // signalled anyway, so a stale read is not read again.
    escalate(action, read.veto, read.table.blockers, fresh, now);
}

// The last stage, and the only one here that signals processes or sends the sleep. The checks run
// before either, since a signal cannot be taken back: first a competing click from the menu, then
// changed conditions, then the flag itself.
void EmergencyPowerController::escalate(EmergencyPowerAction action, SleepVetoState veto,
                                        const QList<SleepBlocker>& blockers, bool mayTerminate, SuspendingInstant now)
{
    EmergencyEscalationHost* host = hostOrEnd();
    if (!host)
        return;
    // The click clears the flag for a sleep of its own, so this exit asks for no re-decision,
    // unlike the two below.
    if (sleepClickInFlight) {
        log().info("Emergency escalation dropped — a sleep from the menu is under way");
        escalationInFlight = false;
        return;
    }
    // The action must come out the same as at the start. If the blockers or the battery level now
    // lead to another one, the escalation is dropped rather than switched over, and a later
    // reading starts afresh.
    if (!host->emergencyPowerEnabled() || decideAction(!blockers.isEmpty(), now) != action) {
        log().info("Emergency escalation dropped — conditions changed while the sleep-disable flag was being read");
        // The session's sleep-disable flag was cleared for this sleep; set it again if still wanted.
        if (host->davivUzadadu().isInstalled())
            host->reevaluateState();
        escalationInFlight = false;
        return;
    }
    if (veto == SleepVetoState::vetoed) {
        log().error("Emergency escalation skipped at %{public}ld%% — the sleep-disable flag is still set, so the machine would stay awake",
                    host->batteryState().percentage);
        // The flag may have been cleared earlier in this escalation; as no sleep follows, the
        // state decides again whether it wants it set.
        if (host->davivUzadadu().isInstalled())
            host->reevaluateState();
        escalationInFlight = false;
        host->startEmergencyAlarm(QStringLiteral("the sleep-disable flag could not be cleared"));
        return;
    }
    // With the flag unreadable nobody is signalled: the sleep might not happen after all.
    if (veto == SleepVetoState::clear && action == EmergencyPowerAction::terminateBlockersThenSleep && mayTerminate
        && !terminateCooldownRuns(now)) {
        BlockerTerminating* terminator = host->blockerTerminator();
        const QList<qint32> signalled = terminator ? terminator->terminate(blockers) : QList<qint32>();
        // Recorded even when nobody was signalled, so a retry within the cooldown goes for the
        // sleep alone.
        lastTerminateAt = now;
        if (!signalled.isEmpty()) {
            // The notice names only the processes that were really signalled: with blockers 10, 20
            // and 30 and signals to 10 and 30, the name of 20 is left out.
            const QSet<qint32> signalledPids(signalled.cbegin(), signalled.cend());
            QStringList names;
            for (const SleepBlocker& blocker : blockers) {
                if (signalledPids.contains(blocker.pid))
                    names.append(blocker.displayName());
            }
            host->sendEmergencyBlockersTerminated(names);
        }
    }

    // Taken before the send, so the notice and the log give the level at which the sleep was
    // requested, not the one found when the answer arrives.
    const qint64 percent = host->batteryState().percentage;
    host->sleepUnattended(now, [self = QPointer(this), weakHost = EmergencyEscalationHost::Weak(host), percent,
                                blockers](bool succeeded) {
        auto* const state = self.data();
        if (!state)
            return;
        // The escalation stays in flight until the request has come back, which keeps battery
        // readings in between from starting a second one.
        state->escalationInFlight = false;
        EmergencyEscalationHost* laterHost = weakHost.get();
        if (succeeded) {
            if (laterHost)
                laterHost->sendEmergencySleep(percent, displayNames(blockers));
            return;
        }
        // No cooldown: the next battery reading or watchdog tick tries again.
        log().error("Emergency sleep failed at %{public}ld%% — no cooldown set, watchdog will retry the sleep", percent);
        if (laterHost)
            laterHost->startEmergencyAlarm(QStringLiteral("the sleep request came back unsuccessful"));
    });
}

// Separate from the action cooldown, which `decideAction` checks: this one holds back only the
// signalling. After a failed sleep the next attempt may therefore send the sleep again without
// signalling the processes a second time.
bool EmergencyPowerController::terminateCooldownRuns(SuspendingInstant now) const
{
    return lastTerminateAt && now.secondsSince(*lastTerminateAt) < kCooldownSeconds;
}

// Returns true only when this call started the timer. With one already running, the new `onTick`
// is dropped and the earlier callback stays in use.
bool EmergencyPowerController::armWatchdog(std::function<void()> onTick)
{
    if (m_watchdog.isActive())
        return false;
    m_watchdog = TimerHandle(m_scheduler, m_scheduler.scheduleRepeating(kWatchdogInterval, std::move(onTick), kWatchdogTolerance));
    return true;
}

// Lifts the user's silencing, so the next episode can sound the alarm again. The cooldowns are
// forgotten only on AC power; otherwise they run on, so ending an episode on battery does not
// allow an immediate repeat.
void EmergencyPowerController::endEpisode(bool onACPower)
{
    m_watchdog.reset();
    isAlarmSilenced = false;
    if (onACPower) {
        lastActionAt.reset();
        lastTerminateAt.reset();
    }
}

// Moves only the instants that are recorded; one that is unset stays unset, so no cooldown appears
// without an action behind it. A cooldown recorded at 100 s and restarted from 500 s is counted
// from 500 s. The result tells whether anything was moved.
bool EmergencyPowerController::restartCooldowns(SuspendingInstant from)
{
    if (!lastActionAt && !lastTerminateAt)
        return false;
    if (lastActionAt)
        lastActionAt = from;
    if (lastTerminateAt)
        lastTerminateAt = from;
    return true;
}

// `latch` marks the alarm as silenced until the episode ends. With no alarm sounding nothing
// happens, so a latch cannot silence one in advance. The flags change before the signal goes out,
// so its receivers already see the alarm as off.
void EmergencyPowerController::stopEmergencyAlarm(const QString& reason, bool latch)
{
    if (!isAlarmActive)
        return;
    isAlarmActive = false;
    if (latch)
        isAlarmSilenced = true;
    m_audioFeedback.stopEmergencyAlarm();
    Q_EMIT alarmChanged();
    log().info("Emergency alarm OFF — %{public}s", reason);
}

// The alarm is stopped without the latch, so it can sound again if the battery is still low after
// the wake.
void EmergencyPowerController::handleSystemDidWake(SuspendingInstant now)
{
    stopEmergencyAlarm(QStringLiteral("the machine woke up"), false);
    if (restartCooldowns(now))
        log().info("Woke — emergency cooldowns restarted from now");
}

} // namespace quelvar
