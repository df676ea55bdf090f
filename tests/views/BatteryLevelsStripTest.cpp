/*
 * Renders the battery strip in a real QML window and checks its geometry, texts and pixels against
 * the zones it was given. Most tests set the language, text mode or look first, then build a
 * QmlHarness and hand it to loadStrip, which passes in zones computed by BatteryLevelsStripModel;
 * items are then found by object name. One test drives the model alone, without a window.
 * Language, pseudo-localization and look are static settings shared by all tests, so cleanup puts
 * them back after each data row.
 */
#include "core/Localization.h"
#include "models/ProfileSetting.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "views/BatteryLevelsStripModel.h"
#include "views/UiStyle.h"

#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QFileInfo>
#include <QTest>

#include <algorithm>

using namespace quelvar;
using quelvar::test::QmlHarness;

namespace {

// The strip in a card, as the protection page shows it, for the zones of `limit` and `forceSleep`.
QQuickItem* loadStrip(QmlHarness& view, qint64 limit, qint64 forceSleep, QSize size = {520, 260})
{
    // The zones go in as a property of the root, and the strip binds to them through page.zones.
    // The last Item takes up the spare height, so the card is not stretched to fill the window.
    // Callers check the result for null before they look up any part of the strip.
    return view.loadSource(R"(
        import QtQuick
        import QtQuick.Layouts
        import Quelvar
        ColumnLayout {
            id: page
            property var zones
            TourCard {
                Layout.margins: 16
                BatteryLevelsStrip {
                    objectName: "protection.strip"
                    Layout.topMargin: 14
                    Layout.bottomMargin: 14
                    zones: page.zones
                }
            }
            Item { Layout.fillHeight: true }
        })",
                           {{QStringLiteral("zones"), BatteryLevelsStripModel::zonesFor(limit, forceSleep)}}, size);
}

// Switches the texts and the locale together, so words and number formats stay in step. Any code
// but "en" must have a bundle of its own, because the lookup result is dereferenced directly.
void useLanguage(const QString& code)
{
    Localization::setBundle(code == QLatin1String("en") ? Localization::mainBundle() : *Localization::lprojBundle(code),
                            QLocale(code));
}

} // namespace

// The battery diagram: bar segments in proportion to the 0–50 % span, the scale, and a legend line
// per zone.
class BatteryLevelsStripTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after every data row, also when a check has failed: a failed QVERIFY returns from the
    // test at once, so a reset at the end of the test body would be skipped and the next test
    // would start in the wrong language or look.
    void cleanup()
    {
        Localization::setPseudoLocalization(false);
        useLanguage(QStringLiteral("en"));
        UiStyle::setDefaultModern(true);
    }

    // The limit at its cap leaves the awake segment without width; the awake zone keeps its
    // legend line. Segments fill the bar side by side in zone order.
    void drawsTheZonesItIsGiven_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QList<qreal>>("widths");
        // The bar spans 50 points. The hard stop covers 0–10, so 10/50 = 0.2; the limit covers
        // 10–30, so 20/50 = 0.4; awake gets the remaining 30–50, again 0.4.
        QTest::newRow("limit 30") << qint64(30) << QStringList{"hardStop", "userLimit", "awake"} << QList<qreal>{0.2, 0.4, 0.4};
        QTest::newRow("limit at the cap") << qint64(50) << QStringList{"hardStop", "userLimit", "awake"}
                                          << QList<qreal>{0.2, 0.8, 0.0};
        // With a limit of 0 there is no userLimit zone at all, and awake starts straight after the
        // hard stop: (50 − 10)/50 = 0.8.
        QTest::newRow("no limit") << qint64(0) << QStringList{"hardStop", "awake"} << QList<qreal>{0.2, 0.8};
    }

    void drawsTheZonesItIsGiven()
    {
        QFETCH(qint64, limit);
        QFETCH(QStringList, kinds);
        QFETCH(QList<qreal>, widths);
        // Pseudo-localization makes texts show their keys and arguments, such as
        // settings.percent(50), so the comparisons below do not depend on any translation.
        Localization::setPseudoLocalization(true);
        QmlHarness view;
        QVERIFY2(loadStrip(view, limit, 0), qPrintable(view.errors().join(u'\n')));
        // A QML warning, for instance from a broken binding, does not make loading fail, so it
        // needs its own check.
        QVERIFY2(view.warnings().isEmpty(), qPrintable(view.warnings().join(u'\n')));

        const QRectF bar = QmlHarness::sceneRect(view.find(QStringLiteral("protection.strip.bar")));
        QCOMPARE(bar.height(), 14.0);
        // Running edge: each segment with a width must begin where the previous one ended.
        qreal left = bar.left();
        for (qsizetype i = 0; i < kinds.size(); ++i) {
            const QString name = QStringLiteral("protection.strip.segment.") + kinds[i];
            QQuickItem* segment = view.find(name);
            QVERIFY2(segment, qPrintable(name));
            const QRectF area = QmlHarness::sceneRect(segment);
            QVERIFY2(qAbs(area.width() - bar.width() * widths[i]) < 0.5, qPrintable(name));
            // A segment without width has no position worth checking and leaves the running edge
            // where it was.
            if (widths[i] > 0) {
                QVERIFY2(qAbs(area.left() - left) < 0.5, qPrintable(name));
                left = area.right();
            }

            const QString line = QStringLiteral("protection.strip.legend.") + kinds[i];
            QVERIFY2(QmlHarness::isShown(view.find(line)), qPrintable(line));
            QCOMPARE(QmlHarness::text(view.find(line + QStringLiteral(".text"))),
                     BatteryLevelsStripModel::legendKey(*fromRawValue<BatteryZone::Kind>(kinds[i])));
        }
        // The last visible segment must end at the bar's right edge, so together the segments
        // leave no gap and do not overrun.
        QVERIFY(qAbs(left - bar.right()) < 0.5);
        // Awake begins at the limit, or at the hard stop's 10 when there is none: a limit of 30
        // gives "settings.percent(30) +".
        const QString awakeRange = QStringLiteral("settings.percent(%1) +").arg(limit > 0 ? limit : 10);
        QCOMPARE(QmlHarness::text(view.find(QStringLiteral("protection.strip.legend.awake.range"))), awakeRange);
        QCOMPARE(QmlHarness::text(view.find(QStringLiteral("protection.strip.scale.start"))), QStringLiteral("settings.percent(0)"));
        QCOMPARE(QmlHarness::text(view.find(QStringLiteral("protection.strip.scale.end"))), QStringLiteral("settings.percent(50)"));
        // Each legend line reads as one element: its range and its name.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.find(QStringLiteral("protection.strip.legend.awake")));
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), awakeRange + QStringLiteral(" settings.battery.zone.awake"));
    }

    // A zone shows one colour from end to end, the rounded ends of the bar included: its colour is
    // see-through, so any part painted twice would stand out as a band of its own.
    void eachZoneIsOneColour_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("forceSleep");
        QTest::newRow("hard stop rounds the start") << qint64(30) << qint64(0);
        QTest::newRow("limit rounds the end") << qint64(50) << qint64(0);
        QTest::newRow("emergency") << qint64(25) << qint64(5);
    }

    void eachZoneIsOneColour()
    {
        QFETCH(qint64, limit);
        QFETCH(qint64, forceSleep);
        QmlHarness view;
        QVERIFY2(loadStrip(view, limit, forceSleep), qPrintable(view.errors().join(u'\n')));
        const QImage picture = view.window()->grabWindow();
        // The grabbed picture is in device pixels while scene rectangles are in logical ones, so
        // every coordinate is multiplied by this ratio before a pixel is read.
        const qreal ratio = picture.devicePixelRatio();
        const QRectF bar = QmlHarness::sceneRect(view.find(QStringLiteral("protection.strip.bar")));
        const int row = int(bar.center().y() * ratio);
        for (const QVariant& zone : BatteryLevelsStripModel::zonesFor(limit, forceSleep)) {
            const QString kind = zone.toMap().value(QStringLiteral("kind")).toString();
            const QRectF segment = QmlHarness::sceneRect(view.find(QStringLiteral("protection.strip.segment.") + kind));
            // Half the bar's height is cut from both ends below. With a bar 14 high, a segment
            // under 18 wide would leave fewer than 4 units to compare, and one without width would
            // leave none.
            if (segment.width() < bar.height() + 4)
                continue;
            // Along the bar's middle line, short of the capsule's round tips and the seams.
            const int first = int((segment.left() + bar.height() / 2) * ratio);
            const int last = int((segment.right() - bar.height() / 2) * ratio);
            // The reference comes from the picture itself, at the segment's centre, because a
            // see-through colour is drawn blended with the card behind it.
            const QColor expected = picture.pixelColor(int(segment.center().x() * ratio), row);
            for (int x = first; x <= last; ++x) {
                const QColor seen = picture.pixelColor(x, row);
                const int difference = std::max({qAbs(seen.red() - expected.red()), qAbs(seen.green() - expected.green()),
                                                 qAbs(seen.blue() - expected.blue())});
                // Two steps per channel leave room for rounding in the blend; a part painted twice
                // would differ by more.
                QVERIFY2(difference <= 2, qPrintable(QStringLiteral("%1 at %2: %3, elsewhere %4")
                                                         .arg(kind)
                                                         .arg(x / ratio - bar.left())
                                                         .arg(seen.name(), expected.name())));
            }
        }
    }

    // A language writes a percentage one way wherever it shows: the scale, a zone's range and a
    // profile's value ("30%" in English, "30 %" in Czech).
    void percentagesTakeTheLanguagesForm_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("scaleEnd");
        QTest::addColumn<QString>("limitRange");
        QTest::addColumn<QString>("awakeRange");
        QTest::addColumn<QString>("profileValue");
        QTest::newRow("English") << "en" << "50%" << "10–30%" << "30% +" << "30%";
        QTest::newRow("Czech") << "cs" << "50 %" << "10–30 %" << "30 % +" << "30 %";
    }

    void percentagesTakeTheLanguagesForm()
    {
        QFETCH(QString, language);
        QFETCH(QString, scaleEnd);
        QFETCH(QString, limitRange);
        QFETCH(QString, awakeRange);
        QFETCH(QString, profileValue);
        // Set before the view is built, so the strip is created with its texts already in this
        // language.
        useLanguage(language);
        QmlHarness view;
        QVERIFY2(loadStrip(view, 30, 0), qPrintable(view.errors().join(u'\n')));
        QCOMPARE(QmlHarness::text(view.find(QStringLiteral("protection.strip.scale.end"))), scaleEnd);
        QCOMPARE(QmlHarness::text(view.find(QStringLiteral("protection.strip.legend.userLimit.range"))), limitRange);
        QCOMPARE(QmlHarness::text(view.find(QStringLiteral("protection.strip.legend.awake.range"))), awakeRange);
        // The same 30 formatted by ProfileSetting, without the strip, must agree with what the
        // legend shows.
        QCOMPARE(ProfileSetting(ProfileSetting::batteryLimitPercent).textOf(qint64(30)), profileValue);
    }

    // A zone it cannot read is logged and left out; the others are still drawn.
    void leavesOutUnreadableZones()
    {
        test::LogCapture log;
        BatteryLevelsStripModel model;
        // The first entry fails on its kind, since "Awake" is not spelled like the raw name
        // "awake"; the second has a known kind but a lower bound that is not a number. Only the
        // third is readable.
        model.setZones({QVariantMap{{QStringLiteral("kind"), QStringLiteral("Awake")}, {QStringLiteral("lower"), 10}, {QStringLiteral("upper"), 100}},
                        QVariantMap{{QStringLiteral("kind"), QStringLiteral("hardStop")}, {QStringLiteral("lower"), QStringLiteral("x")}},
                        BatteryLevelsStripModel::toVariant(BatteryZone{BatteryZone::Kind::awake, 10, 100})});
        QCOMPARE(model.legend().size(), 1);
        // The zone runs to 100 but the bar ends at 50, so its share is (50 − 10)/50 = 0.8.
        QCOMPARE(model.segments().first().toMap().value(QStringLiteral("fraction")).toDouble(), 0.8);
        // One log line for each zone left out.
        QCOMPARE(log.startingWith(QStringLiteral("Battery strip left out a zone")).size(), 2);
    }

    // Pictures for review: the emergency, the hard floor, a limit and the awake zone, in both
    // languages and both looks.
    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("modern");
        for (const char* language : {"en", "cs"}) {
            for (bool modern : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(QLatin1String(language), modern ? "modern" : "classic")))
                    << QString::fromLatin1(language) << modern;
        }
    }

    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(bool, modern);
        useLanguage(language);
        // The default look is chosen before the harness exists, so the whole view is built in it.
        UiStyle::setDefaultModern(modern);
        QmlHarness view;
        QVERIFY(loadStrip(view, 25, 5));
        const QString path = view.screenshot(
            QStringLiteral("battery-strip-%1-%2").arg(language, modern ? QStringLiteral("modern") : QStringLiteral("classic")));
        // Only the file's existence is checked; the look of the picture is left to whoever views
        // it.
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }
};

QUELVAR_TEST(BatteryLevelsStripTest);
#include "BatteryLevelsStripTest.moc"
