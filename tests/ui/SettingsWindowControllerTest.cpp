#include "core/AppState.h"
#include "core/Localization.h"
#include "foundation/LocalizedText.h"
#include "foundation/NotificationCenter.h"
#include "services/LoginItemService.h"
#include "support/AppStateFixture.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/qml/BrokenView.h"
#include "support/qml/QmlHarness.h"
#include "views/SettingsNavigation.h"
#include "views/ViewEngine.h"
#include "windows/SettingsWindowController.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

void requestSettings(const QVariantMap& userInfo = {})
{
    NotificationCenter::shared().post(QString::fromLatin1(SettingsWindowController::showSettingsNotification), userInfo);
}

// The name of the page item the window shows.
QString shownPage(const SettingsWindowController& controller)
{
    QCoreApplication::processEvents();
    const QString prefix = QStringLiteral("settings.page");
    QList<QQuickItem*> items{controller.window()->contentItem()};
    while (!items.isEmpty()) {
        const QQuickItem* item = items.takeFirst();
        const QString name = item->objectName();
        if ((name == QLatin1String("settings.general") || (name.startsWith(prefix) && name.count(u'.') == 2)) && QmlHarness::isShown(item))
            return name;
        items += item->childItems();
    }
    return {};
}

// What the window's launch-at-login toggle shows; nothing while no window is built (nor its toggle).
std::optional<bool> launchAtLoginShown(const SettingsWindowController& controller)
{
    const LaunchAtLoginToggle* toggle = controller.launchAtLogin();
    return toggle ? std::optional(toggle->isOn()) : std::nullopt;
}

} // namespace

// The settings window's controller, building real windows offscreen over the state object.
class SettingsWindowControllerTest : public QObject {
    Q_OBJECT

    // Shared by every window, as in the program.
    SharedViewEngine m_views;
    std::unique_ptr<AppStateFixture> m_fixture;
    std::unique_ptr<SettingsWindowController> m_controller;

private Q_SLOTS:
    void init()
    {
        Localization::updateBundle(AppLanguage::en);
        m_fixture = std::make_unique<AppStateFixture>();
        m_fixture->build();
        m_controller = std::make_unique<SettingsWindowController>(&m_fixture->state(), m_fixture->notifications.get(),
                                                                  &m_fixture->sim.applicationActivation, m_views.provider());
    }

    void cleanup()
    {
        m_controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_fixture.reset();
        Localization::updateBundle(AppLanguage::en);
    }

    // Only a string naming a page exactly asks for it.
    void decodesTheRequestedPage_data()
    {
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<QString>("tab");
        QTest::newRow("activation") << QVariantMap{{"tab", "activation"}} << "activation";
        QTest::newRow("battery") << QVariantMap{{"tab", "battery"}} << "battery";
        QTest::newRow("closed lid") << QVariantMap{{"tab", "closedLid"}} << "closedLid";
        QTest::newRow("wrong case") << QVariantMap{{"tab", "Battery"}} << "";
        QTest::newRow("unknown") << QVariantMap{{"tab", "advanced"}} << "";
        QTest::newRow("a number") << QVariantMap{{"tab", 2}} << "";
        QTest::newRow("bytes") << QVariantMap{{"tab", QByteArray("general")}} << "";
        QTest::newRow("another key") << QVariantMap{{"page", "general"}} << "";
        QTest::newRow("nothing") << QVariantMap{} << "";
    }

    void decodesTheRequestedPage()
    {
        QFETCH(QVariantMap, userInfo);
        QFETCH(QString, tab);
        const std::optional<SettingsTab> requested = SettingsTabs::requested(userInfo);
        QCOMPARE(requested ? rawValue(*requested) : QString(), tab);
    }

    // The first request builds one window of 960 × 700 (no smaller than 820 × 640), centred on the
    // screen's available area, titled, in front, on the page asked for.
    void firstRequestOpensTheWindow()
    {
        QCOMPARE(m_controller->window(), nullptr);
        requestSettings({{"tab", "activation"}});
        QQuickWindow* window = m_controller->window();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->size(), QSize(960, 700));
        QCOMPARE(window->minimumSize(), QSize(820, 640));
        QCOMPARE(window->title(), L(QStringLiteral("settings.window_title")));
        // The platform may nudge the window by its frame to keep the frame on the screen.
        const QPoint centred = SettingsWindowController::centredOrigin(window->screen()->availableGeometry(), window->size());
        const QMargins frame = window->frameMargins();
        QVERIFY2(qAbs(window->x() - centred.x()) <= frame.left() && qAbs(window->y() - centred.y()) <= frame.top(),
                 qPrintable(QStringLiteral("at %1,%2").arg(window->x()).arg(window->y())));
        QCOMPARE(m_fixture->sim.applicationActivation.activationCount(), 1);
        QCOMPARE(shownPage(*m_controller), QStringLiteral("settings.page.activation"));
        const SettingsNavigation* navigation = m_controller->navigation();
        QVERIFY(navigation);
        QCOMPARE(navigation->selectedProfileID(), std::nullopt);
    }

    // Centred on the available area; a window larger than the screen keeps its top left on it.
    void centresOnTheAvailableArea_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("fits") << QRect(0, 25, 1920, 1055) << QPoint(480, 202);
        QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << QPoint(2080, 162);
        QTest::newRow("smaller screen") << QRect(0, 30, 800, 600) << QPoint(0, 30);
    }

    void centresOnTheAvailableArea()
    {
        QFETCH(QRect, available);
        QFETCH(QPoint, origin);
        QCOMPARE(SettingsWindowController::centredOrigin(available, QSize(960, 700)), origin);
    }

    // A later request finds the window open, closed or minimised. An open window (minimised
    // counts as open) comes back and switches only when a page is asked for; a closed one was let
    // go of when it closed, and a new window opens on the page asked for or General, with Default
    // selected.
    void laterRequests_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QVariantMap>("request");
        QTest::addColumn<bool>("sameWindow");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("profileKept");
        QTest::newRow("open, no page") << "open" << QVariantMap{} << true << "settings.page.profiles" << true;
        QTest::newRow("open, general") << "open" << QVariantMap{{"tab", "general"}} << true << "settings.general" << true;
        QTest::newRow("open, battery") << "open" << QVariantMap{{"tab", "battery"}} << true << "settings.page.protection" << true;
        QTest::newRow("minimised, no page") << "minimised" << QVariantMap{} << true << "settings.page.profiles" << true;
        QTest::newRow("minimised, activation") << "minimised" << QVariantMap{{"tab", "activation"}} << true
                                               << "settings.page.activation" << true;
        QTest::newRow("closed, no page") << "closed" << QVariantMap{} << false << "settings.general" << false;
        QTest::newRow("closed, closedLid") << "closed" << QVariantMap{{"tab", "closedLid"}} << false << "settings.page.profiles" << false;
    }

    void laterRequests()
    {
        QFETCH(QString, before);
        QFETCH(QVariantMap, request);
        QFETCH(bool, sameWindow);
        QFETCH(QString, page);
        QFETCH(bool, profileKept);
        const QUuid profile = m_fixture->state().profiles().first().id;
        requestSettings();
        QPointer<QQuickWindow> first = m_controller->window();
        m_controller->navigation()->selectProfile(SettingsNavigation::idText(profile));
        if (before == QLatin1String("closed"))
            first->close();
        else if (before == QLatin1String("minimised"))
            first->showMinimized();
        QCOMPARE(m_controller->window() != nullptr, before != QLatin1String("closed"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(first.isNull(), before == QLatin1String("closed"));

        requestSettings(request);
        QCOMPARE(m_controller->window() == first, sameWindow);
        QQuickWindow* window = m_controller->window();
        QVERIFY(window->isVisible());
        QVERIFY(!window->windowStates().testFlag(Qt::WindowMinimized));
        QCOMPARE(shownPage(*m_controller), page);
        const SettingsNavigation* navigation = m_controller->navigation();
        QVERIFY(navigation);
        QCOMPARE(navigation->selectedProfileID(), profileKept ? std::optional(profile) : std::nullopt);
        QCOMPARE(m_fixture->sim.applicationActivation.activationCount(), 2);
    }

    // While a sheet is open on the window, a request brings it to the front and leaves the page.
    void sheetKeepsThePage()
    {
        requestSettings({{"tab", "activation"}});
        QQuickWindow* window = m_controller->window();
        QQmlComponent component(qmlEngine(window));
        component.setData("import QtQuick.Controls\nPopup { modal: true }", QUrl());
        QObject* sheet = component.create();
        QVERIFY2(sheet, qPrintable(component.errorString()));
        sheet->setParent(window->contentItem()->childItems().first());
        sheet->setProperty("parent", QVariant::fromValue(window->contentItem()));
        QMetaObject::invokeMethod(sheet, "open");
        QVERIFY(sheet->property("visible").toBool());

        requestSettings({{"tab", "general"}});
        QCOMPARE(m_controller->navigation()->tab(), SettingsTab::activation);
        QMetaObject::invokeMethod(sheet, "close");
        QTRY_VERIFY(!sheet->property("visible").toBool());
        requestSettings({{"tab", "general"}});
        QCOMPARE(m_controller->navigation()->tab(), SettingsTab::general);
    }

    // Launch at login is read from the system's login items when a window is built, and again
    // for the next window once this one was closed.
    void readsLaunchAtLoginPerWindow()
    {
        LoginItemService service(m_fixture->defaults, m_fixture->sim.loginItems);
        m_controller->setLoginItemService(service);
        m_fixture->sim.loginItems.setRegistered(true);
        requestSettings();
        QCOMPARE(launchAtLoginShown(*m_controller), std::optional(true));
        m_fixture->sim.loginItems.setRegistered(false);
        requestSettings();
        QCOMPARE(launchAtLoginShown(*m_controller), std::optional(true));
        m_controller->window()->close();
        requestSettings();
        QCOMPARE(launchAtLoginShown(*m_controller), std::optional(false));
        m_controller->launchAtLogin()->request(true);
        QVERIFY(m_fixture->sim.loginItems.isRegistered());
    }

    // A language switch retitles the open window; a window that was closed meanwhile opens again
    // with the title of the language now selected, on General.
    void languageSwitchRetitles()
    {
        requestSettings({{"tab", "activation"}});
        m_fixture->state().setLanguage(AppLanguage::cs);
        QCOMPARE(m_controller->window()->title(), QStringLiteral("Nastavení Quelvaru"));
        m_controller->window()->close();
        m_fixture->state().setLanguage(AppLanguage::en);
        requestSettings();
        QCOMPARE(m_controller->window()->title(), L(QStringLiteral("settings.window_title")));
        QCOMPARE(shownPage(*m_controller), QStringLiteral("settings.general"));
    }

    void aViewThatDoesNotLoad_data() { BrokenView::addFaultRows(); }
    // A window whose view does not load is one logged line and no window, at each request; the
    // program goes on.
    void aViewThatDoesNotLoad()
    {
        QFETCH(BrokenView::Fault, fault);
        SharedViewEngine views;
        BrokenView broken(views.engine(), QStringLiteral("SettingsWindow.qml"), fault);
        SettingsWindowController controller(&m_fixture->state(), m_fixture->notifications.get(),
                                            &m_fixture->sim.applicationActivation, views.provider());
        m_controller.reset();
        LogCapture log;
        requestSettings({{"tab", "activation"}});
        requestSettings();
        QCOMPARE(controller.window(), nullptr);
        QCOMPARE(controller.navigation(), nullptr);
        const QStringList lines = log.startingWith(QStringLiteral("Cannot show the settings window: "));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.first().size() > 40, qPrintable(lines.first()));
        QCOMPARE(m_fixture->sim.applicationActivation.activationCount(), 0);
    }
};

QUELVAR_TEST(SettingsWindowControllerTest);
#include "SettingsWindowControllerTest.moc"
