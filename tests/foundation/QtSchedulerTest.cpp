/*
 * Checks one-shot, repeating and date-based timers of a scheduler that runs on Qt's event loop.
 * Some tests wait for actions to fire, while others read the armed timer's type and interval
 * without waiting. Date tests use a clock that moves only when told to, so that a changed wall
 * clock can be played through while the real timers go on running. Time limits are generous
 * upwards; lower bounds show that nothing fires too early.
 */
#include "foundation/QtScheduler.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"

#include <QElapsedTimer>
#include <QTest>

#include <limits>

using namespace quelvar;

// Real QTimers on the event loop; waits are kept to tens of milliseconds.
class QtSchedulerTest : public QObject {
    Q_OBJECT
private:
    // Waits for a one-shot timer due `seconds` from now: timers due before it have had their turn
    // by the time it fires.
    static bool firesLater(QtScheduler& scheduler, double seconds)
    {
        // Captured by reference, so this call has to stay in its wait until the timer fires or the
        // five seconds run out.
        bool fired = false;
        scheduler.scheduleOnce(seconds, [&fired] { fired = true; });
        return test::waitUntil([&fired] { return fired; }, 5000);
    }

private Q_SLOTS:
    void oneShotFiresAndCancelledOneDoesNot()
    {
        QtScheduler scheduler(Clock::system());
        int fired = 0;
        bool scheduledWhileRunning = true;
        // Declared first because the action reads its own id, which is assigned only when
        // scheduling returns.
        TimerId once = kNoTimer;
        once = scheduler.scheduleOnce(0.01, [&] {
            ++fired;
            // A one-shot must already count as finished while its action runs, so this is expected
            // to be false.
            scheduledWhileRunning = scheduler.isScheduled(once);
        });
        bool cancelledFired = false;
        // Due at 5 ms, before the other timer's 10 ms, so without the cancel it would have fired
        // by the time the waits below end.
        const TimerId cancelled = scheduler.scheduleOnce(0.005, [&] { cancelledFired = true; });
        scheduler.cancel(cancelled);
        QVERIFY(!scheduler.isScheduled(cancelled));

        QVERIFY(test::waitUntil([&] { return fired == 1; }, 1000));
        QVERIFY(!scheduledWhileRunning);
        QVERIFY(!scheduler.isScheduled(once));
        // A timer due after both has fired: neither of them is still to come.
        QVERIFY(firesLater(scheduler, 0.02));
        QCOMPARE(fired, 1);
        QVERIFY(!cancelledFired);
    }

    void repeatingStopsWhenCancelledFromItsAction()
    {
        QtScheduler scheduler(Clock::system());
        int fired = 0;
        TimerId repeating = kNoTimer;
        repeating = scheduler.scheduleRepeating(0.005, [&] {
            // Cancels the timer from inside its own action, so the scheduler must cope with losing
            // the entry it is just serving.
            if (++fired == 3)
                scheduler.cancel(repeating);
        });
        QVERIFY(test::waitUntil([&] { return fired == 3; }, 1000));
        QVERIFY(!scheduler.isScheduled(repeating));
        // Several of its intervals later it has still not come back.
        QVERIFY(firesLater(scheduler, 0.03));
        QCOMPARE(fired, 3);
    }

    void choosesCoarseTimerTypes_data()
    {
        QTest::addColumn<bool>("repeating");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<Qt::TimerType>("type");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<bool>("singleShot");

        // QTimer takes its interval as an int of milliseconds, which ends at 2147483647, a little
        // under 25 days.
        const int longest = std::numeric_limits<int>::max();
        QTest::newRow("short, no tolerance") << false << 0.05 << 0.0 << Qt::CoarseTimer << 50 << true;
        QTest::newRow("under 2 s, no tolerance") << false << 1.5 << 0.0 << Qt::CoarseTimer << 1500 << true;
        QTest::newRow("sub-second tolerance") << false << 5.0 << 0.5 << Qt::CoarseTimer << 5000 << true;
        // A tolerance of exactly 1 s is enough for the very coarse type, while 0.5 s in the row
        // above is not.
        QTest::newRow("tolerance of 1 s") << false << 5.0 << 1.0 << Qt::VeryCoarseTimer << 5000 << true;
        // The tolerance alone does not decide: a wait of 0.3 s stays with the finer type, since
        // very coarse timers keep only whole seconds.
        QTest::newRow("short wait, long tolerance") << false << 0.3 << 5.0 << Qt::CoarseTimer << 300 << true;
        QTest::newRow("heartbeat") << true << 30.0 << 5.0 << Qt::VeryCoarseTimer << 30000 << false;
        QTest::newRow("no rounding up") << true << 0.07 << 0.0 << Qt::CoarseTimer << 70 << false;
        // A repeating QTimer with an interval of 0 would fire on every turn of the event loop, so
        // the least is 1 ms.
        QTest::newRow("zero interval is raised") << true << 0.0 << 0.0 << Qt::CoarseTimer << 1 << false;
        // 30 days are 2592000000 ms, more than an int holds, so the first wait is cut to the
        // longest one possible.
        QTest::newRow("beyond QTimer's range") << false << 30.0 * 86400 << 0.0 << Qt::CoarseTimer << longest << true;
        // 40 days do not fit into one wait either. The timer is armed as a single shot although
        // the schedule repeats, because the end of this wait is not yet the end of the interval.
        QTest::newRow("repeating beyond QTimer's range") << true << 40.0 * 86400 << 60.0 << Qt::VeryCoarseTimer << longest << true;
    }
    void choosesCoarseTimerTypes()
    {
        QFETCH(bool, repeating);
        QFETCH(double, seconds);
        QFETCH(double, tolerance);
        QtScheduler scheduler(Clock::system());
        // The actions are empty because the event loop is not turned here; only the way the timer
        // was armed matters.
        const TimerId id = repeating ? scheduler.scheduleRepeating(seconds, [] {}, tolerance)
                                     : scheduler.scheduleOnce(seconds, [] {}, tolerance);
        const auto armed = scheduler.armedTimer(id);
        QVERIFY(armed);
        QTEST(armed->type, "type");
        QTEST(armed->intervalMs, "intervalMs");
        QTEST(armed->singleShot, "singleShot");
        scheduler.cancel(id);
        QVERIFY(!scheduler.armedTimer(id));
    }

    void pastDateFiresOnTheNextTurn()
    {
        ManualClock clock;
        QtScheduler scheduler(clock);
        bool fired = false;
        const TimerId id = scheduler.scheduleAt(clock.now() - 3600, [&] { fired = true; });
        // The date lies an hour back, but the wait is 0 and not negative. The action still does
        // not run inside scheduleAt; it needs a turn of the event loop.
        QCOMPARE(scheduler.armedTimer(id)->intervalMs, 0);
        QVERIFY(!fired);
        QVERIFY(test::waitUntil([&] { return fired; }, 200));
    }

    void dateWaitsAgainWhenTheWallClockWasSetBack()
    {
        ManualClock clock;
        QtScheduler scheduler(clock);
        bool fired = false;
        const TimerId id = scheduler.scheduleAt(clock.now() + 0.01, [&] { fired = true; });
        // The timer is already armed for 10 ms and still wakes then, but by the clock the date is
        // now 3600.01 s away.
        clock.setNow(clock.now() - 3600);

        // An interval above the original 10 ms shows that the timer woke, compared the date with
        // the clock and armed itself again.
        QVERIFY(test::waitUntil([&] { return scheduler.armedTimer(id)->intervalMs > 10; }, 1000));
        QVERIFY(!fired);
        QVERIFY(scheduler.isScheduled(id));
        // The whole remaining time is used: 3600 s + 0.01 s = 3600010 ms.
        QCOMPARE(scheduler.armedTimer(id)->intervalMs, 3600010);
    }

    void dateSetForwardIsNoticedWhenTheWaitEnds()
    {
        ManualClock clock;
        QtScheduler scheduler(clock);
        bool fired = false;
        QElapsedTimer elapsed;
        elapsed.start();
        scheduler.scheduleAt(clock.now() + 0.05, [&] { fired = true; });
        clock.setNow(clock.now() + 3600);

        // The clock is already past the date, but the armed timer has not run out, so handling the
        // pending events must not fire it.
        test::drainPostedEvents();
        QVERIFY(!fired);
        QVERIFY(test::waitUntil([&] { return fired; }, 1000));
        // A coarse timer may be up to 5 % early, which for 50 ms means 47.5 ms; 45 leaves room for
        // that.
        QVERIFY2(elapsed.elapsed() >= 45, qPrintable(QString::number(elapsed.elapsed())));
    }

    void longWaitsRunInSteps()
    {
        ManualClock clock;
        QtScheduler scheduler(clock);
        // Cuts waits into steps of at most 10 ms, so that the handling of very long waits can be
        // tested quickly: 50 ms take about five steps.
        scheduler.setLongestStepMs(10);

        // Started before anything is scheduled, so the measured times cannot come out shorter than
        // the real waits.
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 onceAfterMs = -1;
        int repeats = 0;
        qint64 thirdRepeatAfterMs = -1;
        scheduler.scheduleOnce(0.05, [&] { onceAfterMs = elapsed.elapsed(); });
        const TimerId repeating = scheduler.scheduleRepeating(0.025, [&] {
            if (++repeats == 3)
                thirdRepeatAfterMs = elapsed.elapsed();
        });
        const Date date = clock.now() + 3600;
        bool dateFired = false;
        scheduler.scheduleAt(date, [&] { dateFired = true; });

        QVERIFY(test::waitUntil([&] { return onceAfterMs >= 0 && thirdRepeatAfterMs >= 0; }, 2000));
        // The steps together must still last the full 50 ms, give or take a millisecond of
        // rounding; the third repeat is due at 3 * 25 = 75 ms in the same way.
        QVERIFY2(onceAfterMs >= 49, qPrintable(QString::number(onceAfterMs)));
        QVERIFY2(thirdRepeatAfterMs >= 74, qPrintable(QString::number(thirdRepeatAfterMs)));
        scheduler.cancel(repeating);

        // Each step looks at the wall clock again, so the date fires soon after the clock gets there.
        QVERIFY(!dateFired);
        // The clock has stood still so far, so the steps found the date an hour away. A single
        // long wait would not notice this jump within the 200 ms allowed below.
        clock.setNow(date);
        QVERIFY(test::waitUntil([&] { return dateFired; }, 200));
    }
};

QUELVAR_TEST(QtSchedulerTest);
#include "QtSchedulerTest.moc"
