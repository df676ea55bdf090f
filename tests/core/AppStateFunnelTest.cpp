/*
 * Checks the one decision that everything passes through: reevaluateState() weighs session,
 * triggers, battery, heat and pause, and from that takes or releases the sleep assertion, starts
 * the heartbeat, writes the saved records and tells the user. Tests set the inputs in the fixture,
 * then run a pass directly or through a handler, and compare the simulated system, the log and the
 * records. Time is simulated, so advance() is what makes heartbeats fire, and settle() comes
 * before notifications are compared.
 */
#include "core/AppState.h"
#include "core/EmergencyPowerController.h"
#include "core/MirtelIntents.h"
#include "core/SleepPreventionService.h"
#include "core/TimerManager.h"
#include "foundation/LocalizedText.h"
#include "services/GuardianService.h"
#include "services/SessionPersistence.h"
#include "support/AppStateFixture.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// Reads the saved record and not the state object, so the tests see what a later launch would
// find. Empty when no session was suspended.
std::optional<SessionPersistence::SavedSession> suspendedRecord(AppStateFixture& f)
{
    return f.persistence->load(QString(SessionPersistence::suspendedTimestampKey), QString(SessionPersistence::suspendedDurationKey),
                               QString(SessionPersistence::suspendedReasonsKey), QString(SessionPersistence::suspendedProfileKey));
}

// The same for the running session; a stop has to remove this record, or the session would come
// back at the next launch.
std::optional<SessionPersistence::SavedSession> activeRecord(AppStateFixture& f)
{
    return f.persistence->load(QString(SessionPersistence::activeTimestampKey), QString(SessionPersistence::activeDurationKey),
                               QString(SessionPersistence::activeReasonsKey), QString(SessionPersistence::activeProfileKey));
}

// Puts the ACTIVE lines before the INACTIVE ones, whatever their order in time, so it is fit for
// counting changes but not for checking their sequence.
QStringList changeLines(const LogCapture& log)
{
    return log.startingWith(QStringLiteral("AppState: ACTIVE")) + log.startingWith(QStringLiteral("AppState: INACTIVE"));
}

} // namespace

class AppStateFunnelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The flag that keeps a closed laptop awake is wanted only while something keeps it awake and
    // the lid setting or the trusted network asks for it; it is sent only to an installed service
    // that no menu sleep is using.
    void sleepDisableWantRule_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("trustedNetwork");
        QTest::addColumn<bool>("lidSetting");
        QTest::addColumn<bool>("prefer");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("clickInFlight");
        QTest::addColumn<bool>("wanted");
        // Zero calls with wanted true is intended: the wish is worked out apart from whether it
        // can be sent.
        QTest::addColumn<int>("calls");
        // Even with nothing to keep awake one call is expected: it carries false and takes the
        // flag back.
        QTest::newRow("nothing active") << false << false << true << true << true << false << false << 1;
        QTest::newRow("manual, lid setting") << true << false << true << false << true << false << true << 1;
        // The preference counts for the trusted network only; switched on here, it does not help a
        // manual session.
        QTest::newRow("manual, no lid setting") << true << false << false << true << true << false << false << 1;
        QTest::newRow("trusted, preferred") << false << true << false << true << true << false << true << 1;
        QTest::newRow("trusted, not preferred") << false << true << false << false << true << false << false << 1;
        QTest::newRow("not installed") << true << false << true << false << false << false << true << 0;
        QTest::newRow("menu sleep clearing it") << true << false << true << false << true << true << true << 0;
    }
    void sleepDisableWantRule()
    {
        QFETCH(bool, manual);
        QFETCH(bool, trustedNetwork);
        QFETCH(bool, lidSetting);
        QFETCH(bool, prefer);
        QFETCH(bool, installed);
        QFETCH(bool, clickInFlight);
        QFETCH(bool, wanted);
        QFETCH(int, calls);
        AppStateFixture f;
        f.build();
        f->setKeepAwakeWithLidClosed(lidSetting);
        f->setPreferDavivUzadaduClamshellDefeat(prefer);
        // The network becomes a reason only with all three in place: it is on the list, activation
        // is enabled, and the machine is connected to it.
        if (trustedNetwork) {
            f->setTrustedNetworks({TrustedNetwork{QUuid::createUuid(), QStringLiteral("Home"), Date(0)}});
            f->setTrustedNetworkActivationEnabled(true);
            f.setWiFi(true, QStringLiteral("Home"));
        }
        if (manual)
            f.startManualSession(Duration::indefinite());
        // Set after the session has started, and the recorded calls are cleared after that, so
        // what is counted comes from the one pass below.
        f.davivUzadadu->installed = installed;
        f->emergencyPower().sleepClickInFlight = clickInFlight;
        f.davivUzadadu->disableSleepCalls.clear();
        f->reevaluateState();
        QCOMPARE(f->wantsClamshellDefeat(), wanted);
        QCOMPARE(f.davivUzadadu->disableSleepCalls.size(), calls);
        // The second value is false for an ordinary pass; the heartbeat's repeated request carries
        // true, which is how other tests tell the two apart.
        if (calls)
            QCOMPARE(f.davivUzadadu->disableSleepCalls.first(), (FakeDavivUzadaduService::DisableSleepCall{wanted, false}));
    }

    // A pass that ends in a stop leaves a run-out pause for a later pass to clear.
    void expiredPauseIsClearedOnlyByAPassWithoutAStop()
    {
        AppStateFixture f;
        f.build();
        // One second in the past, so the pause has run out before the first pass. The stored copy
        // is written separately, and only its presence is checked.
        f.setPause(f.sim.clock.now() - 1);
        f.defaults.setDouble(QStringLiteral("automationPausedUntil"), 1);
        // At 5 % the pass ends in the battery stop, so the pause has to survive both in memory and
        // in the defaults.
        f.setBattery(5, false);
        f->reevaluateState();
        QVERIFY(f->automationPausedUntil());
        QVERIFY(f.defaults.contains(QStringLiteral("automationPausedUntil")));
        f.setBattery(50, true);
        f->reevaluateState();
        QVERIFY(!f->automationPausedUntil());
        QVERIFY(!f.defaults.contains(QStringLiteral("automationPausedUntil")));
    }

    // While a sleep request is being sent, an assertion of our own would stand against it. The
    // pass therefore releases it but leaves the session alone, so that it can be taken up again.
    void sleepBeingSentHoldsNothing()
    {
        AppStateFixture f;
        f.build();
        f.startManualSession(Duration::indefinite());
        QVERIFY(f->isActive());
        f->emergencyPower().sleepSendInFlight = true;
        f->reevaluateState();
        QVERIFY(!f->isActive());
        QVERIFY(f.sim.powerAssertions.liveAssertions().isEmpty());
        // The user's session is still there for when the sleep does not happen.
        QVERIFY(f->hasUserControlledSession());
    }

    // A timed session is carried by the countdown and an indefinite one by the manual flag. Going
    // from one to the other has to stop the countdown, or it would end a session that is meant to
    // have no end.
    void sessionTimerForIndefiniteAndTimedDurations()
    {
        AppStateFixture f;
        f.build();
        f->configureSessionTimer(Duration::oneHour());
        QVERIFY(f.timerManager->isRunning());
        QVERIFY(!f->isManuallyActivated());
        f->configureSessionTimer(Duration::indefinite());
        QVERIFY(!f.timerManager->isRunning());
        QVERIFY(f->isManuallyActivated());
    }

    void applicationLogsEachChangeOnceAndKeepsTheSessionHonest()
    {
        AppStateFixture f;
        f.build();
        LogCapture log;
        f.startManualSession(Duration::oneHour());
        // The fixture's machine has no battery.
        QCOMPARE(changeLines(log), QStringList{QStringLiteral("AppState: ACTIVE reasons=[timer] type=noIdleSleep no battery")});
        QCOMPARE(log.count(QStringLiteral("Heartbeat watchdog started (every 30s)")), 1);
        const auto firstRecord = activeRecord(f);
        QVERIFY(firstRecord);
        QCOMPARE(firstRecord->reasons, QList<ActivationReason>{ActivationReason::timer});
        QCOMPARE(firstRecord->duration, Duration::custom(3600));

        // The system dropped the assertion: the next pass takes a new one without a second line.
        f.sim.powerAssertions.forget(f.sim.powerAssertions.liveAssertions().first().id);
        // Ten seconds are less than a heartbeat, so it is the pass below that notices the loss and
        // not the watchdog.
        f.advance(10);
        f->reevaluateState();
        QCOMPARE(f.sim.powerAssertions.liveAssertions().size(), 1);
        QCOMPARE(changeLines(log).size(), 1);
        QCOMPARE(log.count(QStringLiteral("Heartbeat watchdog started (every 30s)")), 1);
        // The record still names the same end, and is not written again for it.
        QCOMPARE(activeRecord(f), firstRecord);
    }

    // Without the display service a no-display-sleep session lacks only its display part: every
    // pass and heartbeat keeps the one lock that keeps the machine awake and asks for the display
    // part alone, which the service's return brings at once, not at the next heartbeat.
    void aSessionWithoutTheDisplayServiceKeepsItsLockAndGetsTheDisplayAtOnce()
    {
        AppStateFixture f;
        f.build();
        f->setPreventDisplaySleep(true);
        // Must come before the session starts, so that the assertion is taken without its display
        // part from the beginning.
        f.sim.powerAssertions.setDisplayServiceAvailable(false);
        f.startManualSession(Duration::indefinite());
        QCOMPARE(f->currentAssertionType(), std::optional(AssertionType::noDisplaySleep));
        f.advance(95);
        f->reevaluateState();
        QVERIFY(f->isActive());
        QCOMPARE(f.sim.powerAssertions.calls(SimPowerAssertions::Call::create).size(), 1);
        QVERIFY(f.sim.powerAssertions.calls(SimPowerAssertions::Call::release).isEmpty());
        // Heartbeats at 30, 60 and 90 seconds and the pass after them make four attempts. Each
        // asks for the display part only, which is why create stays at one and release at none.
        QCOMPARE(f.sim.powerAssertions.calls(SimPowerAssertions::Call::retakeDisplay).size(), 4);
        // False although the machine is kept awake: the check covers the display part as well, and
        // that is still missing.
        QVERIFY(!f.sleepPrevention->isAssertionStillHeld());

        // The clock does not move between this and the next check, so the display part has to come
        // from the service's return itself.
        f.sim.powerAssertions.setDisplayServiceAvailable(true);
        QVERIFY(f.sleepPrevention->isAssertionStillHeld());
        QCOMPARE(f.sim.powerAssertions.calls(SimPowerAssertions::Call::create).size(), 1);
        f.settle();
        QVERIFY(f.notificationIDs().isEmpty());
    }

    // A screen saver that cannot be held off leaves the machine kept awake: the user hears that,
    // and why, once a session, not at every heartbeat; a screen saver that appears is held off
    // at once, and the next session tells again.
    void aScreenSaverThatCannotBeHeldOffIsToldOnceASession_data()
    {
        QTest::addColumn<bool>("noService");
        QTest::addColumn<QString>("body");
        QTest::newRow("no screen-saver service") << true << L(QStringLiteral("notification.screen_saver_unavailable"));
        // The refusal names the error code in its text, so the code given to failNext() below has
        // to be the same.
        QTest::newRow("refused") << false << L(QStringLiteral("notification.screen_saver_refused"), -536870207);
    }
    void aScreenSaverThatCannotBeHeldOffIsToldOnceASession()
    {
        QFETCH(bool, noService);
        QFETCH(QString, body);
        AppStateFixture f;
        f.build();
        f->setPreventScreenSaver(true);
        // The two rows fail differently: a missing service stays missing for the whole run, while
        // the refusal hits a single call and the next one succeeds.
        if (noService)
            f.sim.powerAssertions.setDisplayServiceAvailable(false);
        else
            f.sim.powerAssertions.failNext(SimPowerAssertions::Call::declareUserActivity, -536870207);
        LogCapture log;
        f.startManualSession(Duration::indefinite());
        // Twelve minutes hold 24 heartbeats, each a chance to repeat the notice or the log line;
        // one of each is allowed.
        f.advance(12 * 60);
        f.settle();
        QVERIFY(f->isActive());
        QCOMPARE(f.notificationIDs(), QStringList{QStringLiteral("screen-saver-failure")});
        QCOMPARE(f.sim.notifications.requests().constFirst().body, body);
        QCOMPARE(log.startingWith(QStringLiteral("Screensaver prevention failed")).size(), 1);
        QCOMPARE(log.startingWith(QStringLiteral("IOPMAssertionDeclareUserActivity failed")).size(), 1);
        // Refused once, it holds from the next pass on.
        QCOMPARE(f.sleepPrevention->isScreenSaverPreventionActive(), !noService);
        // What follows needs an outage that ends and comes back, so the refused row is done here.
        if (!noService)
            return;

        f.sim.powerAssertions.setDisplayServiceAvailable(true);
        QVERIFY(f.sleepPrevention->isScreenSaverPreventionActive());
        // Ending the session resets what has been told; the outage in the next session then brings
        // the second notice.
        f->deactivateAll();
        f.sim.powerAssertions.setDisplayServiceAvailable(false);
        f.startManualSession(Duration::indefinite());
        f.settle();
        QCOMPARE(f.notificationIDs().count(QStringLiteral("screen-saver-failure")), 2);
    }

    // A refused assertion must not leave a half-started session: reasons, type, saved record and
    // guardian all have to look as if nothing had begun, and the user is told why the machine may
    // sleep.
    void assertionFailureLeavesEverythingOff()
    {
        AppStateFixture f;
        f.build();
        LogCapture log;
        f.sim.powerAssertions.failNext(SimPowerAssertions::Call::create, -536870199);
        f.startManualSession(Duration::indefinite());
        QCOMPARE(log.startingWith(QStringLiteral("Sleep prevention start failed: ")).size(), 1);
        QVERIFY(!f->isActive());
        QVERIFY(f->activeReasons().isEmpty());
        QCOMPARE(f->currentAssertionType(), std::nullopt);
        QVERIFY(!activeRecord(f));
        QVERIFY(!f.guardian->isWatching());
        f.settle();
        QCOMPARE(f.notificationIDs(), QStringList{QStringLiteral("assertion-failure")});
    }

    // A session whose assertion cannot be taken again leaves its heartbeat to stop itself.
    void heartbeatOfALostSessionStopsAtItsNextTick()
    {
        AppStateFixture f;
        f.build();
        f.startManualSession(Duration::indefinite());
        QVERIFY(f->isHeartbeatRunning());
        // The assertion is lost and the attempt to replace it fails, so this pass turns the
        // session off without anyone having ended it.
        f.sim.powerAssertions.forget(f.sim.powerAssertions.liveAssertions().first().id);
        f.sim.powerAssertions.failNext(SimPowerAssertions::Call::create, -536870199);
        f->reevaluateState();
        QVERIFY(!f->isActive());
        // Still scheduled at this point. The next tick finds no active session and stops the
        // timer, without a pip, since there is nothing left to report as alive.
        QVERIFY(f->isHeartbeatRunning());
        LogCapture log;
        f.advance(30);
        QVERIFY(!f->isHeartbeatRunning());
        QVERIFY(log.contains(QStringLiteral("Heartbeat watchdog stopped")));
        QVERIFY(f.audio->pipVolumes.isEmpty());
    }

    // Whether a closed laptop goes to sleep when its session ends hangs on the user having left it.
    void sessionEndSleepNeedsTheUserAway_data()
    {
        QTest::addColumn<double>("idle"); // NaN: no idle reading
        QTest::addColumn<QString>("line");
        // The limit is 30 seconds and is compared before rounding: 29.9 is still recent input,
        // though the line shows it cut down to 29.
        QTest::newRow("just typed") << 29.9
                                    << "Auto-sleep (session ended): sleep=false lidCached=true lidLive=true clamshellCausesSleep=true "
                                       "secondsSinceInput=29 reason=recent user input";
        QTest::newRow("away") << 30.0
                              << "Auto-sleep (session ended): sleep=true lidCached=true lidLive=true clamshellCausesSleep=true "
                                 "secondsSinceInput=30 reason=lid closed, user away";
        // Without a reading the user is taken to be away, so the closed laptop is sent to sleep
        // instead of being left running.
        QTest::newRow("no reading") << qQNaN()
                                    << "Auto-sleep (session ended): sleep=true lidCached=true lidLive=true clamshellCausesSleep=true "
                                       "secondsSinceInput=n/a reason=lid closed, user away";
    }
    void sessionEndSleepNeedsTheUserAway()
    {
        QFETCH(double, idle);
        QFETCH(QString, line);
        AppStateFixture f;
        f.build();
        // The providers have to be in place before the session ends, because the decision and its
        // log line are made within deactivateAll().
        f->setClamshellCausesSleepProvider([] { return true; });
        f->setLiveLidClosedProvider([] { return std::optional<bool>(true); });
        // For the NaN row no provider is installed at all, which is what the line then shows as
        // n/a.
        if (!qIsNaN(idle))
            f->setSecondsSinceLastUserInputProvider([idle] { return idle; });
        f.setLidClosed(true);
        f.startManualSession(Duration::indefinite());
        LogCapture log;
        f->deactivateAll();
        QCOMPARE(log.startingWith(QStringLiteral("Auto-sleep")), QStringList{line});
    }

    void hardLimitSuspendsTheSessionOnce()
    {
        AppStateFixture f;
        f.build();
        f.setBattery(50, false);
        f.startManualSession(Duration::indefinite());
        LogCapture log;
        // The limit is strict: 9 is below 10 and stops. The session moves from the running state
        // into the suspended record, together with its settings.
        f.setBattery(9, false);
        f->reevaluateState();
        QVERIFY(log.contains(QStringLiteral("AppState: STOP — battery hard limit (9% < 10%, wasActive=true)")));
        QVERIFY(!f->isActive());
        QVERIFY(!f->hasUserControlledSession());
        QCOMPARE(suspendedRecord(f)->reasons, QList<ActivationReason>{ActivationReason::manual});
        QVERIFY(suspendedRecord(f)->settings);
        QVERIFY(!activeRecord(f));

        // Deciding again finds nothing running: no second line, no second notice.
        f->reevaluateState();
        QCOMPARE(log.startingWith(QStringLiteral("AppState: STOP")).size(), 1);
        f.settle();
        QCOMPARE(f.notificationIDs(), QStringList{QStringLiteral("battery-hard-limit")});
        // The earlier user session's record survives the stop that found nothing running.
        QCOMPARE(suspendedRecord(f)->reasons, QList<ActivationReason>{ActivationReason::manual});
    }

    // One suspension, one notice, one line: the reading that crosses the floor suspends the session
    // and tells the user; what follows (another handler's decision, the heartbeat, the next
    // reading) finds nothing running and says nothing again.
    void aStopIsAnnouncedOnceWhateverDecidesAfterIt()
    {
        AppStateFixture f;
        f.build();
        // With the adjustable limit off, only the hard limit can cause the stop, so the notice and
        // the log line have to name that one.
        f->setBatteryLimitEnabled(false);
        f.receiveBattery(50, false);
        // An external display stays connected as an automatic reason, so there is still something
        // that wants the machine awake when the later events are decided.
        f.setTriggers(true, false);
        f->setAutoActivateOnExternalDisplay(true);
        f.startManualSession(Duration::custom(3600));
        LogCapture log;
        f.receiveBattery(9, false);
        // From here on, each event leads to a new decision with the battery still at 9 %: network,
        // lid, the same reading again, and the time of one heartbeat.
        f->handleWiFiStateChanged(WiFiNetworkState{});
        f->handleLidStateChanged(true);
        f.receiveBattery(9, false);
        f.advance(30);
        f.settle();
        QCOMPARE(f.notificationIDs(), QStringList{QStringLiteral("battery-hard-limit")});
        QCOMPARE(log.startingWith(QStringLiteral("AppState: STOP — battery hard limit (9% < 10%, wasActive=true)")).size(), 1);
        // Counts stops of any kind, so a second one under another reason would show up too.
        QCOMPARE(log.startingWith(QStringLiteral("AppState: STOP")).size(), 1);
    }

    void softLimitKeepsTheTimeLeftAndThermalStopsQuietly()
    {
        AppStateFixture f;
        f.build();
        f.setBattery(50, false);
        f.startManualSession(Duration::custom(2000));
        // 2000 seconds less 766 leave 1234, and that remainder is what the suspended record has to
        // hold, not the original length.
        f.advance(766);
        f.setBattery(19, false);
        LogCapture log;
        f->reevaluateState();
        QVERIFY(log.contains(QStringLiteral("AppState: STOP — battery soft limit (19% < 20%, wasActive=true)")));
        QCOMPARE(suspendedRecord(f)->duration, Duration::custom(1234));
        f.settle();
        QCOMPARE(f.notificationIDs(), QStringList{QStringLiteral("battery-soft-limit")});

        AppStateFixture g;
        g.build();
        g.startManualSession(Duration::indefinite());
        // Heat suspends the session as the battery does, with a record to resume from, but sends
        // no notification.
        g.setThermalState(ThermalState::critical);
        g->reevaluateState();
        QVERIFY(!g->isActive());
        QVERIFY(suspendedRecord(g));
        g.settle();
        QVERIFY(g.notificationIDs().isEmpty());
    }

    // A session restored below the limit is stopped before it ever ran: its active record must go,
    // or the next launch brings it back a second time.
    void aSessionStoppedBeforeItRanLeavesNoActiveRecord()
    {
        AppStateFixture f;
        f.build();
        f.setBattery(15, false);
        // Written by hand to play the record an earlier run left behind. Its timestamp is the
        // current simulated time, so it is not stale.
        SessionPersistence::SavedSession record;
        record.timestamp = f.sim.clock.now();
        record.reasons = {ActivationReason::manual};
        f.persistence->save(record, QString(SessionPersistence::activeTimestampKey), QString(SessionPersistence::activeDurationKey),
                            QString(SessionPersistence::activeReasonsKey), QString(SessionPersistence::activeProfileKey));
        // The start is refused at once, as 15 % is under the soft limit of 20. The session goes to
        // the suspended record, and the active one must not stay beside it.
        f.startManualSession(Duration::indefinite());
        QVERIFY(!f->isActive());
        QVERIFY(suspendedRecord(f));
        QVERIFY(!activeRecord(f));
    }

    // Only automatic reasons running into the limit later must not overwrite the user's session.
    void anAutomaticStopKeepsTheUsersSuspendedSession()
    {
        AppStateFixture f;
        f.build();
        f.setBattery(50, false);
        f.startManualSession(Duration::oneHour());
        f.setBattery(15, false);
        f->reevaluateState();
        QCOMPARE(suspendedRecord(f)->reasons, QList<ActivationReason>{ActivationReason::timer});

        // Only now does the display become a reason, after the user's session has been suspended,
        // so the second run is purely automatic.
        f->setAutoActivateOnExternalDisplay(true);
        f.setTriggers(true, false);
        f.setBattery(50, false);
        f->reevaluateState();
        QVERIFY(f->isActive());
        // The second stop has no user session to save. Writing its reason would replace the timer
        // session, which the user expects to get back.
        f.setBattery(15, false);
        f->reevaluateState();
        QVERIFY(!f->isActive());
        QCOMPARE(suspendedRecord(f)->reasons, QList<ActivationReason>{ActivationReason::timer});
    }

    void predictiveWarningOncePerSession()
    {
        AppStateFixture f;
        f.build();
        qint64 minutes = 16;
        // Captured by reference so the test can change the estimate between passes. Only the soft
        // limit of 20 gets one; any other limit is answered with nothing.
        f.setMinutesUntilThreshold([&minutes](qint64 limit) {
            return limit == 20 ? std::optional<qint64>(minutes) : std::nullopt;
        });
        f.setBattery(60, false);
        f.startManualSession(Duration::indefinite());
        // At 16 minutes the pass stays quiet, at 15 the next one warns, and the third finds the
        // session already warned. The charge of 60 % plays no part; the estimate decides.
        f->reevaluateState();
        minutes = 15;
        f->reevaluateState();
        f->reevaluateState();
        f.settle();
        QCOMPARE(f.notificationIDs(), QStringList{QStringLiteral("battery-predictive")});
    }

    // The estimate is kept; less than a minute is said as such, never as "0 min".
    void predictiveWarningSaysMinutesLeft_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("body");
        // The first number is the limit being approached, the second the minutes left. Zero uses a
        // text of its own that has no place for minutes.
        QTest::newRow("minutes") << qint64(7) << L(QStringLiteral("notification.predictive_warning"), 20, 7);
        QTest::newRow("one minute") << qint64(1) << L(QStringLiteral("notification.predictive_warning"), 20, 1);
        QTest::newRow("less than a minute") << qint64(0) << L(QStringLiteral("notification.predictive_warning_soon"), 20);
    }
    void predictiveWarningSaysMinutesLeft()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, body);
        AppStateFixture f;
        f.build();
        f.setMinutesUntilThreshold([minutes](qint64) { return std::optional<qint64>(minutes); });
        // Just above the soft limit of 20, so the session keeps running and the warning is not
        // overtaken by a stop.
        f.setBattery(21, false);
        f.startManualSession(Duration::indefinite());
        // The next reading of the running session is what warns.
        f->reevaluateState();
        f.settle();
        const QList<NotificationRequest> requests = f.sim.notifications.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().body, body);
    }

    void heartbeatPipsThinOutWhileTheLidStaysClosed()
    {
        AppStateFixture f;
        f.build();
        f.setLidClosed(true);
        f.startManualSession(Duration::indefinite());
        // The session has already started its heartbeat. Calling this again must not schedule a
        // second one, which the count of two pending timers confirms.
        f->startHeartbeat();
        QCOMPARE(f.sim.scheduler.pendingCount(), 2); // the heartbeat and the guardian
        QList<int> pipTicks;
        // Sixty ticks of 30 seconds cover half an hour, long enough to show that nothing follows
        // the last pip.
        for (int tick = 0; tick < 60; ++tick) {
            const qsizetype before = f.audio->pipVolumes.size();
            f.advance(30);
            if (f.audio->pipVolumes.size() > before)
                pipTicks.append(tick);
        }
        // Ticks count from 0, so the first five beats pip, then those at index 10, 20 and 30,
        // which is 15.5 minutes in; after that it stays silent.
        QCOMPARE(pipTicks, (QList<int>{0, 1, 2, 3, 4, 10, 20, 30}));
        QCOMPARE(f.audio->pipVolumes.first(), 0.4f);

        // Opening the lid starts the sequence over.
        f.setLidClosed(false);
        // One beat passes with the lid open. The next beat after closing pips again, although the
        // old sequence had long gone quiet.
        f.advance(30);
        f.setLidClosed(true);
        const qsizetype before = f.audio->pipVolumes.size();
        f.advance(30);
        QCOMPARE(f.audio->pipVolumes.size(), before + 1);
    }

    void heartbeatStopsWithTheSessionAndPutsTheFlagBack()
    {
        AppStateFixture f;
        // Installed before the state object is built, so the flag can be sent from the session's
        // first pass on.
        f.davivUzadadu->installed = true;
        f.build();
        f->setKeepAwakeWithLidClosed(true);
        f.startManualSession(Duration::indefinite());
        QVERIFY(f->isHeartbeatRunning());
        // The system now reports the flag as not set although the session wants it; the heartbeat
        // compares the two and asks again.
        f.sim.rootPowerDomain.setProperty(QStringLiteral("SleepDisabled"), false);
        f.davivUzadadu->disableSleepCalls.clear();
        LogCapture log;
        f.advance(30);
        QVERIFY(log.contains(QStringLiteral("Heartbeat: SleepDisabled is no longer held — asking for it again")));
        QVERIFY(f.davivUzadadu->disableSleepCalls.contains({true, true}));

        f.davivUzadadu->disableSleepCalls.clear();
        // A missing property is not the same as false: with no answer from the system, the
        // heartbeat must not assume that the flag was lost.
        f.sim.rootPowerDomain.removeProperty(QStringLiteral("SleepDisabled"));
        f.advance(30);
        QVERIFY(!f.davivUzadadu->disableSleepCalls.contains({true, true}));

        f->deactivateAll();
        // Ending the session on purpose stops the heartbeat at once, with no further tick needed,
        // unlike a session whose assertion was lost.
        QVERIFY(!f->isHeartbeatRunning());
        QVERIFY(log.contains(QStringLiteral("Heartbeat watchdog stopped")));
    }

    // A flag the system refused is told once, in a notice and in the status while the session
    // runs, and the heartbeat does not ask for it again; the refusal goes with the session.
    void aRefusedFlagIsToldOnceAndNotAskedForByTheHeartbeat()
    {
        AppStateFixture f;
        f.davivUzadadu->installed = true;
        f.build();
        f->setKeepAwakeWithLidClosed(true);
        f.startManualSession(Duration::indefinite());
        // The system reports the flag as not held, the very state in which the heartbeat would ask
        // again. The refusal has to outweigh it.
        f.sim.rootPowerDomain.setProperty(QStringLiteral("SleepDisabled"), false);
        f.davivUzadadu->refuse(QStringLiteral("Access denied"));
        f.settle();
        QVERIFY(f->isClamshellDefeatRefused());
        QCOMPARE(GetMirtelStatusIntent::perform(&f.state()).dialogKey, QStringLiteral("intent.dialog.awake_lid_not_covered"));
        f.davivUzadadu->disableSleepCalls.clear();
        LogCapture log;
        // Three beats and a pass after them are the chances to ask or tell again; the recorded
        // calls and the log were cleared just before.
        for (int beat = 0; beat < 3; ++beat)
            f.advance(30);
        f->reevaluateState();
        f.settle();
        QVERIFY(!f.davivUzadadu->disableSleepCalls.contains({true, true}));
        QVERIFY(log.startingWith(QStringLiteral("Heartbeat: SleepDisabled is no longer held")).isEmpty());
        const QString notice = L(QStringLiteral("notification.lid_not_covered"));
        int notices = 0;
        // Counted by text, so that other notifications sent along the way do not disturb the
        // result.
        for (const NotificationRequest& request : f.sim.notifications.requests())
            notices += request.body == notice ? 1 : 0;
        QCOMPARE(notices, 1);

        f->deactivateAll();
        f.settle();
        // The refusal belongs to the session that met it, so the next one may ask for the flag
        // afresh.
        QVERIFY(!f->isClamshellDefeatRefused());
        QCOMPARE(GetMirtelStatusIntent::perform(&f.state()).dialogKey, QStringLiteral("intent.dialog.off"));
    }

    // A running session works on its own copy of the settings. Changes count as pending until
    // applied, and applying restarts the countdown only if the duration is a different one.
    void pendingChanges()
    {
        AppStateFixture f;
        f.build();
        QVERIFY(!f->hasPendingSessionChanges());
        f.startManualSession(Duration::oneHour());
        f.advance(600);
        f->setLidCloseSoundVolume(0.5f);
        QVERIFY(f->hasPendingSessionChanges());
        f->applyProfileChangesToActiveSession();
        QVERIFY(!f->hasPendingSessionChanges());
        QCOMPARE(f->activeSessionSettings()->lidCloseSoundVolume, 0.5f);
        // Same duration: the countdown runs on.
        QCOMPARE(f.timerManager->remainingSeconds(), 3000.0);

        // A running profile gets its edited duration from the start.
        AppStateFixture g;
        g.build();
        Profile profile = Profile::defaultProfiles().first();
        profile.overrides.duration = Duration::oneHour();
        g->setProfiles({profile});
        g.startProfileSession(profile);
        g.advance(600);
        profile.overrides.duration = Duration::twoHours();
        // Replaces the whole list with the edited profile. It is the same profile as the running
        // one, so the session notices the difference.
        g->setProfiles({profile});
        QVERIFY(g->hasPendingSessionChanges());
        g->applyProfileChangesToActiveSession();
        // The full two hours, not 7200 less the 600 seconds already run: a new duration counts
        // from the moment it is applied.
        QCOMPARE(g.timerManager->remainingSeconds(), 7200.0);

        // A deleted profile has nothing to apply.
        g->setProfiles({});
        QVERIFY(!g->hasPendingSessionChanges());
        g->applyProfileChangesToActiveSession();
        // Applying without a profile to take from leaves the session with the two hours it had,
        // instead of falling back to other settings.
        QCOMPARE(g->activeSessionSettings()->duration, Duration::twoHours());
    }
};

QUELVAR_TEST(AppStateFunnelTest);
#include "AppStateFunnelTest.moc"
