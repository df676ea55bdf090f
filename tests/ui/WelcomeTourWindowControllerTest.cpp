#include "core/AppState.h"
#include "core/Localization.h"
#include "core/WelcomeTourModel.h"
#include "foundation/LocalizedText.h"
#include "foundation/NotificationCenter.h"
#include "support/AppStateFixture.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/qml/BrokenView.h"
#include "support/qml/QmlHarness.h"
#include "views/ViewEngine.h"
#include "windows/SettingsWindowController.h"
#include "windows/WelcomeTourWindowController.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

const QString kLastSeen = QString::fromLatin1(WelcomeTour::lastSeenVersionKey);

int visibleTourWindows()
{
    int count = 0;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        count += window->isVisible() && window->title() == L(QStringLiteral("tour.window_title")) ? 1 : 0;
    return count;
}

} // namespace

// The tour's window controller, building real windows offscreen over the state object and an
// in-memory store of the version last seen.
class WelcomeTourWindowControllerTest : public QObject {
    Q_OBJECT

    // Shared by every window, as in the program.
    SharedViewEngine m_views;
    std::unique_ptr<AppStateFixture> m_fixture;
    std::unique_ptr<WelcomeTourWindowController> m_controller;
    // What happened, in order: "close" for each hand-over (with whether a window was still
    // there), "settings" for each settings request.
    QStringList m_events;
    NotificationObservation m_settingsRequests;

    std::unique_ptr<WelcomeTourWindowController> makeController()
    {
        auto controller = std::make_unique<WelcomeTourWindowController>(m_fixture->state(), m_fixture->defaults,
                                                                        &m_fixture->sim.applicationActivation, m_views.provider());
        WelcomeTourWindowController* raw = controller.get();
        controller->setOnClose([this, raw] { m_events.append(raw->window() ? QStringLiteral("close, window left") : QStringLiteral("close")); });
        return controller;
    }

    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); QCoreApplication::processEvents(); }

private Q_SLOTS:
    void init()
    {
        Localization::updateBundle(AppLanguage::en);
        m_fixture = std::make_unique<AppStateFixture>();
        m_fixture->build();
        m_controller = makeController();
        m_events.clear();
        NotificationCenter& center = NotificationCenter::shared();
        m_settingsRequests = NotificationObservation(
            center, center.addObserver(QString::fromLatin1(SettingsWindowController::showSettingsNotification),
                                       [this](const Notification& request) {
                                           m_events.append(request.userInfo.isEmpty() ? QStringLiteral("settings")
                                                                                      : QStringLiteral("settings with a page"));
                                       }));
    }

    void cleanup()
    {
        m_settingsRequests.reset();
        m_controller.reset();
        settle();
        m_fixture.reset();
        Localization::updateBundle(AppLanguage::en);
    }

    // A first launch shows the tour as such, having stored the version; the same version later
    // (another controller on the same store, as at the next launch) shows nothing and stores
    // nothing new.
    void firstLaunchShowsOnce()
    {
        QVERIFY(m_controller->showIfNeeded(QStringLiteral("1.11.2")));
        QCOMPARE(m_fixture->defaults.string(kLastSeen), std::optional<QString>(QStringLiteral("1.11.2")));
        QQuickWindow* window = m_controller->window();
        QVERIFY(window && window->isVisible());
        const WelcomeTourModel* model = m_controller->model();
        QVERIFY(model);
        QCOMPARE(model->occasion(), WelcomeTour::Occasion::firstLaunch());
        QCOMPARE(window->size(), QSize(720, 560));
        QCOMPARE(window->minimumSize(), QSize(720, 560));
        QCOMPARE(window->maximumSize(), QSize(720, 560));
        QVERIFY(window->flags().testFlags(Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
        QVERIFY(!(window->flags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(window->title(), L(QStringLiteral("tour.window_title")));
        QCOMPARE(m_fixture->sim.applicationActivation.activationCount(), 1);

        auto nextLaunch = makeController();
        QVERIFY(!nextLaunch->showIfNeeded(QStringLiteral("1.11.2")));
        QCOMPARE(nextLaunch->window(), nullptr);
        QCOMPARE(visibleTourWindows(), 1);
    }

    // The steps follow the battery read when the window is built.
    void stepsFollowTheBattery()
    {
        m_fixture->setBattery(80, false, true);
        m_fixture->defaults.setString(kLastSeen, QStringLiteral("1.8"));
        QVERIFY(m_controller->showIfNeeded(QStringLiteral("1.11")));
        QCOMPARE(m_controller->model()->stepNames(),
                 (QStringList{"whatsNew", "basics", "closedLid", "activation", "battery", "done"}));
    }

    // A tour opened from the settings before the start-up's turn is not joined by a second: it is
    // brought forward, the version is still stored, and its close hands over once.
    void dueTourWhileOneIsOpen()
    {
        NotificationCenter::shared().post(QString::fromLatin1(WelcomeTourWindowController::showWelcomeTourNotification));
        QQuickWindow* first = m_controller->window();
        QVERIFY(first);
        m_controller->model()->setCurrentName(QStringLiteral("activation"));
        QVERIFY(m_controller->showIfNeeded(QStringLiteral("1.11.2")));
        QCOMPARE(m_controller->window(), first);
        QCOMPARE(m_controller->model()->currentName(), QStringLiteral("activation"));
        QCOMPARE(m_fixture->defaults.string(kLastSeen), std::optional<QString>(QStringLiteral("1.11.2")));
        QCOMPARE(visibleTourWindows(), 1);
        QCOMPARE(m_fixture->sim.applicationActivation.activationCount(), 2);
        first->close();
        settle();
        QCOMPARE(m_events, QStringList{QStringLiteral("close")});
    }

    // On request with no tour open: a tour taken on request (presenting what an update from no
    // version seen would), for the running version, storing nothing, also for a user who never
    // finished onboarding. With one open: raised on its step.
    void showRequest()
    {
        NotificationCenter::shared().post(QString::fromLatin1(WelcomeTourWindowController::showWelcomeTourNotification));
        QVERIFY(m_controller->window());
        const WelcomeTourModel* model = m_controller->model();
        QVERIFY(model);
        QCOMPARE(model->occasion(), WelcomeTour::Occasion::requested());
        QCOMPARE(model->version(), WelcomeTour::bundleVersion());
        QCOMPARE(m_fixture->defaults.string(kLastSeen), std::nullopt);
        QQuickWindow* window = m_controller->window();
        m_controller->model()->setCurrentName(QStringLiteral("basics"));
        NotificationCenter::shared().post(QString::fromLatin1(WelcomeTourWindowController::showWelcomeTourNotification));
        QCOMPARE(m_controller->window(), window);
        QCOMPARE(m_controller->model()->currentName(), QStringLiteral("basics"));
        QCOMPARE(visibleTourWindows(), 1);
    }

    // However the window closes, the shell hears of it once, after the window is gone; reaching
    // the last step marks onboarding seen, closing before it does not. Open settings closes first
    // and then asks for the settings with no page.
    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("reachDone");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("skip") << "skip" << false << QStringList{"close"};
        QTest::newRow("window manager") << "window" << false << QStringList{"close"};
        QTest::newRow("window manager after the end") << "window" << true << QStringList{"close"};
        QTest::newRow("get started") << "getStarted" << true << QStringList{"close"};
        QTest::newRow("open settings") << "openSettings" << true << QStringList{"close", "settings"};
    }

    void closing()
    {
        QFETCH(QString, how);
        QFETCH(bool, reachDone);
        QFETCH(QStringList, events);
        QVERIFY(m_controller->showIfNeeded(QStringLiteral("1.11.2")));
        WelcomeTourModel* model = m_controller->model();
        QQuickWindow* window = m_controller->window();
        model->setCurrentName(reachDone ? QStringLiteral("done") : QStringLiteral("basics"));
        QCOMPARE(m_fixture->state().hasSeenOnboarding(), reachDone);
        if (how == QLatin1String("skip") || how == QLatin1String("getStarted"))
            model->close();
        else if (how == QLatin1String("openSettings"))
            model->openSettings();
        else
            window->close();
        QCOMPARE(m_events, events);
        QCOMPARE(m_controller->window(), nullptr);
        QVERIFY(!window->isVisible());
        settle();
        QCOMPARE(m_events, events);
        QCOMPARE(m_fixture->state().hasSeenOnboarding(), reachDone);
        QCOMPARE(m_fixture->defaults.boolValue(QStringLiteral("hasSeenOnboarding")).value_or(false), reachDone);
    }

    // The tour's actions do nothing once the window or the controller is gone.
    void actionsAfterTheEnd()
    {
        QVERIFY(m_controller->showIfNeeded(QStringLiteral("1.11.2")));
        QPointer<WelcomeTourModel> model = m_controller->model();
        m_controller->window()->close();
        QVERIFY(model);
        model->close();
        QCOMPARE(m_events, QStringList{QStringLiteral("close")});
        m_controller.reset();
        settle();
        QVERIFY(!model);
        QCOMPARE(m_events, QStringList{QStringLiteral("close")});
    }

    // A language switch retitles the open window and keeps its step.
    void languageSwitchRetitles()
    {
        QVERIFY(m_controller->showIfNeeded(QStringLiteral("1.11.2")));
        m_controller->model()->setCurrentName(QStringLiteral("activation"));
        m_fixture->state().setLanguage(AppLanguage::cs);
        settle();
        QCOMPARE(m_controller->window()->title(), QStringLiteral("Vítejte v Quelvaru"));
        QCOMPARE(m_controller->model()->currentName(), QStringLiteral("activation"));
    }

    void aViewThatDoesNotLoad_data() { BrokenView::addFaultRows(); }
    // A tour whose view does not load is one logged line and no window. A due tour still stores
    // its version, yet answers that it was not shown, so the shell offers the hint instead; no
    // close is handed over for a window that never was.
    void aViewThatDoesNotLoad()
    {
        QFETCH(BrokenView::Fault, fault);
        SharedViewEngine views;
        BrokenView broken(views.engine(), QStringLiteral("WelcomeTourWindow.qml"), fault);
        WelcomeTourWindowController controller(m_fixture->state(), m_fixture->defaults, &m_fixture->sim.applicationActivation,
                                               views.provider());
        controller.setOnClose([this] { m_events.append(QStringLiteral("close")); });
        m_controller.reset();
        LogCapture log;
        QVERIFY(!controller.showIfNeeded(QStringLiteral("1.11.2")));
        QCOMPARE(m_fixture->defaults.string(kLastSeen), std::optional<QString>(QStringLiteral("1.11.2")));
        NotificationCenter::shared().post(QString::fromLatin1(WelcomeTourWindowController::showWelcomeTourNotification));
        QCOMPARE(controller.window(), nullptr);
        QCOMPARE(controller.model(), nullptr);
        const QStringList lines = log.startingWith(QStringLiteral("Cannot show the welcome tour window: "));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.first().size() > 45, qPrintable(lines.first()));
        settle();
        QVERIFY(m_events.isEmpty());
        QCOMPARE(visibleTourWindows(), 0);
    }
};

QUELVAR_TEST(WelcomeTourWindowControllerTest);
#include "WelcomeTourWindowControllerTest.moc"
