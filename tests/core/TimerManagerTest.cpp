/*
 * Drives a TimerManager with a simulated clock and scheduler, so hours of countdown pass without
 * waiting. A test builds a Countdown, starts a duration, moves time with sim.advance() and then
 * reads the remaining seconds, the end date and the count of expiries. The manager ticks once a
 * second, and expiry happens on a tick, so expected times are whole ticks even when the end falls
 * between two of them. Later tests put the machine to sleep or set the wall clock, which separates
 * elapsed time from the time shown. The last two check the text for the time left, which needs no
 * running timer.
 */
#include "core/TimerManager.h"
#include "platform/sim/SimPlatform.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace quelvar;

namespace {

// One simulated platform with a manager on top. The order of the members matters: the manager is
// built from sim's clock and scheduler, so sim must be constructed before it and destroyed after
// it.
struct Countdown {
    SimPlatform sim;
    std::unique_ptr<TimerManager> timer = std::make_unique<TimerManager>(sim.clock, sim.scheduler);
    int expiries = 0;

    // The handler captures this, so a Countdown has to stay where it was built. Tests that need
    // another handler replace this one and count the expiries themselves.
    Countdown()
    {
        timer->setOnExpired([this] { ++expiries; });
    }

    Date now() const { return sim.clock.now(); }
    // Stopped means four things together: not running, zero seconds left, no end date and no call
    // waiting in the scheduler. A failed check here returns only from this helper; the calling
    // test is marked as failed but runs on.
    void verifyStopped() const
    {
        QVERIFY(!timer->isRunning());
        QCOMPARE(timer->remainingSeconds(), 0.0);
        QCOMPARE(timer->targetDate(), std::nullopt);
        QCOMPARE(sim.scheduler.pendingCount(), 0);
    }
};

} // namespace

// Lets a Duration travel through the QVariant columns of the data tables. It stands outside the
// anonymous namespace because the macro specialises a Qt template.
Q_DECLARE_METATYPE(quelvar::Duration)

class TimerManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Durations are relative to the start at 800000000 s.
    void countdownExpiresOnceAtTheFirstTickWithNothingLeft_data()
    {
        QTest::addColumn<Duration>("duration");
        QTest::addColumn<double>("remainingAtStart");
        // Kept apart from remainingAtStart because the two differ for an end in the past: the
        // seconds left are clamped to 0 while the end date keeps its negative offset.
        QTest::addColumn<double>("endOffset");
        QTest::addColumn<int>("expiryTick");
        QTest::newRow("preset") << Duration::fifteenMinutes() << 900.0 << 900.0 << 900;
        QTest::newRow("custom") << Duration::custom(3) << 3.0 << 3.0 << 3;
        // Ticks 1 and 2 leave 1.5 s and 0.5 s; tick 3 is the first with nothing left, half a
        // second after the end.
        QTest::newRow("until, between ticks") << Duration::until(Date(800000002.5)) << 2.5 << 2.5 << 3;
        // The end lies 1000 s before the start, yet start() does not expire on the spot: the timer
        // runs until its first tick.
        QTest::newRow("until, already past") << Duration::until(Date(799999000.0)) << 0.0 << -1000.0 << 1;
        QTest::newRow("custom, negative") << Duration::custom(-5) << 0.0 << -5.0 << 1;
        // An unreadable length has nothing left rather than counting forever.
        QTest::newRow("custom, not a number") << Duration::custom(std::nan("")) << 0.0 << std::nan("") << 1;
    }
    void countdownExpiresOnceAtTheFirstTickWithNothingLeft()
    {
        QFETCH(Duration, duration);
        QFETCH(double, remainingAtStart);
        QFETCH(double, endOffset);
        QFETCH(int, expiryTick);
        Countdown c;
        bool runningInHandler = true;
        // Takes the place of the counting handler from Countdown, so it has to raise expiries
        // itself. It also records what isRunning() says while the handler is being called.
        c.timer->setOnExpired([&] {
            ++c.expiries;
            runningInHandler = c.timer->isRunning();
        });
        c.timer->start(duration);
        QVERIFY(c.timer->isRunning());
        QCOMPARE(c.timer->remainingSeconds(), remainingAtStart);
        // The row that is not a number has no end offset to compare with, so its target date is
        // left unchecked.
        if (!std::isnan(endOffset))
            QCOMPARE(c.timer->targetDate(), c.now() + endOffset);

        // Stops one tick short of the expiry. For the rows that expire on tick 1 this advances by
        // 0 and checks the state right after the start again.
        c.sim.advance(expiryTick - 1);
        QCOMPARE(c.expiries, 0);
        QVERIFY(c.timer->isRunning());
        // For the end at 2.5 s this gives 2.5 - 2 = 0.5. The clamp serves rows that start with
        // nothing left.
        QCOMPARE(c.timer->remainingSeconds(), std::max(remainingAtStart - (expiryTick - 1), 0.0));
        c.sim.advance(1);
        QCOMPARE(c.expiries, 1);
        // The manager has to be stopped before it calls the handler; otherwise a handler that
        // looks at the timer, or starts it again, would meet the old session.
        QVERIFY(!runningInHandler);
        c.verifyStopped();
        // Another hour of simulated time must not bring a second expiry.
        c.sim.advance(3600);
        QCOMPARE(c.expiries, 1);
    }

    void stopAndIndefiniteNeverExpire()
    {
        Countdown c;
        c.timer->start(Duration::oneHour());
        c.sim.advance(10);
        // Stopping early ends the session without calling the handler; the count is checked at the
        // end of the test.
        c.timer->stop();
        c.verifyStopped();

        c.timer->start(Duration::custom(5));
        c.timer->start(Duration::indefinite()); // replaces the countdown with none
        c.verifyStopped();

        // Two hours outlast both the hour that was stopped and the 5 s that were replaced, so a
        // leftover tick from either would show up as an expiry.
        c.sim.advance(7200);
        QCOMPARE(c.expiries, 0);
    }

    void extendMovesTheEndOnlyWhileRunning()
    {
        Countdown c;
        // With no session there is no end to move; extending must not start one.
        c.timer->extend(900);
        c.verifyStopped();

        c.timer->start(Duration::custom(20));
        // Copies the end before it is moved, as the fixed point for the later comparisons. The
        // dereference relies on a running session with an end.
        const Date end = *c.timer->targetDate();
        c.sim.advance(10);
        c.timer->extend(3600);
        // 20 s less the 10 s elapsed, plus 3600 s, is 3610 s: the extension adds to what is left
        // and does not restart the count.
        QCOMPARE(c.timer->remainingSeconds(), 3610.0);
        QCOMPARE(c.timer->targetDate(), end + 3600);
        // An unreadable amount would end the session at the next tick; it changes nothing.
        c.timer->extend(std::numeric_limits<double>::quiet_NaN());
        c.timer->extend(std::numeric_limits<double>::infinity());
        QCOMPARE(c.timer->targetDate(), end + 3600);

        // Goes to one second before the new end: 3610 - 3609 = 1. The original end, 10 s after the
        // extension, passes on the way without an expiry.
        c.sim.advance(3609);
        QCOMPARE(c.expiries, 0);
        QCOMPARE(c.timer->remainingSeconds(), 1.0);
        c.sim.advance(1);
        QCOMPARE(c.expiries, 1);
    }

    void expiryHandlerMayStartTheNextCountdown()
    {
        Countdown c;
        // Starts a countdown from inside the expiry of another. Only the first expiry does so;
        // without that condition each expiry would start the next and the timer would not come to
        // rest.
        c.timer->setOnExpired([&] {
            if (++c.expiries == 1)
                c.timer->start(Duration::custom(5));
        });
        c.timer->start(Duration::custom(2));
        c.sim.advance(2);
        QCOMPARE(c.expiries, 1);
        QVERIFY(c.timer->isRunning());
        // The full 5 s are left, so the tick that expired the old session neither counts against
        // the new one nor clears it after the handler returns.
        QCOMPARE(c.timer->remainingSeconds(), 5.0);
        // Exactly one call waits: the new session has its tick and the old one left none behind.
        // Two would mean double ticking.
        QCOMPARE(c.sim.scheduler.pendingCount(), 1);
        c.sim.advance(5);
        QCOMPARE(c.expiries, 2);
        c.verifyStopped();
    }

    // The ticks wait while the machine sleeps, but a sleep counts towards the session.
    void sleepCountsTowardsTheSession_data()
    {
        QTest::addColumn<Duration>("duration");
        QTest::addColumn<double>("sleep");
        QTest::addColumn<double>("remainingAfterWake");
        // The 611 s are 10 s before the sleep, 600 s asleep and 1 s for the tick after waking.
        QTest::newRow("end still ahead") << Duration::oneHour() << 600.0 << 3600.0 - 611.0;
        QTest::newRow("end passed during the sleep") << Duration::oneHour() << 7200.0 << 0.0;
        // 800003600 is one hour after the simulated start, so the "until" rows expect the same
        // numbers as the rows with a length.
        QTest::newRow("until, end still ahead") << Duration::until(Date(800003600.0)) << 600.0 << 3600.0 - 611.0;
        QTest::newRow("until, end passed during the sleep") << Duration::until(Date(800003600.0)) << 7200.0 << 0.0;
    }
    void sleepCountsTowardsTheSession()
    {
        QFETCH(Duration, duration);
        QFETCH(double, sleep);
        QFETCH(double, remainingAfterWake);
        Countdown c;
        c.timer->start(duration);
        c.sim.advance(10);
        // Time passes here without ticks, so the manager cannot find what is left by counting
        // them; it has to read a clock at the next tick.
        c.sim.clock.sleep(sleep);
        c.sim.advance(1); // the first tick after waking
        QCOMPARE(c.timer->remainingSeconds(), remainingAfterWake);
        // An end passed during the sleep gives a single expiry at the first tick after waking, not
        // one for each tick missed.
        QCOMPARE(c.expiries, remainingAfterWake > 0 ? 0 : 1);
        QCOMPARE(c.timer->isRunning(), remainingAfterWake > 0);
    }

    // A session of a length is elapsed time: setting the wall clock (NTP at boot, the user, a
    // time-zone change) neither lengthens nor shortens it, and the end it shows moves with the
    // clock. A session "until" a time follows the wall clock.
    void settingTheWallClockMovesOnlyAnEndOfTheClock_data()
    {
        QTest::addColumn<Duration>("duration");
        QTest::addColumn<double>("step"); // seconds the wall clock is set forward, 5 s into the session
        QTest::addColumn<int>("expiryTick");
        QTest::newRow("20 s, clock set back an hour") << Duration::custom(20) << -3600.0 << 20;
        QTest::newRow("20 s, clock set forward an hour") << Duration::custom(20) << 3600.0 << 20;
        QTest::newRow("an hour, clock set back a day") << Duration::oneHour() << -86400.0 << 3600;
        QTest::newRow("an hour, clock set forward 59 minutes") << Duration::oneHour() << 3540.0 << 3600;
        // 5 s in, the clock goes back 3600 s, so the end at 20 s is now 15 + 3600 = 3615 s away: 5
        // + 3615 = tick 3620.
        QTest::newRow("until, clock set back an hour") << Duration::until(Date(800000020.0)) << -3600.0 << 3620;
        // The clock jumps past the end, and the next tick, the sixth, notices it.
        QTest::newRow("until, clock set forward an hour") << Duration::until(Date(800000020.0)) << 3600.0 << 6;
    }
    void settingTheWallClockMovesOnlyAnEndOfTheClock()
    {
        QFETCH(Duration, duration);
        QFETCH(double, step);
        QFETCH(int, expiryTick);
        Countdown c;
        c.timer->start(duration);
        const Date end = *c.timer->targetDate();
        c.sim.advance(5);
        c.sim.clock.setNow(c.now() + step);

        // 5 s have passed and the last tick is kept for later, so 5 + (expiryTick - 6) + 1 adds up
        // to expiryTick. When expiryTick is 6 this advances by 0.
        c.sim.advance(expiryTick - 6);
        QCOMPARE(c.expiries, 0);
        if (expiryTick > 6) { // a tick has read the clock that was set
            // Only an "until" duration has an untilDate(); its end stays fixed on the wall clock.
            // For a length, the shown end moves by step so that it still lies the same elapsed
            // time ahead.
            const bool followsTheWall = duration.untilDate().has_value();
            QCOMPARE(c.timer->targetDate(), std::optional<Date>(followsTheWall ? end : end + step));
            QCOMPARE(c.timer->remainingSeconds(), 1.0);
        }
        c.sim.advance(1);
        QCOMPARE(c.expiries, 1);
        c.verifyStopped();
    }

    void publishedPropertiesAnnounceTheirChanges()
    {
        Countdown c;
        // The spies are attached before start(), so the changes made by the start itself are
        // counted too.
        QSignalSpy running(c.timer.get(), &TimerManager::isRunningChanged);
        QSignalSpy remaining(c.timer.get(), &TimerManager::remainingSecondsChanged);
        QSignalSpy target(c.timer.get(), &TimerManager::targetDateChanged);

        c.timer->start(Duration::custom(2));
        QCOMPARE(running.size(), 1);
        QCOMPARE(remaining.size(), 1);
        QCOMPARE(target.size(), 1);
        QCOMPARE(c.timer->property("isRunning").toBool(), true);
        QCOMPARE(c.timer->property("remainingSeconds").toDouble(), 2.0);
        QCOMPARE(c.timer->property("targetDate").toDateTime(), (c.now() + 2).toQDateTime());

        // An ordinary tick announces only the remaining seconds. The running state and the end
        // stay the same and must stay silent.
        c.sim.advance(1);
        QCOMPARE(running.size(), 1);
        QCOMPARE(remaining.size(), 2);
        QCOMPARE(remaining.last().first().toDouble(), 1.0);
        QCOMPARE(target.size(), 1);

        // Extending changes the seconds left and the end, but not the running state.
        c.timer->extend(60);
        QCOMPARE(remaining.size(), 3);
        QCOMPARE(target.size(), 2);

        c.timer->stop();
        QCOMPARE(running.size(), 2);
        QCOMPARE(running.last().first().toBool(), false);
        QCOMPARE(remaining.size(), 4);
        QCOMPARE(target.size(), 3);
        // QDateTime has no optional, so a missing end reaches property readers as an invalid date.
        QVERIFY(!c.timer->property("targetDate").toDateTime().isValid());

        // Stopping again changes nothing, so nothing is announced.
        c.timer->stop();
        // The sum is 2 running, 4 remaining and 3 target announcements, the same as before the
        // second stop().
        QCOMPARE(running.size() + remaining.size() + target.size(), 9);
    }

    void destroyedManagerStopsTicking()
    {
        Countdown c;
        c.timer->start(Duration::custom(2));
        // Destroys the manager in mid-session while the platform lives on. Its waiting call has to
        // go with it, or the advance below would call into a destroyed object.
        c.timer.reset();
        QCOMPARE(c.sim.scheduler.pendingCount(), 0);
        c.sim.advance(10);
        QCOMPARE(c.expiries, 0);
    }

    // The time left as shown counts the minutes begun: a session shows the time asked for at its
    // start, a minute less only once a whole minute has passed, and "1m" through its last minute.
    void shownTimeCountsTheMinutesBegun_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an hour exactly") << 3600.0 << QStringLiteral("1h");
        QTest::newRow("an hour, a second in") << 3599.0 << QStringLiteral("1h");
        QTest::newRow("an hour, a fraction in") << 3599.9999 << QStringLiteral("1h");
        // Minutes are rounded up: 3540 / 60 is exactly 59, while 3599 / 60 is a little under 60
        // and still counts as 60, shown as "1h".
        QTest::newRow("an hour, a minute in") << 3540.0 << QStringLiteral("59m");
        QTest::newRow("an hour, a minute and a second in") << 3539.0 << QStringLiteral("59m");
        QTest::newRow("two hours, a second in") << 7199.0 << QStringLiteral("2h");
        QTest::newRow("two hours, a minute in") << 7140.0 << QStringLiteral("1h 59m");
        QTest::newRow("a second over an hour") << 3601.0 << QStringLiteral("1h 1m");
        QTest::newRow("90 minutes, just started") << 5399.5 << QStringLiteral("1h 30m");
        QTest::newRow("two minutes") << 120.0 << QStringLiteral("2m");
        QTest::newRow("a minute and a fraction") << 60.2 << QStringLiteral("2m");
        QTest::newRow("the last minute begins") << 60.0 << QStringLiteral("1m");
        QTest::newRow("in the last minute") << 45.0 << QStringLiteral("1m");
        QTest::newRow("the last second begun") << 0.01 << QStringLiteral("1m");
        QTest::newRow("none") << 0.0 << QStringLiteral("0s");
        QTest::newRow("negative") << -5.0 << QStringLiteral("0s");
        QTest::newRow("not a number") << std::nan("") << QStringLiteral("0s");
        // Expects whatever formatInterval() gives for the same number, so the row ties the two
        // functions together without fixing the text.
        QTest::newRow("beyond any countdown") << 1e300 << Duration::formatInterval(1e300);
    }
    void shownTimeCountsTheMinutesBegun()
    {
        QFETCH(double, seconds);
        QFETCH(QString, shown);
        QCOMPARE(TimerManager::formatRemaining(seconds), shown);
    }

    // A countdown's text changes once a minute, and every change of text is a change of step.
    void countdownStepChangesWithTheText()
    {
        // Walks from 3 h 30 s down to 0 in halves of a second. A half is exact in binary, so the
        // walk lands precisely on whole minutes and on 0, where the text changes, as from "1h" at
        // 3540.5 to "59m" at 3540.
        for (double seconds = 3 * 3600.0 + 30; seconds > 0; seconds -= 0.5) {
            const double next = seconds - 0.5;
            const bool textChanges = TimerManager::formatRemaining(seconds) != TimerManager::formatRemaining(next);
            const bool stepChanges = TimerManager::countdownStep(seconds) != TimerManager::countdownStep(next);
            // Checked both ways: a text that changes within one step fails, and so does a step
            // that changes while the text stays the same.
            QVERIFY2(textChanges == stepChanges, qPrintable(QString::number(seconds)));
        }
    }
};

QUELVAR_TEST(TimerManagerTest);
#include "TimerManagerTest.moc"
