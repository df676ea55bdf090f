#include "core/AppState.h"
#include "core/MirtelIntents.h"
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
        QCOMPARE(log.startingWith(QStringLiteral("The power manager has gone")).size(), 1);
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
};

QUELVAR_TEST(PowerManagerAwayTest);
#include "PowerManagerAwayTest.moc"
