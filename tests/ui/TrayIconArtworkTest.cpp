#include "TrayLegibility.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "ui/TrayIconArtwork.h"
#include "ui/TrayIconEngine.h"

#include <QPainter>

#include <QTest>

using namespace quelvar;
using Reading = PanelAppearance::Reading;
using Shade = PanelAppearance::Shade;

Q_DECLARE_METATYPE(Reading)

namespace {

const QList<int> kSizes{16, 22, 24, 32, 48};

// What the desktop may tell of the panel: nothing, dark or light.
void addPanelReadings()
{
    QTest::addColumn<Reading>("panel");
    QTest::newRow("nothing told") << Reading{};
    QTest::newRow("dark panel") << Reading{Shade::dark, std::nullopt};
    QTest::newRow("light panel") << Reading{Shade::light, std::nullopt};
}

} // namespace

// The pictures a tray that draws pictures shows: they read on a dark and on a light panel whatever
// the desktop told, and the two states stay apart.
class TrayIconArtworkTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsOnDarkAndLightPanels_data()
    {
        addPanelReadings();
    }
    void readsOnDarkAndLightPanels()
    {
        QFETCH(Reading, panel);
        for (MenuBarIconStyle style : MenuBarIconStyle::allCases()) {
            for (bool active : {false, true}) {
                const TemplateImage icon = style.image(active);
                for (int pixels : kSizes) {
                    const QImage picture = TrayIconArtwork::draw(icon, pixels, panel);
                    QCOMPARE(picture.size(), QSize(pixels, pixels));
                    for (QRgb back : {test::kDarkPanel, test::kLightPanel}) {
                        const test::Legibility seen = test::legibility(picture, back);
                        const QByteArray where = style.rawValue().toLatin1() + (active ? " active " : " idle ") + QByteArray::number(pixels)
                                                 + " px on " + QByteArray::number(back, 16);
                        QVERIFY2(seen.strongest >= test::kLeastContrast, where.constData());
                        QVERIFY2(seen.tracedEdge >= 0.95, (where + " edge " + QByteArray::number(seen.tracedEdge)).constData());
                    }
                }
            }
        }
    }

    void theGlyphTakesTheInkThePanelAsksFor()
    {
        const TemplateImage icon = MenuBarIconStyle(MenuBarIconStyle::ring).image(true);
        const auto centre = [&](const Reading& panel) { return TrayIconArtwork::draw(icon, 24, panel).pixel(12, 12) & 0xffffff; };
        QVERIFY(TrayIconArtwork::relativeLuminance(centre(Reading{Shade::dark, std::nullopt})) > 0.8);
        QVERIFY(TrayIconArtwork::relativeLuminance(centre(Reading{Shade::light, std::nullopt})) < 0.05);
        QCOMPARE(centre(Reading{Shade::dark, 0x8ae234u}), 0x8ae234u);
    }

    // Active is the filled glyph, idle its outline, and so they must look on every panel, drawn
    // for whatever the desktop told: the filled one shows more figure than the outline (a filled
    // glyph that reads as its rim shows less).
    void activeIsFilledAndIdleAnOutlineOnEveryPanel_data()
    {
        addPanelReadings();
    }
    void activeIsFilledAndIdleAnOutlineOnEveryPanel()
    {
        QFETCH(Reading, panel);
        // The panels a picture may land on: both where nothing was told, else the one told.
        QList<QRgb> backs{test::kDarkPanel, test::kLightPanel};
        if (panel.shade != Shade::unknown)
            backs = {panel.shade == Shade::dark ? test::kDarkPanel : test::kLightPanel};
        for (MenuBarIconStyle style : MenuBarIconStyle::allCases()) {
            for (int pixels : {22, 32}) {
                const QImage active = TrayIconArtwork::draw(style.image(true), pixels, panel);
                const QImage idle = TrayIconArtwork::draw(style.image(false), pixels, panel);
                for (QRgb back : backs) {
                    const double filled = double(test::figurePixels(active, back)) / std::max(1, test::figurePixels(idle, back));
                    const QString where = style.rawValue() + QStringLiteral(" %1 px on #%2: active/idle figure %3")
                                                                 .arg(pixels)
                                                                 .arg(back & 0xffffff, 6, 16, QLatin1Char('0'))
                                                                 .arg(filled, 0, 'f', 2);
                    QVERIFY2(filled >= 1.1, qPrintable(where));
                }
            }
        }
    }

    // Where nothing tells the panel's shade, the plate covers every pixel: a tray that cannot blend
    // a see-through corner paints it in a colour of its own (light, around a dark plate on a black
    // panel).
    void thePlateLeavesNothingSeeThrough()
    {
        for (MenuBarIconStyle style : MenuBarIconStyle::allCases()) {
            for (int pixels : kSizes) {
                const QImage picture = TrayIconArtwork::draw(style.image(true), pixels, Reading{});
                for (int y = 0; y < pixels; ++y) {
                    for (int x = 0; x < pixels; ++x)
                        QVERIFY2(qAlpha(picture.pixel(x, y)) == 255, qPrintable(QStringLiteral("%1 px at %2,%3").arg(pixels).arg(x).arg(y)));
                }
            }
        }
    }

    // A tray that embeds the icon paints it into a window as tall as its panel (trayer: 22 by
    // 30), through QIcon::paint as Qt's tray does: on a plate, the plate reaches every edge of the
    // window; on a panel of known shade, what is round the square stays see-through.
    void theIconFillsTheWindowATrayGives_data()
    {
        QTest::addColumn<Reading>("panel");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("filled");
        QTest::newRow("nothing told, taller") << Reading{} << QSize(22, 30) << true;
        QTest::newRow("nothing told, wider") << Reading{} << QSize(30, 24) << true;
        QTest::newRow("dark panel, taller") << Reading{Shade::dark, std::nullopt} << QSize(22, 30) << false;
    }
    void theIconFillsTheWindowATrayGives()
    {
        QFETCH(Reading, panel);
        QFETCH(QSize, window);
        QFETCH(bool, filled);
        const QIcon icon(new TrayIconEngine(MenuBarIconStyle(MenuBarIconStyle::coffee).image(true), panel));
        QImage painted(window, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        {
            QPainter painter(&painted);
            icon.paint(&painter, painted.rect());
        }
        const int side = std::min(window.width(), window.height());
        const QImage square = TrayIconArtwork::draw(MenuBarIconStyle(MenuBarIconStyle::coffee).image(true), side, panel);
        // The picture itself, whole, in the middle.
        const QPoint corner((window.width() - side) / 2, (window.height() - side) / 2);
        QCOMPARE(painted.copy(QRect(corner, QSize(side, side))), square.convertToFormat(painted.format()));
        for (const QPoint edge : {QPoint(0, 0), QPoint(window.width() - 1, window.height() - 1), QPoint(window.width() / 2, 0)}) {
            const QRgb pixel = painted.pixel(edge);
            QVERIFY2(filled ? pixel == square.pixel(0, 0) : qAlpha(pixel) == 0, qPrintable(QStringLiteral("#%1 at %2,%3").arg(pixel, 8, 16, QLatin1Char('0')).arg(edge.x()).arg(edge.y())));
        }
    }

    void contrastFollowsTheWcagFormula()
    {
        QCOMPARE(qRound(TrayIconArtwork::contrast(0xff000000, 0xffffffff) * 100), 2100);
        QCOMPARE(TrayIconArtwork::contrast(0xff777777, 0xff777777), 1.0);
        QCOMPARE(qRound(TrayIconArtwork::contrast(0xff767676, 0xffffffff) * 100), 454);
    }

    // Every style, idle and active, at tray size and magnified, on a dark and a light panel: one
    // sheet per reading, for review.
    void sheetsForReview()
    {
        const QList<std::pair<QString, Reading>> readings{{QStringLiteral("unknown"), Reading{}},
                                                          {QStringLiteral("dark"), Reading{Shade::dark, std::nullopt}},
                                                          {QStringLiteral("light"), Reading{Shade::light, std::nullopt}}};
        for (const auto& [name, panel] : readings) {
            QList<QList<QImage>> rows;
            for (MenuBarIconStyle style : MenuBarIconStyle::allCases())
                rows.append({TrayIconArtwork::draw(style.image(false), 22, panel), TrayIconArtwork::draw(style.image(true), 22, panel)});
            const QString path = QDir(test::QmlHarness::artifactsFolder()).filePath(QStringLiteral("tray-icons-%1.png").arg(name));
            QVERIFY(QDir().mkpath(test::QmlHarness::artifactsFolder()));
            QVERIFY(test::panelSheet(rows, 3).save(path));
        }
    }
};

QUELVAR_TEST(TrayIconArtworkTest);
#include "TrayIconArtworkTest.moc"
