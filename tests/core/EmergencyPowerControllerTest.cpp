/*
 * Runs EmergencyPowerController against a fake host on a manual clock. A check reads the blockers
 * and whether a sleep could land, publishes the consent under a new ticket, has the flag cleared,
 * reads the veto and the blocker table, may terminate, and then hands the sleep to the host, whose
 * answer starts the cooldown or the alarm. escalationInFlight spans that path and has to be false
 * again after each way out. Inline work finishes the path within check(); a deferred runner or a
 * held sleep stops it midway.
 */
#include "FakeEscalationHost.h"

#include "core/EmergencyPowerController.h"
#include "foundation/VirtualScheduler.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <memory>

using namespace quelvar;
using test::FakeEscalationHost;

// QTest::addColumn and QFETCH pass values through Qt's meta-type system, so the column types are
// declared to it. The macro has to stand outside a namespace.
Q_DECLARE_METATYPE(quelvar::UnattendedSleepObstacle)
Q_DECLARE_METATYPE(std::optional<quelvar::AutomationConsent>)
Q_DECLARE_METATYPE(quelvar::SleepVetoState)

namespace {

// Blockers made here differ only in pid and name, so the fake terminator's answer alone decides
// who counts as signalled.
SleepBlocker blocker(qint32 pid, const QString& name)
{
    SleepBlocker held;
    held.pid = pid;
    held.processName = name;
    held.assertionType = QStringLiteral("PreventSystemSleep");
    held.isOwnedByCurrentUser = true;
    held.startTime = 1'700'000'000'000'000;
    return held;
}

// A controller with inline work and a host at 4 % on battery, force-sleep level 5, one blocker
// (backupd, pid 412), the services attached and the privileged sleep control installed.
struct Escalation {
    // The order of the members matters: the scheduler needs the clock, the controller needs the
    // audio and the scheduler, and the host needs the controller. Destruction runs backwards, so
    // the host goes before the controller it is attached to.
    test::LogCapture log;
    ManualClock clock;
    VirtualScheduler scheduler{clock};
    FakeEscalationHost::Audio audio;
    EmergencyPowerController controller{audio, scheduler};
    FakeEscalationHost host{controller, clock};

    Escalation()
    {
        // Inline work runs inside the call, so check() returns with the escalation finished unless
        // the host holds the sleep.
        controller.work = EmergencyWorkRunner::inlined();
        host.monitor.blockers = {blocker(412, QStringLiteral("backupd"))};
        host.attachOwnServices();
    }

    SuspendingInstant now() const { return clock.suspendingNow(); }
    void check() { controller.checkEscalation(now()); }
    QStringList lines() const { return log.texts(QStringLiteral("AppState")); }
};

const QString kGoesOnUnsignalled = QStringLiteral(
    "Emergency escalation goes on without signalling anyone — the veto and the assertion table could not be read "
    "fresh enough to kill on");
const QString kAlreadyRunning = QStringLiteral("Emergency escalation already running — skipping this reading");
// Expected both when the charger is plugged in and when the emergency function is switched off
// during the read.
const QString kConditionsChanged =
    QStringLiteral("Emergency escalation dropped — conditions changed while the sleep-disable flag was being read");

} // namespace

class EmergencyPowerControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sleepsWhenNothingStandsInTheWay()
    {
        Escalation e;
        // The escalation takes the next ticket, so the consent below must be published under 7.
        e.host.latestTicket = 6;
        e.check();

        QCOMPARE(e.lines(), QStringList{QStringLiteral("Emergency: battery=4% action=forceSleep blockers=[backupd(412)]")});
        QCOMPARE(e.host.published, (QList<std::pair<AutomationConsent, qint64>>{{AutomationConsent::granted, 7}}));
        // The flag is cleared before it is read again, so that the sleep can happen.
        QCOMPARE(e.host.sleepControl.calls, (QList<std::pair<bool, bool>>{{false, false}}));
        QCOMPARE(e.host.vetoReads.load(), 1);
        QCOMPARE(e.host.sleeps, QList<SuspendingInstant>{e.now()});
        // The notice carries the battery level and the bare process names; the pid appears in the
        // log line alone.
        QCOMPARE(e.host.sleepNotices, (QList<std::pair<qint64, QStringList>>{{4, {QStringLiteral("backupd")}}}));
        // The action is forceSleep, so the blocker is reported but not signalled.
        QVERIFY(e.host.terminator.calls.isEmpty());
        QCOMPARE(e.controller.lastActionAt, e.now());
        QVERIFY(!e.controller.escalationInFlight);
    }

    void raisesTheAlarmWhenASleepCouldNotLand_data()
    {
        QTest::addColumn<UnattendedSleepObstacle>("obstacle");
        // Empty for an obstacle that says nothing about the consent itself, such as a request
        // still out or a consent that could not be read; there is then nothing to publish.
        QTest::addColumn<std::optional<AutomationConsent>>("published");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not asked") << UnattendedSleepObstacle::missingConsent(AutomationConsent::notAsked)
                                   << std::optional(AutomationConsent::notAsked)
                                   << QStringLiteral("no consent to put the machine to sleep — nobody has been asked for it yet, so nothing here could put it to sleep");
        QTest::newRow("refused") << UnattendedSleepObstacle::missingConsent(AutomationConsent::denied)
                                 << std::optional(AutomationConsent::denied)
                                 << QStringLiteral("no consent to put the machine to sleep — it was refused, so nothing here could put it to sleep");
        QTest::newRow("send pending") << UnattendedSleepObstacle::sendPending() << std::optional<AutomationConsent>()
                                      << QStringLiteral("a sleep request is still out — either in flight or wedged, so this one could not be sent");
        QTest::newRow("unreadable") << UnattendedSleepObstacle::consentUnreadable() << std::optional<AutomationConsent>()
                                    << QStringLiteral("the consent to put the machine to sleep could not be read — the service that decides it did not answer, so we do not know whether a sleep would land");
    }

    void raisesTheAlarmWhenASleepCouldNotLand()
    {
        QFETCH(UnattendedSleepObstacle, obstacle);
        QFETCH(std::optional<AutomationConsent>, published);
        QFETCH(QString, reason);
        Escalation e;
        e.host.latestTicket = 6;
        e.host.sleepService.obstacle = obstacle;
        e.check();

        // The reason is the same text in the log line and in the alarm, so one column serves both
        // checks.
        const QString skipped = QStringLiteral("Emergency escalation skipped at 4% — ") + reason;
        QCOMPARE(e.lines(), QStringList({QStringLiteral("Emergency: battery=4% action=forceSleep blockers=[backupd(412)]"), skipped}));
        QVERIFY(e.log.contains(skipped, LogLevel::error));
        // The escalation's ticket is taken whether or not there is a consent to publish.
        QCOMPARE(e.host.latestTicket, 7);
        using Published = QList<std::pair<AutomationConsent, qint64>>;
        QCOMPARE(e.host.published, (published ? Published{{*published, 7}} : Published{}));
        QCOMPARE(e.host.alarmReasons, QStringList{reason});
        QVERIFY(e.controller.isAlarmActive);
        // Nothing is touched: the flag stays as the session wants it, and nothing sleeps.
        QVERIFY(e.host.sleepControl.calls.isEmpty());
        // The obstacle ends the escalation before the veto is read, which is why not even one read
        // is counted.
        QCOMPARE(e.host.vetoReads.load(), 0);
        QVERIFY(e.host.sleeps.isEmpty());
        QVERIFY(!e.controller.escalationInFlight);
    }

    void terminatesOnlyOnAFreshRead_data()
    {
        QTest::addColumn<bool>("staleReads");
        QTest::addColumn<bool>("newerReadRecorded");
        QTest::addColumn<bool>("terminateCooldown");
        QTest::addColumn<SleepVetoState>("veto");
        QTest::addColumn<QList<qint32>>("signalled");
        QTest::addColumn<int>("reads");
        QTest::addColumn<bool>("terminates");
        QTest::addColumn<bool>("goesOnUnsignalled");
        // How the rows come about: a fresh read is used at once. A stale or superseded one is
        // repeated until three reads are made, and then the sleep goes on without a termination.
        // During the terminate cooldown a stale read is not repeated, since nobody would be
        // signalled. An unreadable flag also rules out the termination after one read, without the
        // line about going on unsignalled.
        QTest::newRow("fresh") << false << false << false << SleepVetoState::clear << QList<qint32>{900} << 1 << true << false;
        QTest::newRow("fresh, nobody signalled") << false << false << false << SleepVetoState::clear << QList<qint32>{} << 1 << true << false;
        QTest::newRow("stale") << true << false << false << SleepVetoState::clear << QList<qint32>{900} << 3 << false << true;
        QTest::newRow("superseded") << false << true << false << SleepVetoState::clear << QList<qint32>{900} << 3 << false << true;
        QTest::newRow("stale in terminate cooldown") << true << false << true << SleepVetoState::clear << QList<qint32>{900} << 1 << false << false;
        QTest::newRow("flag unreadable") << false << false << false << SleepVetoState::unknown << QList<qint32>{900} << 1 << false << false;
    }

    void terminatesOnlyOnAFreshRead()
    {
        QFETCH(bool, staleReads);
        QFETCH(bool, newerReadRecorded);
        QFETCH(bool, terminateCooldown);
        QFETCH(SleepVetoState, veto);
        QFETCH(QList<qint32>, signalled);
        QFETCH(int, reads);
        QFETCH(bool, terminates);
        QFETCH(bool, goesOnUnsignalled);
        Escalation e;
        e.host.battery.percentage = 3;
        // At 3 % the battery is below the terminate level of 5, which turns the action from
        // forceSleep into terminateBlockersThenSleep.
        e.host.terminatePercent = 5;
        e.host.monitor.blockers = {blocker(412, QStringLiteral("backupd")), blocker(900, QStringLiteral("sync"))};
        e.host.terminator.answer = signalled;
        e.host.veto = veto;
        // Each veto read takes 0.3 s on the clock, which is enough to make the result too old to
        // terminate on.
        if (staleReads)
            e.host.onVetoRead = [&e] { e.clock.advance(0.3); };
        // This read is dated 60 s ahead, so the escalation's own reads remain older than it
        // however often they are repeated.
        if (newerReadRecorded)
            e.host.noteBlockerRead({{}, e.clock.continuousNow().advanced(60)});
        std::optional<SuspendingInstant> earlierTermination;
        // The earlier termination lies 60 s back at the check, still inside the terminate
        // cooldown. Its time is kept because a run that does not terminate has to leave it as it
        // was.
        if (terminateCooldown) {
            earlierTermination = e.now();
            e.controller.lastTerminateAt = earlierTermination;
            e.clock.advance(60);
        }
        e.check();

        QVERIFY(e.lines().contains(QStringLiteral("Emergency: battery=3% action=terminateBlockersThenSleep blockers=[backupd(412), sync(900)]")));
        QCOMPARE(e.host.vetoReads.load(), reads);
        QCOMPARE(e.lines().contains(kGoesOnUnsignalled), goesOnUnsignalled);
        QCOMPARE(e.host.terminator.calls.size(), terminates ? 1 : 0);
        // A termination starts the terminate cooldown even when nobody was signalled; only those
        // signalled are named to the user.
        QCOMPARE(e.controller.lastTerminateAt, terminates ? std::optional(e.now()) : earlierTermination);
        // Only pid 900 is in the terminator's answer, so the user is told about sync and not about
        // backupd. An empty answer gives no notice at all.
        QCOMPARE(e.host.terminatedNotices,
                 terminates && !signalled.isEmpty() ? QList<QStringList>{{QStringLiteral("sync")}} : QList<QStringList>{});
        // The sleep goes ahead in every case, naming every blocker of the read.
        QCOMPARE(e.host.sleeps.size(), 1);
        QCOMPARE(e.host.sleepNotices,
                 (QList<std::pair<qint64, QStringList>>{{3, {QStringLiteral("backupd"), QStringLiteral("sync")}}}));
        QVERIFY(!e.controller.escalationInFlight);
    }

    void stopsBeforeTheSleepWhenTheWorldChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("line");
        // How often the host is asked to evaluate the situation again. A sleep from the menu needs
        // none, while the other ways out ask once.
        QTest::addColumn<int>("reevaluations");
        QTest::addColumn<QStringList>("alarms");
        QTest::newRow("flag still set") << QStringLiteral("vetoed")
                                        << QStringLiteral("Emergency escalation skipped at 4% — the sleep-disable flag is still set, so the machine would stay awake")
                                        << 1 << QStringList{QStringLiteral("the sleep-disable flag could not be cleared")};
        QTest::newRow("sleep from the menu") << QStringLiteral("menu sleep")
                                             << QStringLiteral("Emergency escalation dropped — a sleep from the menu is under way")
                                             << 0 << QStringList{};
        QTest::newRow("charger plugged in") << QStringLiteral("charger") << kConditionsChanged << 1 << QStringList{};
        QTest::newRow("emergency switched off") << QStringLiteral("off") << kConditionsChanged << 1 << QStringList{};
    }

    void stopsBeforeTheSleepWhenTheWorldChanged()
    {
        QFETCH(QString, change);
        QFETCH(QString, line);
        QFETCH(int, reevaluations);
        QFETCH(QStringList, alarms);
        Escalation e;
        // The change happens during the veto read, after the check has begun and before the sleep
        // is sent. The escalation therefore has to look at the flag, the menu sleep, the charger
        // and the switch again once the read is in.
        e.host.onVetoRead = [&] {
            if (change == QLatin1StringView("vetoed"))
                e.host.veto = SleepVetoState::vetoed;
            else if (change == QLatin1StringView("menu sleep"))
                e.controller.sleepClickInFlight = true;
            else if (change == QLatin1StringView("charger"))
                e.host.battery.isOnACPower = true;
            else
                e.host.enabled = false;
        };
        e.check();

        // The line about the action is logged before the read, so the reason for stopping comes
        // last.
        QCOMPARE(e.lines().last(), line);
        QCOMPARE(e.host.reevaluations, reevaluations);
        // Only the flag that could not be cleared raises the alarm: there a sleep is still needed
        // and cannot land. In the other rows it is under way or no longer wanted.
        QCOMPARE(e.host.alarmReasons, alarms);
        QVERIFY(e.host.sleeps.isEmpty());
        QVERIFY(e.host.terminator.calls.isEmpty());
        QVERIFY(!e.controller.escalationInFlight);
    }

    void aFailedSleepSetsNoCooldownSoTheNextCheckTriesAgain()
    {
        Escalation e;
        e.host.sleepSucceeds = false;
        e.check();

        QVERIFY(e.log.contains(QStringLiteral("Emergency sleep failed at 4% — no cooldown set, watchdog will retry the sleep"),
                               LogLevel::error));
        QCOMPARE(e.host.alarmReasons, QStringList{QStringLiteral("the sleep request came back unsuccessful")});
        // A cooldown set here would hold back the next try while the battery runs down.
        QCOMPARE(e.controller.lastActionAt, std::nullopt);
        QVERIFY(!e.controller.escalationInFlight);
        QVERIFY(e.host.sleepNotices.isEmpty());

        e.clock.advance(60);
        e.host.sleepSucceeds = true;
        e.check();
        // The host records failed attempts too: one that failed and one that succeeded.
        QCOMPARE(e.host.sleeps.size(), 2);
        QCOMPARE(e.controller.lastActionAt, e.now());
        QVERIFY(e.lines().contains(QStringLiteral("Emergency alarm OFF — the machine is going to sleep")));
        // The first attempt raised the alarm, and the successful second one has to stop it.
        QCOMPARE(e.audio.stops, 1);

        // The success starts the cooldown: the blockers are read, but nothing is sent until it is over.
        e.clock.advance(179);
        e.check();
        // Three checks so far have each read the blockers, but the third falls 179 s after the
        // success and sends nothing.
        QCOMPARE(e.host.blockerRefreshes, 3);
        QCOMPARE(e.host.sleeps.size(), 2);
        // Now exactly 180 s have passed since the success, and the cooldown counts as over at that
        // moment.
        e.clock.advance(1);
        e.check();
        QCOMPARE(e.host.sleeps.size(), 3);
    }

    void escalatesOnlyBelowTheLevelAndOneAtATime()
    {
        Escalation e;
        // The level is 5 and the battery has to be below it, so at exactly 5 % not even the
        // blockers are read.
        e.host.battery.percentage = 5;
        e.check();
        QCOMPARE(e.host.blockerRefreshes, 0);
        QVERIFY(e.lines().isEmpty());

        e.host.battery.percentage = 4;
        // The host keeps the answer to the sleep back until heldSleep() is called, which leaves
        // the escalation in flight.
        e.host.holdSleep = true;
        e.check();
        QCOMPARE(e.host.blockerRefreshes, 1);
        QVERIFY(e.controller.escalationInFlight);
        // Every power-source update checks again; the log says it once per escalation.
        for (int reading = 0; reading < 11; ++reading)
            e.check();
        QCOMPARE(e.log.count(kAlreadyRunning), 1);
        QCOMPARE(e.host.blockerRefreshes, 1);

        // Delivers the answer that was held back, which ends the escalation.
        e.host.heldSleep();
        QVERIFY(!e.controller.escalationInFlight);
        // A sleep the state object sends on its own counts as one under way.
        e.host.sleepUnderWay = true;
        e.check();
        // The earlier escalation is over, so the line may be logged once more.
        QCOMPARE(e.log.count(kAlreadyRunning), 2);
        QCOMPARE(e.host.blockerRefreshes, 1);

        // Without blockers the read ends the escalation, silently.
        e.host.sleepUnderWay = false;
        // Reset so that a cooldown from the held sleep cannot be what ends the next check; the
        // empty table has to do it.
        e.controller.lastActionAt.reset();
        e.host.monitor.blockers.clear();
        e.log.clear();
        e.check();
        QCOMPARE(e.host.blockerRefreshes, 2);
        QVERIFY(e.lines().isEmpty());
        QVERIFY(!e.controller.escalationInFlight);
    }

    void aHostGoneMidwayEndsTheEscalationQuietly()
    {
        test::LogCapture log;
        ManualClock clock;
        VirtualScheduler scheduler{clock};
        FakeEscalationHost::Audio audio;
        EmergencyPowerController controller{audio, scheduler};
        // Built by hand and not with Escalation, because the host has to be destroyed between two
        // steps while the services and the controller live on.
        auto held = std::make_shared<EmergencyWorkRunner::Held>();
        controller.work = EmergencyWorkRunner::deferred(held);
        // The services outlive the state object, as in the program.
        FakeEscalationHost::Monitor monitor;
        monitor.blockers = {blocker(412, QStringLiteral("backupd"))};
        FakeEscalationHost::SleepService sleepService;
        FakeEscalationHost::Terminator terminator;
        auto host = std::make_unique<FakeEscalationHost>(controller, clock);
        host->attachEmergencyPower(monitor, sleepService, terminator);

        controller.checkEscalation(clock.suspendingNow());
        QVERIFY(held->step()); // the obstacle read is in; the veto and table read is queued
        QCOMPARE(monitor.reads.load(), 1);
        // The second read is still queued when the host goes away. Its result then has no host to
        // go to.
        host.reset();
        QCOMPARE(controller.host(), nullptr);
        QVERIFY(held->step());

        QVERIFY(!controller.escalationInFlight);
        // The queued read still runs and uses the monitor, which is why the services must outlive
        // the host. What is dropped is everything after it, including the flag that marks the
        // escalation as running.
        QCOMPARE(monitor.reads.load(), 2);
        QVERIFY(terminator.calls.isEmpty());
    }

    void restartsOnlyTheCooldownsThatAreSet()
    {
        Escalation e;
        const SuspendingInstant woke = e.now().advanced(500);
        // With no cooldown set the call returns false and sets neither of them; a wake must not
        // start a cooldown by itself.
        QVERIFY(!e.controller.restartCooldowns(woke));
        QCOMPARE(e.controller.lastActionAt, std::nullopt);
        QCOMPARE(e.controller.lastTerminateAt, std::nullopt);

        e.controller.lastTerminateAt = e.now();
        QVERIFY(e.controller.restartCooldowns(woke));
        QCOMPARE(e.controller.lastTerminateAt, woke);
        QCOMPARE(e.controller.lastActionAt, std::nullopt);

        e.controller.lastActionAt = e.now();
        // Both cooldowns are set now and both move to the same moment, although they started 500 s
        // apart.
        QVERIFY(e.controller.restartCooldowns(woke.advanced(1)));
        QCOMPARE(e.controller.lastActionAt, woke.advanced(1));
        QCOMPARE(e.controller.lastTerminateAt, woke.advanced(1));
    }

    void theWatchdogTicksUntilTheEpisodeEnds()
    {
        Escalation e;
        int firstTicks = 0;
        int secondTicks = 0;
        QVERIFY(e.controller.armWatchdog([&] { ++firstTicks; }));
        // Arming twice keeps the first callback and returns false; the second callback is dropped,
        // not queued.
        QVERIFY(!e.controller.armWatchdog([&] { ++secondTicks; }));
        // Two ticks in 120 s means one a minute. The tolerance is added because a tick may come
        // that much late.
        e.scheduler.advance(120 + EmergencyPowerController::kWatchdogTolerance);
        QCOMPARE(firstTicks, 2);
        QCOMPARE(secondTicks, 0);

        // On battery the cooldowns outlive the episode; the silencing does not.
        e.controller.lastActionAt = e.now();
        e.controller.lastTerminateAt = e.now();
        e.controller.isAlarmSilenced = true;
        // The argument says whether the machine is on external power; false stands for battery.
        e.controller.endEpisode(false);
        QVERIFY(!e.controller.isWatchdogArmed());
        QVERIFY(!e.controller.isAlarmSilenced);
        QCOMPARE(e.controller.lastActionAt, e.now());
        QCOMPARE(e.controller.lastTerminateAt, e.now());
        // Five minutes without another tick show that the watchdog has stopped, not merely been
        // marked as disarmed.
        e.scheduler.advance(300);
        QCOMPARE(firstTicks, 2);

        // After the end of an episode the watchdog can be armed again, this time with the second
        // callback.
        QVERIFY(e.controller.armWatchdog([&] { ++secondTicks; }));
        // On external power the end of the episode clears both cooldowns, so a later episode
        // starts without them.
        e.controller.endEpisode(true);
        QCOMPARE(e.controller.lastActionAt, std::nullopt);
        QCOMPARE(e.controller.lastTerminateAt, std::nullopt);
        e.scheduler.advance(300);
        QCOMPARE(secondTicks, 0);
    }
};

QUELVAR_TEST(EmergencyPowerControllerTest);
#include "EmergencyPowerControllerTest.moc"
