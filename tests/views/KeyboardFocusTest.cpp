#include "LookCheck.h"
#include "WholeViews.h"
#include "core/Localization.h"
#include "support/TestRegistry.h"
#include "views/ViewEngine.h"
#include "views/ViewPalette.h"
#include "windows/SettingsWindowController.h"

#include <QDir>
#include <QQuickItem>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// How many pixels of `rect` differ between two pictures of one window.
int changedPixels(const QImage& first, const QImage& second, const QRectF& rect)
{
    const qreal ratio = second.devicePixelRatio();
    const QRect pixels = QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect() & first.rect() & second.rect();
    int changed = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            changed += first.pixel(x, y) != second.pixel(x, y) ? 1 : 0;
    }
    return changed;
}

QString nameOf(const QQuickItem* item)
{
    for (; item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            return item->objectName();
    }
    return QStringLiteral("?");
}

// The part of `item` not cut off by a clipping item around it (a scrolled page), in window
// coordinates.
QRectF unclipped(const QQuickItem* item)
{
    QRectF seen = QmlHarness::sceneRect(item);
    for (const QQuickItem* around = item->parentItem(); around; around = around->parentItem()) {
        if (around->clip())
            seen &= QmlHarness::sceneRect(around);
    }
    return seen;
}

// The item the window's focus ring is drawn by.
QQuickItem* ringOf(QQuickWindow* window)
{
    return QmlHarness::find(window, QStringLiteral("focusFrame.ring"));
}

} // namespace

// Tab through every window: each step moves the keyboard focus to the next control, which the
// window then shows: a ring around it that stands out from its surroundings by 3:1 (in the light
// and the dark palette), drawn where the control is (so the pixels of the focused control change)
// and scrolled into view. No stop is an item that cannot be seen (transparent, of no size, or cut
// off by the page around it), where a ring would go round nothing. The order goes through the
// sidebar before the page and down the page, and comes round to where it began.
class KeyboardFocusTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WholeViews> m_views;
    std::unique_ptr<ScopedApplicationPalette> m_palette;

    // Tabs until the focus comes back to the first control it reached (at most `limit` times);
    // empty when every step showed, else what went wrong. `order` receives the controls reached.
    QString walk(QQuickWindow* window, const QString& picture, QList<QQuickItem*>& order, int limit = 80)
    {
        window->requestActivate();
        QCoreApplication::processEvents();
        for (int step = 0; step < limit; ++step) {
            QTest::keyClick(window, Qt::Key_Tab);
            QCoreApplication::processEvents();
            const QImage after = window->grabWindow();
            QQuickItem* focused = window->activeFocusItem();
            if (!focused || focused == window->contentItem())
                return QStringLiteral("step %1: nothing has the focus").arg(step + 1);
            if (!order.isEmpty() && focused == order.first())
                return {};
            order.append(focused);
            const QRectF seen = unclipped(focused);
            if (!QmlHarness::isShown(focused) || seen.width() < 4 || seen.height() < 4)
                return QStringLiteral("step %1: %2 takes a stop and cannot be seen").arg(step + 1).arg(nameOf(focused));
            if (step < 3)
                after.save(QDir(QmlHarness::artifactsFolder()).filePath(QStringLiteral("focus-%1-%2.png").arg(picture).arg(step + 1)));
            QQuickItem* ring = ringOf(window);
            if (!QmlHarness::isShown(ring))
                return QStringLiteral("step %1: %2 has the focus and no ring shows").arg(step + 1).arg(nameOf(focused));
            const QRectF control = QmlHarness::sceneRect(focused);
            if (!QRectF(QPointF(0, 0), window->size()).contains(control.center()))
                return QStringLiteral("step %1: %2 lies out of view").arg(step + 1).arg(nameOf(focused));
            // The control as drawn with the focus and as drawn without its ring: the focus must show
            // on it. (The picture before the step is no measure: a page that scrolled can bring a
            // control just like the last one to the same place.)
            const QRectF around = QmlHarness::sceneRect(ring);
            ring->setVisible(false);
            const QImage unfocused = window->grabWindow();
            ring->setVisible(true);
            if (changedPixels(unfocused, after, around) < 20) {
                after.save(QDir(QmlHarness::artifactsFolder()).filePath(QStringLiteral("focus-%1-unchanged.png").arg(picture)));
                return QStringLiteral("step %1: %2 looks the same with the focus").arg(step + 1).arg(nameOf(focused));
            }
            // What the ring lies on: its top edge in the picture without it.
            const QColor behind = look::commonColour(unfocused, around.adjusted(0, 0, 0, -around.height() + 2));
            const QColor ink = ring->property("border").value<QObject*>()->property("color").value<QColor>();
            if (contrastRatio(ink, behind) < 3)
                return QStringLiteral("step %1: the ring round %2 is %3 on %4").arg(step + 1).arg(nameOf(focused), ink.name(), behind.name());
        }
        return QStringLiteral("the focus never came round in %1 steps").arg(limit);
    }

private Q_SLOTS:
    void init()
    {
        Localization::updateBundle(AppLanguage::en);
        m_views = std::make_unique<WholeViews>();
        m_views->fixture().setBattery(64, false);
    }

    void cleanup()
    {
        m_views.reset();
        m_palette.reset();
    }

    void settingsPages_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("tab");
        for (bool dark : {false, true}) {
            for (const char* tab : {"general", "profiles", "activation", "protection"})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(dark ? "dark" : "light", tab))) << dark << QString::fromLatin1(tab);
        }
    }

    // Each page of the settings window, from the sidebar on; the sidebar's links come first, top
    // to bottom, then the page's controls, none of them above the one before unless it sits
    // beside it.
    void settingsPages()
    {
        QFETCH(bool, dark);
        QFETCH(QString, tab);
        m_palette = std::make_unique<ScopedApplicationPalette>(dark ? darkApplicationPalette() : ViewPalette::lightPalette());
        auto view = m_views->settings(*fromRawValue<SettingsTab>(tab));
        QList<QQuickItem*> order;
        const QString fault = walk(view->window(), QStringLiteral("%1-%2").arg(dark ? "dark" : "light", tab), order);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(order.size() > 6);

        const qreal pageLeft = QmlHarness::sceneRect(view->find(QStringLiteral("settings.pageLoader"))).left();
        bool inPage = false;
        QRectF last;
        for (QQuickItem* item : std::as_const(order)) {
            const QRectF rect = QmlHarness::sceneRect(item);
            const bool page = rect.left() >= pageLeft;
            QVERIFY2(!inPage || page, qPrintable(nameOf(item) + QStringLiteral(" comes after the page")));
            if (page != inPage)
                last = QRectF();
            inPage = page;
            // Down the column: never above the previous control, unless beside it on its line.
            const bool sameLine = !last.isNull() && rect.top() < last.bottom() && rect.bottom() > last.top();
            QVERIFY2(last.isNull() || sameLine || rect.top() >= last.top(),
                     qPrintable(nameOf(item) + QStringLiteral(" is above the control before it")));
            last = rect;
        }
    }

    void programWindow_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("group"); // of a profile's settings; empty: not a profile's page
        for (const char* tab : {"general", "activation", "protection"})
            QTest::newRow(tab) << QString::fromLatin1(tab) << QString();
        for (const char* group : {"session", "battery", "sound", "reminders"})
            QTest::newRow(qPrintable(QStringLiteral("profile-") + QLatin1String(group))) << QStringLiteral("profiles") << QString::fromLatin1(group);
    }

    // The settings window as the program shows it (its controller, the application window around
    // the content), with every card furnished: each page, and each group of a profile's page
    // reached from the sidebar (the page where "Manage" follows the sidebar), walked whole. (The rings' contrast in both looks is the pages'
    // test above; this one is in the dark look.)
    void programWindow()
    {
        QFETCH(QString, tab);
        QFETCH(QString, group);
        m_palette = std::make_unique<ScopedApplicationPalette>(darkApplicationPalette());
        m_views->furnish();
        SharedViewEngine engine;
        AppStateFixture& fixture = m_views->fixture();
        SettingsWindowController controller(&fixture.state(), fixture.notifications.get(), &fixture.sim.applicationActivation, engine.provider());
        controller.showSettings(fromRawValue<SettingsTab>(tab));
        QQuickWindow* window = controller.window();
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        if (!group.isEmpty()) {
            // A profile chosen in the sidebar, as a person does.
            QQuickItem* profile = QmlHarness::find(window, QStringLiteral("settings.sidebar.profile.0.button"));
            QVERIFY(profile);
            QTest::mouseClick(window, Qt::LeftButton, {}, QmlHarness::sceneRect(profile).center().toPoint());
            QCoreApplication::processEvents();
            QQuickItem* page = QmlHarness::find(window, QStringLiteral("settings.page.profiles"));
            QVERIFY(page && QmlHarness::isShown(QmlHarness::find(window, QStringLiteral("settings.profiles.summary"))));
            page->setProperty("section", group);
            QCoreApplication::processEvents();
        }
        QList<QQuickItem*> order;
        const QString fault = walk(window, QStringLiteral("window-%1").arg(QLatin1String(QTest::currentDataTag())), order);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(order.size() > 6);
    }

    void tour_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // The welcome screen and two steps of the tour (their controls and the footer's buttons).
    void tour()
    {
        QFETCH(bool, dark);
        m_palette = std::make_unique<ScopedApplicationPalette>(dark ? darkApplicationPalette() : ViewPalette::lightPalette());
        auto view = m_views->tour(true);
        for (const char* step : {"", "basics", "closedLid"}) {
            m_views->step(*view, QLatin1String(step));
            QList<QQuickItem*> order;
            const QString fault = walk(view->window(), QStringLiteral("tour-%1-%2").arg(dark ? "dark" : "light", *step ? step : "welcome"), order);
            QVERIFY2(fault.isEmpty(), qPrintable(QLatin1String(step) + u' ' + fault));
            QVERIFY(order.size() >= 2);
        }
    }

    void keysPressAFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    // Return and Enter press the button the keyboard is on, as Space does, and the focus stays on
    // it, ringed: in the window (a link of the sidebar) and in a sheet, where the key presses
    // the focused Cancel rather than saving.
    void keysPressAFocusedButton()
    {
        QFETCH(int, key);
        auto view = m_views->settings(SettingsTab::profiles);
        QQuickWindow* window = view->window();
        window->requestActivate();
        QQuickItem* general = view->find(QStringLiteral("settings.sidebar.link.general.button"));
        general->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key(key));
        view->settle();
        QCOMPARE(m_views->navigation().shownTab(), SettingsTab::general);
        QCOMPARE(window->activeFocusItem(), general);
        QVERIFY(QmlHarness::isShown(ringOf(window)));
        m_views->navigation().setTab(SettingsTab::profiles);

        m_views->navigation().setSelectedProfileID(m_views->state().profiles().constFirst().id);
        view->settle();
        QMetaObject::invokeMethod(view->find(QStringLiteral("settings.profiles.manage.rename")), "triggered");
        view->settle();
        QQuickItem* name = view->find(QStringLiteral("settings.profiles.editor.name"));
        QVERIFY(QmlHarness::isShown(name));
        const QString before = m_views->state().profiles().constFirst().name;
        name->setProperty("text", QStringLiteral("Renamed"));
        view->find(QStringLiteral("settings.profiles.editor.cancel"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key(key));
        view->settle();
        QVERIFY(!QmlHarness::isShown(view->find(QStringLiteral("settings.profiles.editor.name"))));
        QCOMPARE(m_views->state().profiles().constFirst().name, before);
    }

    // A button whose action dims it (a setting's reset, Reset All through its question) leaves the
    // keyboard on a control nearby, ringed, not nowhere.
    void focusStaysAfterTheAction()
    {
        m_views->furnish();
        auto view = m_views->settings(SettingsTab::profiles);
        QQuickWindow* window = view->window();
        window->requestActivate();
        const auto focusShows = [&](const char* after) {
            QQuickItem* focused = window->activeFocusItem();
            QVERIFY2(focused && focused != window->contentItem(), after);
            QVERIFY2(QmlHarness::isShown(ringOf(window)), qPrintable(QLatin1String(after) + u' ' + nameOf(focused)));
        };

        QQuickItem* reset = view->find(QStringLiteral("settings.profiles.fields.assertionType.reset"));
        QVERIFY(reset && reset->isEnabled());
        reset->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        view->settle();
        QVERIFY(!reset->isEnabled());
        focusShows("after the reset");
        QCOMPARE(nameOf(window->activeFocusItem()), QStringLiteral("settings.profiles.fields.assertionType.picker"));

        QQuickItem* resetAll = view->find(QStringLiteral("settings.profiles.summary.resetAll"));
        QVERIFY(resetAll->isEnabled());
        resetAll->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        view->settle();
        view->find(QStringLiteral("settings.profiles.confirmReset.confirm"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Return);
        view->settle();
        QVERIFY(!resetAll->isEnabled());
        focusShows("after Reset All");
    }

    // The ring goes round the whole hour and minute boxes, not round their digits.
    void ringRoundTheTimeBoxes()
    {
        CustomDurationWindow panel;
        QQuickWindow* window = panel.window();
        QVERIFY(window);
        for (const char* name : {"customDuration.hour", "customDuration.minute"}) {
            QQuickItem* box = QmlHarness::find(window, QLatin1String(name));
            box->property("contentItem").value<QQuickItem*>()->forceActiveFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            QQuickItem* ring = ringOf(window);
            QVERIFY(QmlHarness::isShown(ring));
            QVERIFY2(QmlHarness::sceneRect(ring).contains(QmlHarness::sceneRect(box)), name);
        }
    }

    // The custom-duration panel: the mode, the fields and the buttons.
    void customDuration()
    {
        CustomDurationWindow panel;
        QQuickWindow* window = panel.window();
        QVERIFY(window);
        QList<QQuickItem*> order;
        const QString fault = walk(window, QStringLiteral("custom"), order);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(order.size() >= 3);
    }
};

QUELVAR_TEST(KeyboardFocusTest);
#include "KeyboardFocusTest.moc"
