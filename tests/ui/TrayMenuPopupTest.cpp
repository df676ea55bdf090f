#include "MenuHarness.h"
#include "foundation/LocalizedText.h"
#include "models/Profile.h"
#include "support/MostFrequent.h"
#include "support/TestRegistry.h"
#include "ui/TrayIconArtwork.h"
#include "ui/TrayMenuPlacement.h"
#include "views/LookCheck.h"

#include <QDir>
#include <QTest>

#include <optional>

using namespace quelvar;

using PlacementScreens = QList<TrayMenuPlacement::Screen>;
Q_DECLARE_METATYPE(PlacementScreens)

// The program's own popup of the tray menu (an XEmbed tray, a Control-click): where it opens, and
// how it draws the items that cannot be chosen.
class TrayMenuPopupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensBesideTheItemOnItsScreen_data()
    {
        QTest::addColumn<PlacementScreens>("screens");
        QTest::addColumn<QRect>("item");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QPoint>("expected");
        const QRect full(0, 0, 1920, 1080);
        const QPoint nowhere(-1, -1);
        // The menu is 240x300 throughout.
        QTest::newRow("top panel: below the item, inside the free area")
            << PlacementScreens{{full, QRect(0, 32, 1920, 1048)}} << QRect(1000, 4, 24, 24) << nowhere << QPoint(1000, 32);
        QTest::newRow("bottom panel: above the item")
            << PlacementScreens{{full, QRect(0, 0, 1920, 1048)}} << QRect(1000, 1052, 24, 24) << nowhere << QPoint(1000, 1048 - 300);
        QTest::newRow("left panel: to its right")
            << PlacementScreens{{full, QRect(32, 0, 1888, 1080)}} << QRect(4, 500, 24, 24) << nowhere << QPoint(32, 500);
        QTest::newRow("right panel: to its left")
            << PlacementScreens{{full, QRect(0, 0, 1888, 1080)}} << QRect(1892, 500, 24, 24) << nowhere << QPoint(1888 - 240, 500);
        // A panel that reserves no strip (trayer by default): the edge the item is nearest to, the
        // top or bottom where it touches two.
        QTest::newRow("top right corner, no strip reserved")
            << PlacementScreens{{full, full}} << QRect(1896, 0, 24, 32) << nowhere << QPoint(1920 - 240, 32);
        QTest::newRow("bottom left corner, no strip reserved")
            << PlacementScreens{{full, QRect()}} << QRect(0, 1048, 24, 32) << nowhere << QPoint(0, 1048 - 300);
        QTest::newRow("left panel low down, no strip reserved")
            << PlacementScreens{{full, full}} << QRect(4, 1000, 24, 24) << nowhere << QPoint(28, 1080 - 300);
        // Without the item's geometry the click stands in for it, and the panel's strip stays clear.
        QTest::newRow("no geometry: the click on a top panel")
            << PlacementScreens{{full, QRect(0, 32, 1920, 1048)}} << QRect() << QPoint(700, 10) << QPoint(700, 32);
        QTest::newRow("no geometry: the click on a bottom panel")
            << PlacementScreens{{full, QRect(0, 0, 1920, 1048)}} << QRect() << QPoint(700, 1070) << QPoint(700, 1048 - 300);
        // Two screens side by side: the menu stays on the item's, whichever is first.
        const PlacementScreens twoScreens{{full, QRect(0, 32, 1920, 1048)}, {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 992)}};
        QTest::newRow("two screens: item at the right end of the first")
            << twoScreens << QRect(1896, 4, 24, 24) << nowhere << QPoint(1920 - 240, 32);
        QTest::newRow("two screens: bottom panel of the second")
            << twoScreens << QRect(3150, 996, 24, 24) << nowhere << QPoint(3200 - 240, 992 - 300);
        QTest::newRow("two screens: no geometry, click on the second")
            << PlacementScreens{twoScreens.constLast(), twoScreens.constFirst()} << QRect() << QPoint(1925, 1010) << QPoint(1925, 992 - 300);
        // A menu that fits on neither side takes the roomier one, inside the screen.
        QTest::newRow("small screen, top panel: from the free area's top")
            << PlacementScreens{{QRect(0, 0, 640, 240), QRect(0, 32, 640, 208)}} << QRect(300, 4, 24, 24) << nowhere << QPoint(300, 32);
    }
    void opensBesideTheItemOnItsScreen()
    {
        QFETCH(PlacementScreens, screens);
        QFETCH(QRect, item);
        QFETCH(QPoint, cursor);
        QFETCH(QPoint, expected);
        const QSize menu(240, 300);
        const QPoint at = TrayMenuPlacement::position(item, cursor, menu, screens);
        QCOMPARE(at, expected);
        QVERIFY(!QRect(at, menu).intersects(item));
    }

    // A section header ("Profiles") is drawn in one flat ink that reads on the menu: no etched
    // shadow in the palette's light colour beside the text (which smears it on a dark menu), and
    // no grey too faint to read.
    void disabledItemsAreFlatAndReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void disabledItemsAreFlatAndReadable()
    {
        QFETCH(bool, dark);
        std::optional<test::ScopedApplicationPalette> palette;
        if (dark)
            palette.emplace(test::darkApplicationPalette());
        test::MenuHarness harness;
        harness.state().setProfiles(Profile::defaultProfiles());
        const std::unique_ptr<QMenu> menu = harness.builder->buildMenu();
        menu->resize(menu->sizeHint());
        const QImage image = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QDir().mkpath(test::QmlHarness::artifactsFolder());
        image.save(QDir(test::QmlHarness::artifactsFolder()).filePath(QStringLiteral("tray-menu-popup-%1.png").arg(QTest::currentDataTag())));
        QAction* const header = test::findItem(*menu, L(QStringLiteral("menu.profiles")));
        QVERIFY(header && !header->isEnabled());

        // The item's row inside the menu's frame.
        const QRect row = menu->actionGeometry(header).adjusted(3, 0, -3, 0);
        QHash<QRgb, int> counts;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                ++counts[image.pixel(x, y)];
        const QRgb ground = test::mostFrequent(counts);
        counts.remove(ground);
        // The ink: the colour of the text's solid pixels, the most frequent after the background.
        const QRgb ink = test::mostFrequent(counts);
        // Flat: no pixel stands out from the background more than the ink does (an etched
        // shadow's does, on a dark menu).
        const double groundLuminance = TrayIconArtwork::relativeLuminance(ground);
        const double inkReach = std::abs(TrayIconArtwork::relativeLuminance(ink) - groundLuminance);
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            const double reach = std::abs(TrayIconArtwork::relativeLuminance(it.key()) - groundLuminance);
            QVERIFY2(reach <= inkReach + 0.01, qPrintable(QStringLiteral("#%1 (%2 px) beyond the ink #%3 on #%4")
                                                              .arg(it.key() & 0xffffff, 6, 16)
                                                              .arg(it.value())
                                                              .arg(ink & 0xffffff, 6, 16)
                                                              .arg(ground & 0xffffff, 6, 16)));
        }
        const double inkContrast = TrayIconArtwork::contrast(ink, ground);
        QVERIFY2(inkContrast >= 4.5, qPrintable(QStringLiteral("#%1 on #%2: %3:1").arg(ink & 0xffffff, 6, 16).arg(ground & 0xffffff, 6, 16).arg(inkContrast)));
    }
};

QUELVAR_TEST(TrayMenuPopupTest);
#include "TrayMenuPopupTest.moc"
