#include "support/TestRegistry.h"
#include "ui/TrayMenuPlacement.h"

#include <QTest>

using namespace quelvar;

using Screens = QList<TrayMenuPlacement::Screen>;
Q_DECLARE_METATYPE(Screens)

// The program's own popup of the tray menu (an XEmbed tray, a Control-click): where it opens.
class TrayMenuPopupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensBesideTheItemOnItsScreen_data()
    {
        QTest::addColumn<Screens>("screens");
        QTest::addColumn<QRect>("item");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QPoint>("expected");
        const QRect full(0, 0, 1920, 1080);
        const QPoint nowhere(-1, -1);
        // The menu is 240x300 throughout.
        QTest::newRow("top panel: below the item, inside the free area")
            << Screens{{full, QRect(0, 32, 1920, 1048)}} << QRect(1000, 4, 24, 24) << nowhere << QPoint(1000, 32);
        QTest::newRow("bottom panel: above the item")
            << Screens{{full, QRect(0, 0, 1920, 1048)}} << QRect(1000, 1052, 24, 24) << nowhere << QPoint(1000, 1048 - 300);
        QTest::newRow("left panel: to its right")
            << Screens{{full, QRect(32, 0, 1888, 1080)}} << QRect(4, 500, 24, 24) << nowhere << QPoint(32, 500);
        QTest::newRow("right panel: to its left")
            << Screens{{full, QRect(0, 0, 1888, 1080)}} << QRect(1892, 500, 24, 24) << nowhere << QPoint(1888 - 240, 500);
        // A panel that reserves no strip (trayer by default): the edge the item is nearest to, the
        // top or bottom where it touches two.
        QTest::newRow("top right corner, no strip reserved")
            << Screens{{full, full}} << QRect(1896, 0, 24, 32) << nowhere << QPoint(1920 - 240, 32);
        QTest::newRow("bottom left corner, no strip reserved")
            << Screens{{full, QRect()}} << QRect(0, 1048, 24, 32) << nowhere << QPoint(0, 1048 - 300);
        QTest::newRow("left panel low down, no strip reserved")
            << Screens{{full, full}} << QRect(4, 1000, 24, 24) << nowhere << QPoint(28, 1080 - 300);
        // Without the item's geometry the click stands in for it, and the panel's strip stays clear.
        QTest::newRow("no geometry: the click on a top panel")
            << Screens{{full, QRect(0, 32, 1920, 1048)}} << QRect() << QPoint(700, 10) << QPoint(700, 32);
        QTest::newRow("no geometry: the click on a bottom panel")
            << Screens{{full, QRect(0, 0, 1920, 1048)}} << QRect() << QPoint(700, 1070) << QPoint(700, 1048 - 300);
        // Two screens side by side: the menu stays on the item's, whichever is first.
        const Screens twoScreens{{full, QRect(0, 32, 1920, 1048)}, {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 992)}};
        QTest::newRow("two screens: item at the right end of the first")
            << twoScreens << QRect(1896, 4, 24, 24) << nowhere << QPoint(1920 - 240, 32);
        QTest::newRow("two screens: bottom panel of the second")
            << twoScreens << QRect(3150, 996, 24, 24) << nowhere << QPoint(3200 - 240, 992 - 300);
        QTest::newRow("two screens: no geometry, click on the second")
            << Screens{twoScreens.constLast(), twoScreens.constFirst()} << QRect() << QPoint(1925, 1010) << QPoint(1925, 992 - 300);
        // A menu that fits on neither side takes the roomier one, inside the screen.
        QTest::newRow("small screen, top panel: from the free area's top")
            << Screens{{QRect(0, 0, 640, 240), QRect(0, 32, 640, 208)}} << QRect(300, 4, 24, 24) << nowhere << QPoint(300, 32);
    }
    void opensBesideTheItemOnItsScreen()
    {
        QFETCH(Screens, screens);
        QFETCH(QRect, item);
        QFETCH(QPoint, cursor);
        QFETCH(QPoint, expected);
        const QSize menu(240, 300);
        const QPoint at = TrayMenuPlacement::position(item, cursor, menu, screens);
        QCOMPARE(at, expected);
        QVERIFY(!QRect(at, menu).intersects(item));
    }
};

QUELVAR_TEST(TrayMenuPopupTest);
#include "TrayMenuPopupTest.moc"
