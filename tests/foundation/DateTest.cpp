/*
 * Checks Date's conversions between its 2001 reference point, Unix time and QDateTime, its
 * equality and hashing, and the three readings a Clock gives: wall time, time that stops during
 * sleep and time that doesn't. ManualClock makes the sleep case exact, while the system clock can
 * only be held to lower bounds.
 */
#include "foundation/Clock.h"
#include "foundation/Date.h"
#include "support/TestRegistry.h"

#include <QSet>
#include <QTest>

using namespace quelvar;

class DateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void convertsBetweenEpochs()
    {
        const Date reference;
        // From 1970 to 2001 there are 31 years with 8 leap days, so 11323 days of 86400 seconds.
        QCOMPARE(reference.unixTime(), 978307200.0);
        QCOMPARE(reference.toQDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
        const Date date = Date::fromQDateTime(QDateTime(QDate(2025, 3, 30), QTime(1, 30), Qt::UTC));
        QCOMPARE(date.toQDateTime(), QDateTime(QDate(2025, 3, 30), QTime(1, 30), Qt::UTC));
        QCOMPARE(Date::fromUnixTime(date.unixTime()), date);
        QCOMPARE(date.toIsoString(), QStringLiteral("2025-03-30T01:30:00.000Z"));
    }

    void treatsNegativeZeroAsZero()
    {
        const Date plus(0.0);
        const Date minus(-0.0);
        QCOMPARE(plus, minus);
        // The two zeros compare equal but differ in their sign bit. A hash of the raw bits would
        // break the rule that equal keys hash alike, and the set below could hold both.
        QCOMPARE(qHash(plus), qHash(minus));
        QCOMPARE(std::hash<Date>{}(plus), std::hash<Date>{}(minus));
        QCOMPARE(QSet<Date>({plus, minus}).size(), 1);
    }

    void outOfRangeDateHasNoQDateTime()
    {
        QVERIFY(!Date(std::numeric_limits<double>::infinity()).toQDateTime().isValid());
        QVERIFY(!Date(std::nan("")).toQDateTime().isValid());
        QVERIFY(!Date(1e300).toQDateTime().isValid());
        QVERIFY(Date::distantFuture().toQDateTime().isValid());
    }

    void manualClockSleepStopsOnlyTheSuspendingClock()
    {
        ManualClock clock(Date(1000.0));
        const auto suspending = clock.suspendingNow();
        const auto continuous = clock.continuousNow();
        clock.advance(10);
        clock.sleep(3600);
        QCOMPARE(clock.now(), Date(1000.0 + 10 + 3600));
        // The 3600 seconds of sleep are missing here, but count in the wall time above and the
        // continuous time below.
        QCOMPARE(clock.suspendingNow().secondsSince(suspending), 10.0);
        QCOMPARE(clock.continuousNow().secondsSince(continuous), 3610.0);
    }

    void systemClocksMoveForward()
    {
        const Clock& clock = Clock::system();
        const auto suspending = clock.suspendingNow();
        const auto continuous = clock.continuousNow();
        // 1.7e9 falls in November 2023, so the machine's clock must be set later than that.
        QVERIFY(clock.now() > Date::fromUnixTime(1.7e9));
        QVERIFY(clock.suspendingNow() >= suspending);
        QVERIFY(clock.continuousNow() >= continuous);
        // Boot time includes every sleep, so it is never behind the monotonic clock.
        QVERIFY(clock.continuousNow().seconds() >= clock.suspendingNow().seconds() - 1);
    }
};

QUELVAR_TEST(DateTest);
#include "DateTest.moc"
