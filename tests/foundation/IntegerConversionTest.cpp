/*
 * Feeds awkward doubles to two conversions into qint64: `truncated` gives an empty optional when
 * the value has no place in the range, while `saturated` settles on the nearer limit. The second
 * table expects the same saturation from clock readings built from seconds, and then again when a
 * reading close to the top is advanced. Each `_data` slot fills the rows that Qt Test hands, one
 * at a time, to the slot sharing its name.
 */
#include "foundation/Clock.h"
#include "foundation/IntegerConversion.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace quelvar;

namespace {
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
// One more than kMax. A double holds this value exactly but cannot hold kMax, which rounds up to
// it, so this is the first double that no longer fits.
constexpr double kTwoTo63 = 9223372036854775808.0;
} // namespace

class IntegerConversionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void convertsOnlyWhatFits_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<std::optional<qint64>>("truncated");
        QTest::addColumn<qint64>("saturated");

        const auto none = std::optional<qint64>();
        // Doubles just under 2^63 lie 1024 apart, so this is 2^63 - 1024 and casts to qint64
        // exactly.
        const double belowTwoTo63 = std::nextafter(kTwoTo63, 0.0);
        QTest::newRow("fraction") << 2.9 << std::optional<qint64>(2) << qint64(2);
        QTest::newRow("negative fraction") << -2.9 << std::optional<qint64>(-2) << qint64(-2);
        QTest::newRow("largest double below 2^63") << belowTwoTo63 << std::optional<qint64>(qint64(belowTwoTo63))
                                                   << qint64(belowTwoTo63);
        // The range is lopsided: -2^63 is kMin itself, whereas +2^63 in the next row is already
        // out.
        QTest::newRow("-2^63 fits") << -kTwoTo63 << std::optional<qint64>(kMin) << kMin;
        QTest::newRow("2^63") << kTwoTo63 << none << kMax;
        QTest::newRow("below -2^63") << -1e19 << none << kMin;
        QTest::newRow("huge") << 1e300 << none << kMax;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << none << kMax;
        QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity() << none << kMin;
        // NaN has no nearer limit, so saturation gives 0.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << none << qint64(0);
    }
    void convertsOnlyWhatFits()
    {
        QFETCH(double, value);
        QTEST(IntegerConversion::truncated(value), "truncated");
        QTEST(IntegerConversion::saturated(value), "saturated");
    }

    // Clock readings are built from seconds that can come from settings and readings.
    void clockReadingsSaturate_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("nanoseconds");
        QTest::newRow("tenth of a second") << 0.1 << qint64(100000000);
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
        QTest::newRow("huge") << 1e300 << kMax;
        QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity() << kMin;
    }
    void clockReadingsSaturate()
    {
        QFETCH(double, seconds);
        QFETCH(qint64, nanoseconds);
        QCOMPARE(SuspendingInstant::fromSeconds(seconds).sinceOrigin().count(), nanoseconds);

        // Moving a reading that is already far along neither wraps nor goes undefined.
        const SuspendingInstant late(std::chrono::nanoseconds(kMax - 10));
        const SuspendingInstant moved = late.advanced(seconds);
        // Only 10 ns are left below kMax, so a longer step must stop there. Otherwise the plain
        // sum is exact: for -infinity it is kMax - 10 + kMin = -11, without overflow.
        if (nanoseconds > 10)
            QCOMPARE(moved.sinceOrigin().count(), kMax);
        else
            QCOMPARE(moved.sinceOrigin().count(), kMax - 10 + nanoseconds);
    }
};

QUELVAR_TEST(IntegerConversionTest);
#include "IntegerConversionTest.moc"
