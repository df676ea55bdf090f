#include "core/Localization.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/qml/BrokenView.h"
#include "support/qml/QmlHarness.h"
#include "views/ViewEngine.h"
#include "windows/OnboardingPopover.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

using Edge = OnboardingPopover::ArrowEdge;

const QRect kScreen(0, 0, 1920, 1080);

} // namespace

// The first-run hint's window: where it goes, the arrow that points at the status item, the shape
// it is cut to, and a view that does not load.
class OnboardingPopoverTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void placement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<Edge>("arrow");
        QTest::addColumn<int>("arrowX");
        QTest::newRow("below an item mid-screen") << QRect(900, 0, 24, 24) << QPoint(786, 30) << Edge::top << 125;
        QTest::newRow("below an item in the corner") << QRect(1890, 0, 24, 24) << QPoint(1670, 30) << Edge::top << 231;
        QTest::newRow("item at the very edge") << QRect(1910, 0, 10, 24) << QPoint(1670, 30) << Edge::top << 234;
        QTest::newRow("above a tray at the bottom") << QRect(10, 1056, 24, 24) << QPoint(0, 950) << Edge::bottom << 21;
        QTest::newRow("no item: top right, no arrow") << QRect() << QPoint(1664, 6) << Edge::none << 0;
    }
    // The arrow leaves the side facing the item and points at its centre, staying clear of the
    // box's rounded corners when the box is pushed back onto the screen.
    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, origin);
        QFETCH(Edge, arrow);
        QFETCH(int, arrowX);
        const OnboardingPopover::Placement where = OnboardingPopover::placement(anchor, QSize(250, 100), kScreen);
        QCOMPARE(where, (OnboardingPopover::Placement{origin, arrow, arrowX}));
        QCOMPARE(OnboardingPopover::placement(anchor, QSize(250, 100), kScreen).origin, origin);
    }

    // The window is cut to the box and its arrow: the corners and the strip beside the arrow are
    // out, the arrow's tip and the box's middle are in.
    void shape()
    {
        const QSize size(250, 108);
        const QRegion top = OnboardingPopover::shape(size, {{}, Edge::top, 100});
        QVERIFY(top.contains(QPoint(100, 1)));
        QVERIFY(top.contains(QPoint(125, 60)));
        QVERIFY(!top.contains(QPoint(80, 2)));
        QVERIFY(!top.contains(QPoint(0, 8)));
        QVERIFY(top.contains(QPoint(0, 30)));
        const QRegion bottom = OnboardingPopover::shape(size, {{}, Edge::bottom, 60});
        QVERIFY(bottom.contains(QPoint(60, 106)));
        QVERIFY(!bottom.contains(QPoint(30, 106)));
        QVERIFY(!bottom.contains(QPoint(249, 99)));
        QCOMPARE(OnboardingPopover::shape(size, {}).boundingRect(), QRect(QPoint(0, 0), size));
    }

    void framedWithAnArrow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QString>("edge");
        QTest::newRow("below the item") << "onboarding-popover-below" << QRect(900, 0, 24, 24) << "top";
        QTest::newRow("above the item") << "onboarding-popover-above" << QRect(900, -1, 24, 24) << "bottom";
        QTest::newRow("no item") << "onboarding-popover-corner" << QRect() << "none";
    }
    // The real window: a framed box, its arrow on the side facing the item, the window cut to that
    // shape and as tall as the box and the arrow's strip.
    void framedWithAnArrow()
    {
        QFETCH(QString, name);
        QFETCH(QRect, anchor);
        QFETCH(QString, edge);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        if (edge == QLatin1String("bottom"))
            anchor.moveBottom(available.bottom());
        Localization::updateBundle(AppLanguage::en);
        QmlHarness harness;
        OnboardingPopover popover(harness.engine(), [] {});
        QVERIFY(popover.show(anchor));
        QQuickWindow* const window = popover.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->property("arrowEdge").toString(), edge);
        const QQuickItem* const box = window->findChild<QQuickItem*>(QStringLiteral("onboarding.box"));
        const QQuickItem* const arrow = window->findChild<QQuickItem*>(QStringLiteral("onboarding.arrow"));
        QVERIFY(box && arrow);
        QCOMPARE(box->property("border").value<QObject*>()->property("width").toInt(), 1);
        QCOMPARE(arrow->isVisible(), edge != QLatin1String("none"));
        const int strip = edge == QLatin1String("none") ? 0 : OnboardingPopover::kArrowSize;
        QCOMPARE(qRound(box->height()) + strip, window->height());
        const OnboardingPopover::Placement where = OnboardingPopover::placement(anchor, window->size(), available);
        QCOMPARE(window->mask(), OnboardingPopover::shape(window->size(), where));
        QCOMPARE(window->property("arrowX").toInt(), where.arrowX);
        window->grabWindow().save(QmlHarness::artifactsFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
        QCOMPARE(harness.warnings(), QStringList());
    }

    void aViewThatDoesNotLoad_data() { BrokenView::addFaultRows(); }
    // A hint whose view does not load is one logged line and no window.
    void aViewThatDoesNotLoad()
    {
        QFETCH(BrokenView::Fault, fault);
        QmlHarness harness;
        BrokenView broken(harness.engine(), QStringLiteral("OnboardingPopover.qml"), fault);
        OnboardingPopover popover(harness.engine(), [] {});
        LogCapture log;
        QVERIFY(!popover.show(QRect(900, 0, 24, 24)));
        QVERIFY(!popover.isVisible());
        QCOMPARE(popover.window(), nullptr);
        QCOMPARE(log.startingWith(QStringLiteral("Cannot show the first-run hint: ")).size(), 1);
    }
};

QUELVAR_TEST(OnboardingPopoverTest);
#include "OnboardingPopoverTest.moc"
