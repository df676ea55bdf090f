#include "core/AppState.h"
#include "core/MirtelIntents.h"
#include "foundation/LocalizedText.h"
#include "services/SessionPersistence.h"
#include "support/AppStateFixture.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

bool hasActiveRecord(AppStateFixture& f)
{
    return f.persistence
        ->load(QString(SessionPersistence::activeTimestampKey), QString(SessionPersistence::activeDurationKey),
               QString(SessionPersistence::activeReasonsKey), QString(SessionPersistence::activeProfileKey))
        .has_value();
}

qsizetype ownAssertions(AppStateFixture& f)
{
    return f.sim.powerAssertions.assertionsOf(f.sim.identity.pid()).size();
}

qsizetype createCalls(AppStateFixture& f)
{
    return f.sim.powerAssertions.calls(SimPowerAssertions::Call::create).size();
}

IntentResult status(AppStateFixture& f)
{
    return GetMirtelStatusIntent::perform(&f.state());
}

const IntentResult kAwake{QStringLiteral("intent.dialog.awake"), true, {}};
const IntentResult kWaiting{QStringLiteral("intent.dialog.waiting_for_power_manager"), false, {}};

} // namespace

// The power manager going away under a running session, and coming back.
class PowerManagerAwayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The session and its record stay while the power manager is away, the status says that
    // nothing is kept awake, and the assertion is taken again the moment it is back, not at the
    // next heartbeat. Heartbeats and decisions meanwhile do not ask it in vain.
    void aRunningSessionWaitsForThePowerManagerAndResumesAtOnce()
    {
        AppStateFixture f;
        f.build();
        LogCapture log;
        f.startManualSession(Duration::indefinite());
        QCOMPARE(ownAssertions(f), 1);
        QCOMPARE(GetMirtelStatusIntent::perform(&f.state()), (IntentResult{QStringLiteral("intent.dialog.awake"), true, {}}));

        f.sim.powerAssertions.setAvailable(false);
        f.settle();
        QVERIFY(f->isActive());
        QVERIFY(f->isWaitingForPowerManager());
        QVERIFY(hasActiveRecord(f));
        QCOMPARE(GetMirtelStatusIntent::perform(&f.state()),
                 (IntentResult{QStringLiteral("intent.dialog.waiting_for_power_manager"), false, {}}));
        for (int tick = 0; tick < 3; ++tick)
            f.advance(30);
        f->reevaluateState();
        QVERIFY(f->isActive());
        QVERIFY(hasActiveRecord(f));
        QCOMPARE(f.sim.powerAssertions.calls(SimPowerAssertions::Call::create).size(), 2);
        QCOMPARE(log.startingWith(QStringLiteral("The power manager has gone or does not answer")).size(), 1);
        QVERIFY(f.notificationIDs().isEmpty());

        f.sim.powerAssertions.setAvailable(true);
        f.settle();
        QCOMPARE(ownAssertions(f), 1);
        QVERIFY(f->isActive());
        QVERIFY(!f->isWaitingForPowerManager());
        QVERIFY(hasActiveRecord(f));
        QCOMPARE(GetMirtelStatusIntent::perform(&f.state()), (IntentResult{QStringLiteral("intent.dialog.awake"), true, {}}));
        QVERIFY(log.contains(QStringLiteral("The power manager is back: the session keeps the machine awake again")));
    }

    // Ending a session that waits ends the wait; a session asked for while there is no power
    // manager is refused as before, not kept waiting.
    void onlyARunningSessionWaits()
    {
        AppStateFixture f;
        f.build();
        f.startManualSession(Duration::indefinite());
        f.sim.powerAssertions.setAvailable(false);
        f.settle();
        QVERIFY(f->isWaitingForPowerManager());
        f->deactivateAll();
        QVERIFY(!f->isActive());
        QVERIFY(!f->isWaitingForPowerManager());
        QVERIFY(!hasActiveRecord(f));

        f.startManualSession(Duration::indefinite());
        QVERIFY(!f->isActive());
        QVERIFY(!f->isWaitingForPowerManager());
        f.settle();
        QCOMPARE(f.notificationIDs(), QStringList{QStringLiteral("assertion-failure")});
        f.sim.powerAssertions.setAvailable(true);
        f.settle();
        QVERIFY(!f->isActive());
        QCOMPARE(ownAssertions(f), 0);
    }

    // A session restored from its record was running before the restart: a power manager that
    // does not answer in time keeps it waiting with its record, not ended. Nothing announces such
    // a power manager answering again, so each heartbeat asks it once more, without waiting, and
    // the session keeps the machine awake again once it answers.
    void aRestoredSessionWaitsForAPowerManagerThatDoesNotAnswer()
    {
        AppStateFixture f;
        f.build();
        LogCapture log;
        f.sim.powerAssertions.setAnswersHeld(true);
        SessionPersistence::SavedSession saved;
        saved.timestamp = f.sim.clock.now();
        saved.reasons = {ActivationReason::manual};
        QVERIFY(f->restoreSession(saved));
        // Its answer on the way, the session counts as keeping the machine awake.
        QVERIFY(f->isActive());
        QCOMPARE(status(f), kAwake);
        QCOMPARE(ownAssertions(f), 0);

        f.sim.powerAssertions.releaseAnswers(PowerAssertions::kNotResponding);
        f.settle();
        QVERIFY(f->isActive());
        QVERIFY(f->isWaitingForPowerManager());
        QVERIFY(hasActiveRecord(f));
        QCOMPARE(status(f), kWaiting);
        QVERIFY(f.notificationIDs().isEmpty());
        f->reevaluateState();
        QCOMPARE(createCalls(f), 1);

        // A beat asks again, and the status stays as it is while that answer is on the way.
        f.advance(30);
        QCOMPARE(createCalls(f), 2);
        f->reevaluateState();
        f.advance(30);
        QCOMPARE(createCalls(f), 2);
        QCOMPARE(status(f), kWaiting);
        f.sim.powerAssertions.releaseAnswers(PowerAssertions::kNotResponding);
        QVERIFY(f->isWaitingForPowerManager());
        QCOMPARE(log.startingWith(QStringLiteral("IOPMAssertionCreateWithName failed")).size(), 1);

        // The depth asked for changes while the answer is on its way: the answer brings it along.
        f.advance(30);
        QCOMPARE(createCalls(f), 3);
        f->setPreventDisplaySleep(true);
        f->applyProfileChangesToActiveSession();
        QCOMPARE(createCalls(f), 3);
        f.sim.powerAssertions.setAnswersHeld(false);
        f.sim.powerAssertions.releaseAnswers();
        QCOMPARE(ownAssertions(f), 1);
        QCOMPARE(f.sim.powerAssertions.assertionsOf(f.sim.identity.pid()).constFirst().type,
                 QString::fromLatin1(PowerAssertions::kNoDisplaySleep));
        QVERIFY(!f->isWaitingForPowerManager());
        QCOMPARE(status(f), kAwake);
        QVERIFY(hasActiveRecord(f));
        QVERIFY(log.contains(QStringLiteral("The power manager is back: the session keeps the machine awake again")));
        f.advance(60);
        QCOMPARE(createCalls(f), 4);
        QVERIFY(f.notificationIDs().isEmpty());
    }

    // A session the user has just asked for is refused by a late failure as by one at once: the
    // notice says whether the power manager said no or did not answer, and the session ends.
    void aNewSessionFailedLateEnds_data()
    {
        QTest::addColumn<PowerAssertions::ReturnCode>("code");
        QTest::addColumn<QString>("body");
        QTest::newRow("refused") << PowerAssertions::ReturnCode(-536870207) << L(QStringLiteral("notification.assertion_failure"));
        QTest::newRow("no answer") << PowerAssertions::kNotResponding << L(QStringLiteral("notification.keep_awake_unavailable"));
    }
    void aNewSessionFailedLateEnds()
    {
        QFETCH(PowerAssertions::ReturnCode, code);
        QFETCH(QString, body);
        AppStateFixture f;
        f.build();
        f.sim.powerAssertions.setAnswersHeld(true);
        f.startManualSession(Duration::indefinite());
        QVERIFY(f->isActive());
        QCOMPARE(status(f), kAwake);

        f.sim.powerAssertions.releaseAnswers(code);
        f.settle();
        QVERIFY(!f->isActive());
        QVERIFY(!f->isWaitingForPowerManager());
        QVERIFY(!hasActiveRecord(f));
        QCOMPARE(f.notificationIDs(), QStringList{QStringLiteral("assertion-failure")});
        QCOMPARE(f.sim.notifications.requests().constFirst().body, body);
    }

    // A session the power manager refuses ends whole, however it was refused: the sleep-disable
    // flag it wanted ("keep awake with the lid closed") is let go with its assertion, and no later
    // reading, lid movement or beat brings the session or the flag back while the status says off.
    void aRefusedSessionLetsGoOfEverythingItWanted_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("new, refused at once") << QStringLiteral("at once");
        QTest::newRow("new, refused late") << QStringLiteral("late");
        QTest::newRow("running, refused when the power manager returns") << QStringLiteral("on return");
    }
    void aRefusedSessionLetsGoOfEverythingItWanted()
    {
        QFETCH(QString, when);
        const PowerAssertions::ReturnCode refused = -536870207;
        AppStateFixture f;
        f.davivUzadadu->installed = true;
        f.build();
        f->setKeepAwakeWithLidClosed(true);
        if (when == QLatin1String("at once")) {
            f.sim.powerAssertions.failNext(SimPowerAssertions::Call::create, refused);
            f.startManualSession(Duration::oneHour());
        } else if (when == QLatin1String("late")) {
            f.sim.powerAssertions.setAnswersHeld(true);
            f.startManualSession(Duration::oneHour());
            f.sim.powerAssertions.releaseAnswers(refused);
        } else {
            f.startManualSession(Duration::oneHour());
            f.sim.powerAssertions.setAvailable(false);
            f.settle();
            QVERIFY(f->isWaitingForPowerManager());
            f.sim.powerAssertions.setAnswersHeld(true);
            f.sim.powerAssertions.setAvailable(true);
            f.settle();
            f.sim.powerAssertions.releaseAnswers(refused);
        }
        f.settle();
        QVERIFY(!f->isActive());
        QCOMPARE(f.notificationIDs(), QStringList{QStringLiteral("assertion-failure")});
        QVERIFY(!f.davivUzadadu->disableSleepCalls.isEmpty());
        QCOMPARE(f.davivUzadadu->disableSleepCalls.constLast().enabled, false);

        const qsizetype creations = createCalls(f);
        f.davivUzadadu->disableSleepCalls.clear();
        f.receiveBattery(80, false);
        f->handleLidStateChanged(true);
        f.advance(90);
        f->reevaluateState();
        QVERIFY(!f->isActive());
        QCOMPARE(createCalls(f), creations);
        QCOMPARE(ownAssertions(f), 0);
        QVERIFY(!f.davivUzadadu->disableSleepCalls.contains({true, false}));
        QVERIFY(!f.davivUzadadu->disableSleepCalls.contains({true, true}));
        QVERIFY(!hasActiveRecord(f));
        QCOMPARE(status(f).value, std::optional<bool>(false));
    }

    // A session ended while its answer is on the way holds nothing once the answer comes, and
    // the answer changes nothing.
    void anAnswerForAnEndedSessionLeavesNothingHeld()
    {
        AppStateFixture f;
        f.build();
        f.sim.powerAssertions.setAnswersHeld(true);
        f.startManualSession(Duration::indefinite());
        f->deactivateAll();
        f.sim.powerAssertions.releaseAnswers();
        f.settle();
        QCOMPARE(ownAssertions(f), 0);
        QVERIFY(!f->isActive());
        QVERIFY(f.notificationIDs().isEmpty());
    }
};

QUELVAR_TEST(PowerManagerAwayTest);
#include "PowerManagerAwayTest.moc"
