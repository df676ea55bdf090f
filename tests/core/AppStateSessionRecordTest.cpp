#include "core/AppState.h"
#include "core/ChargerResumeGate.h"
#include "core/TimerManager.h"
#include "services/SessionPersistence.h"
#include "support/AppStateFixture.h"
#include "support/TemporaryUserDefaults.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <cmath>

using namespace quelvar;
using namespace quelvar::test;

// The session record on disk while a session runs: the session is saved at every heartbeat and
// every decision, and the settings file is written only when the record says something new, while
// what a restart after the program was killed reads stays right.
class AppStateSessionRecordTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anHourOfSessionCostsTheSettingsFileAFewWrites_data()
    {
        QTest::addColumn<Duration>("duration");
        QTest::addColumn<bool>("onBattery"); // with a battery reading every 5 s, as the power service sends them
        QTest::newRow("a countdown") << Duration::twoHours() << false;
        QTest::newRow("open-ended") << Duration::indefinite() << false;
        QTest::newRow("a countdown on battery") << Duration::twoHours() << true;
        QTest::newRow("open-ended on battery") << Duration::indefinite() << true;
    }
    void anHourOfSessionCostsTheSettingsFileAFewWrites()
    {
        QFETCH(Duration, duration);
        QFETCH(bool, onBattery);
        int writes = 0;
        TemporaryUserDefaults store([&writes](const QString& path, const QByteArray& contents, QString& error) {
            ++writes;
            return UserDefaults::writeFileAtomically(path, contents, error);
        });
        // Every change is written at once: the most writes the program could make for them.
        QObject::connect(&store.defaults(), &UserDefaults::valueChanged, [&store] { store->flush(); });
        AppStateFixture f;
        f.useDefaults(store.defaults());
        f.build();
        writes = 0; // what the first start stores is not the session's
        if (onBattery)
            f.receiveBattery(80, false);
        f.startManualSession(duration);
        QVERIFY(f->isActive());
        const Date end = f.sim.clock.now() + duration.timeInterval(f.sim.clock.now()).value_or(0.0);

        for (int second = 5; second <= 3600; second += 5) {
            f.advance(5);
            if (onBattery)
                f.receiveBattery(80 - second / 900, false);
            if (second == 1800) {
                // Killed here, the program would find the session on disk as it runs.
                UserDefaults onDisk(store.filePath());
                const std::optional<SessionPersistence::SavedSession> saved =
                    SessionPersistence(onDisk, f.sim.clock).loadActiveSession();
                QVERIFY(saved);
                const ActivationReason reason = duration.kind() == Duration::Kind::indefinite ? ActivationReason::manual : ActivationReason::timer;
                QCOMPARE(saved->reasons, QList<ActivationReason>{reason});
                if (const std::optional<Duration> left = saved->duration)
                    QVERIFY(std::fabs((saved->timestamp + left->timeInterval(saved->timestamp).value_or(0.0)) - end) < 2.0);
                else
                    QCOMPARE(duration.kind(), Duration::Kind::indefinite);
            }
        }
        QVERIFY(f->isActive());
        qInfo("Settings-file writes in an hour of session: %d", writes);
        QVERIFY2(writes <= 12, qPrintable(QString::number(writes)));
    }

    // A timed session is elapsed time: the wall clock set during it (NTP at boot, the user, a
    // time-zone change) neither lengthens nor shortens it, also while the battery has stopped it.
    void wallClockSetMovesNoTimedSession_data()
    {
        QTest::addColumn<double>("step");
        QTest::newRow("set back an hour") << -3600.0;
        QTest::newRow("set forward an hour") << 3600.0;
    }
    void wallClockSetMovesNoTimedSession()
    {
        QFETCH(double, step);
        AppStateFixture f;
        f.build();
        f.startManualSession(Duration::custom(20));
        f.advance(5);
        f.sim.clock.setNow(f.sim.clock.now() + step);
        f.advance(14);
        QVERIFY(f->isActive());
        f.advance(1);
        QVERIFY(!f->isActive());
    }
    // Nor does it across a restart on the same boot: the program killed after the clock was set
    // finds the session with the time it really has left. After a reboot the wall clock alone
    // dates the record, as before.
    void wallClockSetMovesNoTimedSessionAcrossARestart_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("offForSeconds"); // 0: no reboot
        QTest::addColumn<double>("secondsLeft");
        QTest::newRow("set back an hour") << -3600.0 << 0.0 << 29.0;
        QTest::newRow("set forward an hour") << 3600.0 << 0.0 << 29.0;
        QTest::newRow("rebooted") << 0.0 << 10.0 << 19.0;
    }
    void wallClockSetMovesNoTimedSessionAcrossARestart()
    {
        QFETCH(double, step);
        QFETCH(double, offForSeconds);
        QFETCH(double, secondsLeft);
        TemporaryUserDefaults store;
        AppStateFixture f;
        f.useDefaults(store.defaults());
        f.build();
        f.startManualSession(Duration::custom(40));
        f.advance(5);
        f.sim.clock.setNow(f.sim.clock.now() + step);
        f.advance(6);

        // Killed; the next start reads the record with nothing of the run before in memory.
        f.timerManager->stop();
        if (offForSeconds > 0)
            f.sim.clock.reboot(offForSeconds);
        f.useDefaults(store.defaults());
        f.build();
        const std::optional<SessionPersistence::SavedSession> saved = f.persistence->loadActiveSession();
        QVERIFY(saved);
        QVERIFY(f->restoreSession(*saved));
        QCOMPARE(f.timerManager->remainingSeconds(), secondsLeft);
        f.advance(secondsLeft - 1);
        QVERIFY(f->isActive());
        f.advance(1);
        QVERIFY(!f->isActive());
    }

    void wallClockSetMovesNoSuspendedSession_data() { wallClockSetMovesNoTimedSession_data(); }
    void wallClockSetMovesNoSuspendedSession()
    {
        QFETCH(double, step);
        AppStateFixture f;
        f.build();
        f.receiveBattery(50, false);
        f.startManualSession(Duration::oneHour());
        f.advance(600);
        f.receiveBattery(9, false);
        QVERIFY(!f->isActive());

        f.sim.clock.setNow(f.sim.clock.now() + step);
        f.receiveBattery(10, true);
        f.settle();
        f.advance(ChargerResumeGate::kSettleSeconds);
        QVERIFY(f->isActive());
        QCOMPARE(f.timerManager->remainingSeconds(), 3000.0 - ChargerResumeGate::kSettleSeconds);
    }
};

QUELVAR_TEST(AppStateSessionRecordTest);
#include "AppStateSessionRecordTest.moc"
