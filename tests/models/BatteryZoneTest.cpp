/*
 * Feeds pairs of limit and force-sleep levels to BatteryZone::forThresholds and turns each
 * returned zone into one line of text to compare with the expected list. The rows include levels
 * that are zero, negative, too high or overlapping. The localization bundle is shared state, set
 * up before and reset after each run, since the range texts depend on it.
 */
#include "foundation/LocalizedText.h"
#include "models/BatteryZone.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

// The zones of the protection page's battery diagram, built from the limit and the emergency's
// force-sleep level, with their legend ranges (in the language's percent form) and shares of the
// bar.
class BatteryZoneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every data row and cleanup() after it, so the percent form is in
    // place for each rangeText() call.
    void init()
    {
        Localization::setBundle(StringTable(QStringLiteral("en"), {{QStringLiteral("settings.percent"), QStringLiteral("%1%")}}),
                                QLocale(QLocale::English));
    }

    void cleanup() { Localization::setBundle(StringTable(), QLocale(QLocale::English)); }

    void zonesForThresholds_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("forceSleep");
        // "kind lower–upper share" per zone, in order.
        QTest::addColumn<QStringList>("zones");
        // The bar spans 0 to 50%, so a share is a zone's width over 50: 10 / 50 = 0.2 and 40 / 50
        // = 0.8.
        QTest::newRow("no limit, no emergency") << qint64(0) << qint64(0)
                                                << QStringList{"hardStop 0–10% 0.2", "awake 10% + 0.8"};
        QTest::newRow("limit 30") << qint64(30) << qint64(0)
                                  << QStringList{"hardStop 0–10% 0.2", "userLimit 10–30% 0.4", "awake 30% + 0.4"};
        // The awake zone has no share of the bar but keeps its legend line.
        QTest::newRow("limit at the cap") << qint64(50) << qint64(0)
                                          << QStringList{"hardStop 0–10% 0.2", "userLimit 10–50% 0.8", "awake 50% + 0"};
        QTest::newRow("limit beyond the cap") << qint64(80) << qint64(0)
                                              << QStringList{"hardStop 0–10% 0.2", "userLimit 10–50% 0.8", "awake 50% + 0"};
        // A limit below 10 adds no zone of its own.
        QTest::newRow("limit under the floor") << qint64(5) << qint64(0)
                                               << QStringList{"hardStop 0–10% 0.2", "awake 10% + 0.8"};
        QTest::newRow("emergency at 5") << qint64(0) << qint64(5)
                                        << QStringList{"forcedSleep 0–5% 0.1", "hardStop 5–10% 0.1", "awake 10% + 0.8"};
        // The emergency level passes 10, so no hard stop is left and the user's zone starts at 15:
        // 5 / 50 = 0.1.
        QTest::newRow("emergency above the floor") << qint64(20) << qint64(15)
                                                   << QStringList{"forcedSleep 0–15% 0.3", "userLimit 15–20% 0.1",
                                                                  "awake 20% + 0.6"};
        // The level 35 is cut to 20, giving 20 / 50 = 0.4.
        QTest::newRow("emergency beyond its range") << qint64(0) << qint64(35)
                                                    << QStringList{"forcedSleep 0–20% 0.4", "awake 20% + 0.6"};
        QTest::newRow("negative levels") << qint64(-3) << qint64(-7)
                                         << QStringList{"hardStop 0–10% 0.2", "awake 10% + 0.8"};
    }

    void zonesForThresholds()
    {
        QFETCH(qint64, limit);
        QFETCH(qint64, forceSleep);
        QFETCH(QStringList, zones);
        QStringList described;
        double total = 0;
        for (const BatteryZone& zone : BatteryZone::forThresholds(limit, forceSleep)) {
            // QString::number keeps six significant digits by default, which hides rounding noise
            // in the shares.
            described.append(rawValue(zone.kind) + u' ' + zone.rangeText() + u' ' + QString::number(zone.barFraction()));
            total += zone.barFraction();
        }
        QCOMPARE(described, zones);
        QCOMPARE(total, 1.0);
    }
};

QUELVAR_TEST(BatteryZoneTest);
#include "BatteryZoneTest.moc"
