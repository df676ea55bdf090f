/*
 * Checks the virtual scheduler by building it over a manual clock, scheduling actions that record
 * what happened, then moving virtual time with advance() or running due timers with runDue(). Test
 * and scheduler share the one clock, so during an advance an action reads its own due time, not
 * the end of the advance. Qt Test calls a function ending in _data first, then runs its partner
 * once per row.
 */
#include "foundation/VirtualScheduler.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <optional>

using namespace quelvar;

class VirtualSchedulerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void repeatingTimerKeepsToItsGrid_data()
    {
        QTest::addColumn<double>("step");
        // The same 120 firings must come out of 1, 480 or 80 advances. A step of 7.5 needs four
        // calls per firing; a step of 45 passes 30 in mid-step and then ends exactly on 90.
        QTest::newRow("one advance") << 3600.0;
        QTest::newRow("steps across firings") << 7.5;
        QTest::newRow("steps landing on firings") << 45.0;
    }
    void repeatingTimerKeepsToItsGrid()
    {
        QFETCH(double, step);
        const Date start(1000.0);
        ManualClock clock(start);
        VirtualScheduler scheduler(clock);
        QList<double> firedAt;
        // The last argument, 5, must not shift the firings: the times checked below are multiples
        // of 30.
        scheduler.scheduleRepeating(30, [&] { firedAt.append(clock.now() - start); }, 5);

        for (double elapsed = 0; elapsed < 3600; elapsed += step)
            scheduler.advance(step);

        QCOMPARE(firedAt.size(), 120);
        for (int k = 0; k < firedAt.size(); ++k)
            QCOMPARE(firedAt.at(k), 30.0 * (k + 1));
        QCOMPARE(clock.now(), start + 3600);
        // The firing at 3600 falls on the end of the last advance and is included, so a full
        // interval remains.
        QCOMPARE(scheduler.nextDueIn(), std::optional<double>(30.0));
    }

    void firesInTimeOrderIncludingTimersScheduledByTimers()
    {
        const Date start(1000.0);
        ManualClock clock(start);
        VirtualScheduler scheduler(clock);
        QStringList log;
        const auto note = [&](const QString& name) { log.append(QStringLiteral("%1@%2").arg(name).arg(clock.now() - start)); };

        int repeats = 0;
        // Declared before scheduling because the action captures it by reference and needs the id
        // assigned once scheduleRepeating returns.
        TimerId repeating = kNoTimer;
        repeating = scheduler.scheduleRepeating(4, [&] {
            note(QStringLiteral("R"));
            // Cancelling from inside its own action must stop the repeat: R fires at 4, 8 and 12,
            // not at 16.
            if (++repeats == 3)
                scheduler.cancel(repeating);
        });
        TimerId first = kNoTimer;
        TimerId cancelledByFirst = kNoTimer;
        first = scheduler.scheduleOnce(10, [&] {
            note(QStringLiteral("A"));
            // A one-shot timer is already off the schedule when its action runs.
            QVERIFY(!scheduler.isScheduled(first));
            scheduler.cancel(cancelledByFirst);
        });
        scheduler.scheduleOnce(10, [&] { note(QStringLiteral("B")); });
        scheduler.scheduleOnce(5, [&] {
            note(QStringLiteral("C"));
            // The delay counts from the firing time, 5 + 2 = 7, so D still runs within the same
            // advance, ahead of R at 8.
            scheduler.scheduleOnce(2, [&] { note(QStringLiteral("D")); });
        });
        cancelledByFirst = scheduler.scheduleOnce(20, [&] { note(QStringLiteral("E")); });
        QCOMPARE(scheduler.pendingCount(), 5);

        scheduler.advance(30);

        // A and B are both due at 10 and run in the order they were scheduled. E, due at 20, is
        // missing because A cancelled it.
        QCOMPARE(log, QStringList({"R@4", "C@5", "D@7", "R@8", "A@10", "B@10", "R@12"}));
        QVERIFY(!scheduler.isScheduled(repeating));
        QCOMPARE(scheduler.pendingCount(), 0);
        QCOMPARE(scheduler.nextDueIn(), std::nullopt);
        QCOMPARE(clock.now(), start + 30);
    }

    void scheduleAtConvertsTheDateThroughTheWallClock()
    {
        const Date start(1000.0);
        ManualClock clock(start);
        VirtualScheduler scheduler(clock);
        QList<Date> firedAt;
        scheduler.scheduleAt(start + 100, [&] { firedAt.append(clock.now()); });
        scheduler.scheduleAt(start - 50, [&] { firedAt.append(clock.now()); });
        // The date 50 seconds ago counts as due now, with a wait of 0 rather than -50.
        QCOMPARE(scheduler.nextDueIn(), std::optional<double>(0.0));

        scheduler.runDue();
        QCOMPARE(firedAt, QList<Date>({start}));
        QCOMPARE(scheduler.nextDueIn(), std::optional<double>(100.0));

        scheduler.advance(99.5);
        QCOMPARE(firedAt.size(), 1);
        // Crosses the date in mid-step: the action reads start + 100, while the clock ends at
        // start + 100.5.
        scheduler.advance(1);
        QCOMPARE(firedAt, QList<Date>({start, start + 100}));
        QCOMPARE(clock.now(), start + 100.5);
    }

    // The same rule as the real scheduler's: the wait is measured on the monotonic clock, and the
    // wall clock is looked at again whenever a wait ends.
    void dateFollowsTheWallClock_data()
    {
        QTest::addColumn<double>("dateIn");
        QTest::addColumn<double>("jumpAfter");
        QTest::addColumn<double>("jumpBy");
        QTest::addColumn<double>("firesAfter"); // monotonic seconds since scheduling

        const double day = 86400;
        // When the first 100 s wait ends, the wall clock is still 3600 s short of the date, so a
        // second wait follows: 3700 in all.
        QTest::newRow("set back an hour at once") << 100.0 << 0.0 << -3600.0 << 3700.0;
        QTest::newRow("set back while waiting") << 100.0 << 50.0 << -30.0 << 130.0;
        QTest::newRow("set forward past the date: noticed when the wait ends") << 100.0 << 0.0 << 1000.0 << 100.0;
        // The wall clock reaches the date after 30 - 20 = 10 monotonic days, but the jump is
        // noticed only when the wait, cut to kLongestDateWait, ends.
        QTest::newRow("set forward, the date a month away") << 30 * day << day << 20 * day << kLongestDateWait;
        QTest::newRow("a month away, no jump") << 30 * day << day << 0.0 << 30 * day;
    }
    void dateFollowsTheWallClock()
    {
        QFETCH(double, dateIn);
        QFETCH(double, jumpAfter);
        QFETCH(double, jumpBy);
        QFETCH(double, firesAfter);

        const Date start(1000.0);
        ManualClock clock(start);
        VirtualScheduler scheduler(clock);
        std::optional<Date> firedAt;
        const TimerId id = scheduler.scheduleAt(start + dateIn, [&] { firedAt = clock.now(); });
        scheduler.advance(jumpAfter);
        clock.setNow(clock.now() + jumpBy);

        // Stops 1 ms short of the expected moment, and the next advance ends 1 ms past it, which
        // pins the firing to a 2 ms window.
        scheduler.advance(firesAfter - jumpAfter - 0.001);
        QVERIFY(!firedAt);
        QVERIFY(scheduler.isScheduled(id));
        scheduler.advance(0.002);
        QVERIFY(firedAt);
        QVERIFY(*firedAt >= start + dateIn);
        QVERIFY(!scheduler.isScheduled(id));
    }

    void clockMovedOutsideAdvance()
    {
        ManualClock clock;
        VirtualScheduler scheduler(clock);
        int fired = 0;
        scheduler.scheduleRepeating(30, [&] { ++fired; });

        // Timers count a clock that stands still while the machine sleeps.
        clock.sleep(3600);
        scheduler.runDue();
        QCOMPARE(fired, 0);

        // Overdue by three intervals: fires once and keeps to its grid.
        clock.advance(95);
        scheduler.runDue();
        QCOMPARE(fired, 1);
        // Firings were due at 30, 60 and 90; the next grid point is 120, and 120 - 95 = 25.
        QCOMPARE(scheduler.nextDueIn(), std::optional<double>(25.0));
    }

    void badInputIsLoggedAndSafe()
    {
        test::LogCapture logs;
        ManualClock clock;
        VirtualScheduler scheduler(clock);
        int spins = 0;
        int nanFired = 0;
        scheduler.scheduleRepeating(0, [&] { ++spins; });
        scheduler.scheduleOnce(std::nan(""), [&] {
            ++nanFired;
            scheduler.advance(10);
        });
        const TimerId never = scheduler.scheduleAt(Date::distantFuture(), [] {});

        scheduler.advance(0.01);
        // The zero interval is raised to 1 ms, so 10 ms hold ten firings, the last at the very
        // end. Had the nested advance(10) run, there would be thousands more.
        QCOMPARE(spins, 10);
        QCOMPARE(nanFired, 1);
        QVERIFY(scheduler.isScheduled(never));
        QVERIFY(logs.contains(QStringLiteral("Repeating timer interval 0.000000 s is too short; using 0.001000 s"), LogLevel::error));
        QVERIFY(logs.contains(QStringLiteral("Timer delay is not a number; firing it now"), LogLevel::error));
        QVERIFY(logs.contains(QStringLiteral("Virtual time cannot be advanced from a timer action; ignored"), LogLevel::error));

        scheduler.advance(-5);
        QVERIFY(logs.contains(QStringLiteral("Cannot advance virtual time by -5.000000 s; running what is due now"), LogLevel::error));
    }
};

QUELVAR_TEST(VirtualSchedulerTest);
#include "VirtualSchedulerTest.moc"
