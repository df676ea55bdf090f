/*
 * Drives a chain of hourly reminders with a simulated clock and scheduler and records when each
 * one comes and which hour count it reports. The tests cover the first due time, a restart, and
 * the ways a chain ends. The scheduler's pending count shows that a running watch has exactly one
 * reminder waiting and an ended one has none.
 */
#include "platform/sim/SimPlatform.h"
#include "services/GuardianService.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <memory>

using namespace quelvar;

namespace {

// A reminder as the test sees it: seconds after watching started, and the hours reported.
struct Reminder {
    double at;
    int hours;
    bool operator==(const Reminder&) const = default;
};

QDebug operator<<(QDebug debug, const Reminder& reminder)
{
    return debug << reminder.at << "s:" << reminder.hours << "h";
}

struct Fixture {
    // Must stay above the guardian, which uses its clock and scheduler and has to be destroyed
    // first.
    SimPlatform sim;
    std::unique_ptr<GuardianService> guardian = std::make_unique<GuardianService>(sim.clock, sim.scheduler);
    // Taken once, so the times in the tests count from here even after a restart.
    Date start = sim.clock.now();
    QList<Reminder> reminders;

    Fixture()
    {
        guardian->onReminder = [this](int hours) { reminders.append({sim.clock.now().timeIntervalSince(start), hours}); };
    }
};

} // namespace

class GuardianServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first reminder comes after the chosen hours, then one every 3600 s. With 0 or fewer
    // hours it comes at once and reports 1, not 0; the reminder at 3600 s reports 1 again, since
    // one hour has then really passed.
    void remindsAfterTheChosenHoursThenHourly_data()
    {
        QTest::addColumn<int>("afterHours");
        QTest::addColumn<QList<Reminder>>("expected");
        QTest::newRow("2 h") << 2 << QList<Reminder>{{7200, 2}, {10800, 3}, {14400, 4}};
        const QList<Reminder> atOnce{{0, 1}, {3600, 1}, {7200, 2}, {10800, 3}, {14400, 4}};
        QTest::newRow("0 h: at once") << 0 << atOnce;
        QTest::newRow("negative: at once") << -3 << atOnce;
        QTest::newRow("far off") << 100000 << QList<Reminder>{};
    }
    void remindsAfterTheChosenHoursThenHourly()
    {
        QFETCH(int, afterHours);
        QFETCH(QList<Reminder>, expected);
        Fixture f;
        f.guardian->startWatching(afterHours);
        QVERIFY(f.guardian->isWatching());
        // In steps, so a reminder shows the moment it came.
        for (int minute = 0; minute <= 4 * 60; ++minute) {
            // Minute 0 runs what is due without moving the clock. The 240 steps of 60 s after it
            // end at 14400 s, the last time in the table.
            if (minute > 0)
                f.sim.advance(60.0);
            else
                f.sim.scheduler.runDue();
        }
        QCOMPARE(f.reminders, expected);
        // Holds for the far-off row too: its first reminder is still waiting.
        QCOMPARE(f.sim.scheduler.pendingCount(), 1);
    }

    // The first watch would have fired at 3600 s. Restarting at 1800 s moves that to 5400 s and
    // starts the hours again at 1; a reminder left over from the old chain would show up in the
    // list.
    void restartingStartsOneNewChain()
    {
        Fixture f;
        f.guardian->startWatching(1);
        f.sim.advance(1800);
        f.guardian->startWatching(1);
        f.sim.advance(5400 - 1800);
        QCOMPARE(f.reminders, (QList<Reminder>{{5400, 1}}));
        f.sim.advance(3600);
        QCOMPARE(f.reminders, (QList<Reminder>{{5400, 1}, {9000, 2}}));
        QCOMPARE(f.sim.scheduler.pendingCount(), 1);
    }

    void stoppingEndsTheChain()
    {
        Fixture f;
        f.guardian->stopWatching(); // nothing pending: nothing happens
        f.guardian->startWatching(1);
        f.sim.advance(3600);
        f.guardian->stopWatching();
        QVERIFY(!f.guardian->isWatching());
        QCOMPARE(f.guardian->activationDate(), std::nullopt);
        f.sim.advance(10 * 3600);
        QCOMPARE(f.reminders.size(), 1);

        // A handler that stops the watch has the last word.
        f.guardian->onReminder = [&](int) { f.guardian->stopWatching(); };
        f.guardian->startWatching(1);
        f.sim.advance(3600);
        QCOMPARE(f.sim.scheduler.pendingCount(), 0);

        // Releasing the service cancels its reminder.
        f.guardian->startWatching(1);
        f.guardian.reset();
        QCOMPARE(f.sim.scheduler.pendingCount(), 0);
    }
};

QUELVAR_TEST(GuardianServiceTest);
#include "GuardianServiceTest.moc"
