/*
 * Drives a user's sleep-now click through AppState on a SleepRig, one stage at a time, and checks
 * what each stage leaves behind. The click raises sleepClickInFlight and clears the sleep-disable
 * flag; a step of rig.work reads the flag back and, unless it is still set, tears the session down
 * and raises sleepSendInFlight; a step of rig.interactive sends the request and takes in the
 * outcome. Between the steps a test can change triggers or time, so the queues have to be stepped
 * in that order. Results are read from the power state, the fakes' call lists and the captured
 * log.
 */
#include "SleepRig.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

// The data tables hold these types through Qt's metatype system, so addColumn and QFETCH need them
// declared. The macro specialises a Qt template and has to stay at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(quelvar::AppState::SleepNowReadiness)

namespace {

using Readiness = AppState::SleepNowReadiness;

// The tests tell outcomes apart by these texts, so each has to match what AppState logs. After a
// mismatch the rows that expect a line fail, but the rows that expect its absence would still
// pass.
const QString kAbortLine = QStringLiteral("Sleep now aborted — an earlier sleep request is still out");
const QString kVetoLine =
    QStringLiteral("Sleep aborted — the sleep-disable flag is set or unreadable, so the machine would stay awake and report success");
const QString kRestoredLine = QStringLiteral("Sleep failed — restoring the veto and the session it tore down");
const QString kNotRestoredLine = QStringLiteral("Sleep failed — restoring the veto, but no untouched teardown to put back");

} // namespace

class AppStateSleepNowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each of the four sendPending rows raises a single blocker with the root flag clear, so the
    // table shows what each does alone, not which reason wins when two meet.
    void readiness_data()
    {
        QTest::addColumn<bool>("sending");
        QTest::addColumn<bool>("clicking");
        QTest::addColumn<bool>("requestOut");
        QTest::addColumn<bool>("consentQuestion");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<std::optional<bool>>("rootFlag");
        QTest::addColumn<Readiness>("readiness");
        QTest::newRow("idle") << false << false << false << false << false << std::optional(false) << Readiness::ready;
        QTest::newRow("sending") << true << false << false << false << true << std::optional(false) << Readiness::sendPending;
        QTest::newRow("clicking") << false << true << false << false << true << std::optional(false) << Readiness::sendPending;
        QTest::newRow("request out") << false << false << true << false << true << std::optional(false) << Readiness::sendPending;
        QTest::newRow("consent question up")
            << false << false << false << true << true << std::optional(false) << Readiness::sendPending;
        // The privileged service clears the flag before sending.
        QTest::newRow("flag set, service installed")
            << false << false << false << false << true << std::optional(true) << Readiness::ready;
        QTest::newRow("flag set, no service")
            << false << false << false << false << false << std::optional(true) << Readiness::sleepDisabled;
        // An unreadable flag does not block the click even with no service to clear it; a flag
        // known to be set does, as the row above shows.
        QTest::newRow("flag unreadable") << false << false << false << false << false << std::optional<bool>() << Readiness::ready;
    }
    void readiness()
    {
        QFETCH(bool, sending);
        QFETCH(bool, clicking);
        QFETCH(bool, requestOut);
        QFETCH(bool, consentQuestion);
        QFETCH(bool, installed);
        QFETCH(std::optional<bool>, rootFlag);
        QFETCH(Readiness, readiness);
        SleepRig rig;
        // The in-flight states are written directly instead of being reached by a click, so no
        // queued work is left behind and readiness is judged on these inputs alone.
        rig.power().sleepSendInFlight = sending;
        rig.power().sleepClickInFlight = clicking;
        rig.sleep.requestInFlight = requestOut;
        rig.power().consentRequestInFlight = consentQuestion;
        rig.f.davivUzadadu->installed = installed;
        // An empty optional is played by a property that exists but holds a string, so the reader
        // finds no usable bool.
        if (rootFlag)
            rig.f.sim.rootPowerDomain.setProperty(QStringLiteral("SleepDisabled"), *rootFlag);
        else
            rig.f.sim.rootPowerDomain.setProperty(QStringLiteral("SleepDisabled"), QStringLiteral("yes"));
        QCOMPARE(rig.f->sleepNowReadiness(), readiness);
    }

    // The main path, stage by stage: the click clears the flag and reads it back, the second stage
    // takes over without a gap, tears the session down and sends the user's sleep.
    void sleepNowClearsTheFlagThenSendsTheUsersSleep()
    {
        SleepRig rig;
        rig.f.davivUzadadu->installed = true;
        // With this setting on, the session wants the sleep-disable flag up, which gives the click
        // something to clear.
        rig.f->setKeepAwakeWithLidClosed(true);
        rig.f.startManualSession(Duration::indefinite());
        rig.f->sleepNow(rig.now());
        QVERIFY(rig.power().sleepClickInFlight);
        QCOMPARE(rig.f->sleepNowReadiness(), Readiness::sendPending);
        QCOMPARE(rig.f.davivUzadadu->disableSleepCalls.last(), (FakeDavivUzadaduService::DisableSleepCall{false, false}));
        // A re-decision while the flag is read leaves it alone.
        const qsizetype flagCalls = rig.f.davivUzadadu->disableSleepCalls.size();
        rig.f->reevaluateState();
        // The count is compared and not the last call, because a repeat with the same values would
        // leave last() looking unchanged.
        QCOMPARE(rig.f.davivUzadadu->disableSleepCalls.size(), flagCalls);
        QVERIFY(rig.f->isActive());

        QVERIFY(rig.work->step());
        // Both flags change within one step. If the click flag fell before the send flag rose,
        // readiness would briefly be ready and a second click could get in.
        QVERIFY(!rig.power().sleepClickInFlight);
        QVERIFY(rig.power().sleepSendInFlight);
        QVERIFY(!rig.f->isActive());
        QVERIFY(!rig.f->hasUserControlledSession());
        QVERIFY(rig.f.sim.powerAssertions.liveAssertions().isEmpty());

        // Counted after the teardown step, so the difference below belongs to the send alone.
        const qsizetype consentReads = rig.sleep.consentReads.size();
        QVERIFY(rig.interactive->step());
        // The first field is true for the user's click, where the unattended sleeps have false.
        // The second is empty because no last-moment question was put; session-end sleeps get true
        // or false there.
        QCOMPARE(rig.sleep.requests, (QList<FakeEmergencySleepService::Request>{{true, std::nullopt}}));
        QVERIFY(!rig.power().sleepSendInFlight);
        QCOMPARE(rig.f->sleepNowReadiness(), Readiness::ready);
        QCOMPARE(rig.power().lastActionAt, std::optional(rig.now()));
        QVERIFY(!rig.f->isActive());
        // The send may have asked for the consent; the published one is read again.
        QCOMPARE(rig.sleep.consentReads.size(), consentReads + 1);
    }

    // Only a flag read as still set stops the user's sleep; it stops it before anything is torn
    // down, and the flag goes back for the session.
    void sleepNowAndTheFlagReadBack_data()
    {
        QTest::addColumn<std::optional<bool>>("sleepDisabled");
        QTest::addColumn<bool>("sends");
        QTest::newRow("clear") << std::optional(false) << true;
        QTest::newRow("unreadable") << std::optional<bool>() << true;
        QTest::newRow("still set") << std::optional(true) << false;
    }
    void sleepNowAndTheFlagReadBack()
    {
        QFETCH(std::optional<bool>, sleepDisabled);
        QFETCH(bool, sends);
        SleepRig rig;
        rig.f.davivUzadadu->installed = true;
        rig.f.davivUzadadu->sleepDisabled = sleepDisabled;
        rig.f->setKeepAwakeWithLidClosed(true);
        rig.f.startManualSession(Duration::indefinite());
        LogCapture log;
        rig.f->sleepNow(rig.now());
        QVERIFY(rig.work->step());
        QCOMPARE(log.contains(kVetoLine), !sends);
        // The send is queued only when the flag allows it, so the return value is itself a check:
        // true for clear and unreadable, false for still set.
        QCOMPARE(rig.interactive->stepWork(), sends);
        QCOMPARE(rig.f->hasUserControlledSession(), !sends);
        if (!sends) {
            QVERIFY(rig.f->isActive());
            QVERIFY(!rig.power().sleepClickInFlight);
            // The click had sent {false, false}. Finding {true, false} last means the flag was
            // raised again within the same work step that stopped the sleep.
            QCOMPARE(rig.f.davivUzadadu->disableSleepCalls.last(), (FakeDavivUzadaduService::DisableSleepCall{true, false}));
        }
    }

    // A failed send puts back the session and the record of one stopped earlier, unless what the
    // automatic triggers want changed since the teardown: the records would then be stale.
    void failedSleepNowPutsBackAnUntouchedTeardown_data()
    {
        QTest::addColumn<bool>("triggerMeanwhile");
        QTest::newRow("nothing changed") << false;
        QTest::newRow("a trigger started meanwhile") << true;
    }
    void failedSleepNowPutsBackAnUntouchedTeardown()
    {
        QFETCH(bool, triggerMeanwhile);
        SleepRig rig;
        rig.sleep.outcome = false;
        rig.f->setAutoActivateOnExternalDisplay(true);
        // The record dates from 600 seconds before the running session. Comparing against it later
        // shows that this very record came back, not one made from the session just torn down.
        SessionPersistence::SavedSession earlier;
        earlier.timestamp = rig.f.sim.clock.now() - 600;
        earlier.reasons = {ActivationReason::manual};
        rig.saveSuspendedRecord(earlier);
        rig.f.startManualSession(Duration::oneHour());
        rig.f->sleepNow(rig.now());
        QVERIFY(rig.work->step());
        QVERIFY(!rig.suspendedRecord());
        // requestsAtTeardown() is filled from the teardown until the send answers, and is empty
        // again however the failure is resolved.
        QVERIFY(rig.f->requestsAtTeardown());
        if (triggerMeanwhile) {
            // The trigger changes while the send is still queued, so what the triggers want no
            // longer equals what was kept at the teardown.
            rig.f.setTriggers(true, false);
            rig.f->reevaluateState();
        }
        // A minute of the one-hour session passes before the failure, so the session has not run
        // out and can still be put back.
        rig.f.advance(60);
        LogCapture log;
        QVERIFY(rig.interactive->step());
        QVERIFY(!rig.power().sleepSendInFlight);
        QVERIFY(!rig.f->requestsAtTeardown());
        QCOMPARE(log.contains(kRestoredLine), !triggerMeanwhile);
        QCOMPARE(log.contains(kNotRestoredLine), triggerMeanwhile);
        QCOMPARE(rig.suspendedRecord().has_value(), !triggerMeanwhile);
        // Dereferenced only in the row that expects a record; in the other one the optional is
        // empty.
        if (!triggerMeanwhile)
            QCOMPARE(*rig.suspendedRecord(), earlier);
        QCOMPARE(rig.f->hasUserControlledSession(), !triggerMeanwhile);
        // Either way the machine is held again: by the session, or by the trigger.
        QVERIFY(rig.f->isActive());
    }

    void sleepNowIsRefusedWhileAnotherSleepIsUnderWay_data()
    {
        QTest::addColumn<QString>("underWay");
        QTest::newRow("session-end sleep") << "session-end";
        QTest::newRow("menu click") << "click";
        QTest::newRow("consent question") << "consent";
        QTest::newRow("request out") << "request";
    }
    void sleepNowIsRefusedWhileAnotherSleepIsUnderWay()
    {
        QFETCH(QString, underWay);
        SleepRig rig;
        rig.f.davivUzadadu->installed = true;
        // The first two rows start a real attempt through AppState; the other two only raise the
        // state that such an attempt would leave.
        if (underWay == QLatin1String("session-end"))
            rig.f->sleepAfterSessionEndWithLidClosed(true, rig.now());
        else if (underWay == QLatin1String("click"))
            rig.f->sleepNow(rig.now());
        else if (underWay == QLatin1String("consent"))
            rig.power().consentRequestInFlight = true;
        else
            rig.sleep.requestInFlight = true;
        // Taken after the first attempt, which may have cleared the flag itself. The refused click
        // must add no call, or it would interfere with the attempt already running.
        const qsizetype flagCalls = rig.f.davivUzadadu->disableSleepCalls.size();
        LogCapture log;
        rig.f->sleepNow(rig.now());
        QCOMPARE(log.count(kAbortLine), 1);
        QCOMPARE(rig.f.davivUzadadu->disableSleepCalls.size(), flagCalls);
    }

    // With no service attached the click stops before its first stage: it raises no in-flight
    // flag, queues no work and logs nothing, so no state waits for an answer that cannot come.
    void sleepNowWithoutASleepServiceDoesNothing()
    {
        SleepRig rig(false);
        rig.f.startManualSession(Duration::indefinite());
        LogCapture log;
        rig.f->sleepNow(rig.now());
        QVERIFY(!rig.power().sleepClickInFlight);
        QVERIFY(!rig.work->stepWork());
        QVERIFY(log.texts(QStringLiteral("AppState")).isEmpty());
    }
};

QUELVAR_TEST(AppStateSleepNowTest);
#include "AppStateSleepNowTest.moc"
