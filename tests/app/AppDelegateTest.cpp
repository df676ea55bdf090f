#include "../ui/FakeStatusItemHost.h"
#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "core/AppState.h"
#include "core/TimerManager.h"
#include "core/WelcomeTour.h"
#include "core/WelcomeTourModel.h"
#include "core/WorkTrigger.h"
#include "foundation/LocalizedText.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "platform/sim/SimPlatform.h"
#include "services/BugReportService.h"
#include "services/NotificationService.h"
#include "services/SessionPersistence.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestRegistry.h"
#include "ui/AboutPanel.h"
#include "ui/DeferredWindows.h"
#include "ui/StatusBarController.h"
#include "views/SettingsSidebarModel.h"
#include "windows/CustomDurationPanel.h"
#include "windows/OnboardingPopover.h"
#include "windows/SettingsWindowController.h"
#include "windows/ViewWindows.h"
#include "windows/WelcomeTourWindowController.h"

#include <QMenu>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>

#include <unistd.h>

using namespace quelvar;
using namespace quelvar::test;

namespace {

const QStringList kStartUpSteps{QStringLiteral("single-instance"), QStringLiteral("login-item"), QStringLiteral("bundle-name"),
    QStringLiteral("state"), QStringLiteral("battery"), QStringLiteral("emergency"), QStringLiteral("display"),
    QStringLiteral("mirroring"), QStringLiteral("wifi"), QStringLiteral("thermal"), QStringLiteral("lid"),
    QStringLiteral("processes"), QStringLiteral("work"), QStringLiteral("agents"), QStringLiteral("windows"),
    QStringLiteral("restore"), QStringLiteral("tour-close"), QStringLiteral("presentation"), QStringLiteral("observers")};

} // namespace

// The program put together on the simulated machine: the order of start-up, the tour or hint that
// follows it, what a quit gives back, a second launch, a reopen, a locale change, and the requests
// that reach the program from its menu and settings.
class AppDelegateTest : public QObject {
    Q_OBJECT
private:
    std::optional<SimPlatform> m_sim;
    QStringList m_steps;
    FakeStatusItemHost* m_host = nullptr;
    // The windows, linked in rather than loaded from their module; null until the first is needed.
    ViewWindows* m_windows = nullptr;
    QTemporaryDir m_runtime;

    std::unique_ptr<AppDelegate> makeDelegate(QStringList urls = {})
    {
        AppDelegate::Options options;
        options.launchURLs = std::move(urls);
        options.instanceFolder = m_runtime.path();
        options.trace = [this](const QString& name) { m_steps.append(name); };
        options.makeStatusItemHost = [this] {
            auto host = std::make_unique<FakeStatusItemHost>();
            m_host = host.get();
            return host;
        };
        options.makeWindows = [this](const WindowServices& services) {
            auto windows = std::make_unique<ViewWindows>(services);
            m_windows = windows.get();
            return windows;
        };
        return std::make_unique<AppDelegate>(m_sim->platform(), std::move(options));
    }

private Q_SLOTS:
    void init()
    {
        m_sim.emplace();
        m_steps.clear();
        m_host = nullptr;
        m_windows = nullptr;
        UserDefaults& defaults = UserDefaults::standard();
        for (const QString& key : defaults.keys())
            defaults.remove(key);
    }
    void cleanup()
    {
        drainPostedEvents();
        m_sim.reset();
    }

    // Start-up runs every step in order, each monitor's reading reaches the state object before
    // the saved session comes back, and a quit gives back what the session held but keeps its record.
    void startsInOrderAndAQuitKeepsTheSavedSession()
    {
        m_sim->screens.setScreenCount(2);
        {
            std::unique_ptr<AppDelegate> first = makeDelegate();
            first->applicationDidFinishLaunching();
            QCOMPARE(m_steps, kStartUpSteps);
            QCOMPARE(m_sim->powerSwitches.leftBehindRestores(), 1);
            AppState* const state = first->appState();
            QVERIFY(state);
            QCOMPARE(AppState::shared(), state);
            QVERIFY(state->hasExternalDisplay());
            QVERIFY(m_host && m_host->menu);
            // Filled when the tray gets it: a tray that exports it would announce each later entry.
            QVERIFY(m_host->menuEntriesWhenSet > 0);
            QCOMPARE(m_host->menuEntriesWhenSet, m_host->menu->actions().size());
            QVERIFY(!m_host->toolTip.isEmpty());

            state->activateManualSession(Duration::oneHour(), false);
            QVERIFY(state->isActive());
            QVERIFY(!m_sim->powerAssertions.liveAssertions().isEmpty());

            LogCapture log;
            first->applicationWillTerminate();
            QVERIFY(m_sim->powerAssertions.liveAssertions().isEmpty());
            QVERIFY(log.contains(QStringLiteral("Quelvar is terminating")));
            QVERIFY(state->sessionPersistence().loadActiveSession().has_value());
        }

        // The next start finds the session and restores it, after the readings came in.
        m_steps.clear();
        std::unique_ptr<AppDelegate> second = makeDelegate();
        second->applicationDidFinishLaunching();
        QCOMPARE(m_steps, kStartUpSteps);
        AppState* const state = second->appState();
        QVERIFY(state->isActive());
        QVERIFY(state->timerManager().isRunning());
        QVERIFY(state->hasExternalDisplay());
        second->applicationWillTerminate();
    }

    // The triggers fire only on lasting work: their first look at the machine (the sleep locks
    // of other programs, every process) waits until start-up has shown the item and taken the
    // bus name, and comes on the next turn of the event loop.
    void triggersLookOnlyOnceStartUpIsDone()
    {
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setBool(QStringLiteral("workTriggerEnabled"), true);
        defaults.setBool(QStringLiteral("workTriggerAssertionsEnabled"), true);
        std::unique_ptr<AppDelegate> delegate = makeDelegate();
        delegate->applicationDidFinishLaunching();
        QVERIFY(delegate->hasFinishedLaunching());
        QVERIFY(m_sim->powerAssertions.calls(SimPowerAssertions::Call::copyByProcess).isEmpty());
        QCOMPARE(delegate->workTrigger()->status(), WorkTriggerStatus::off());

        // The trigger's first look, and the menu's, which reads the machine so that its first
        // opening finds it current.
        drainPostedEvents();
        QVERIFY(!m_sim->powerAssertions.calls(SimPowerAssertions::Call::copyByProcess).isEmpty());
        QVERIFY(delegate->workTrigger()->status() != WorkTriggerStatus::off());
        delegate->applicationWillTerminate();
    }

    // Addresses given at launch wait for start-up and are then carried out.
    void launchAddressesWaitForStartUp()
    {
        std::unique_ptr<AppDelegate> delegate = makeDelegate({QStringLiteral("mirtel://activate?duration=90")});
        delegate->openURLs({QStringLiteral("mirtel://deactivate")});
        QVERIFY(!delegate->appState());
        delegate->applicationDidFinishLaunching();
        // Both, in order: the session started and was ended again.
        QVERIFY(!delegate->appState()->isActive());
        delegate->openURLs({QStringLiteral("mirtel://activate?duration=90")});
        QVERIFY(delegate->appState()->isActive());
        delegate->applicationWillTerminate();
    }

    // Another instance holds the lock: this launch hands over, builds nothing and gives nothing back.
    void aSecondLaunchGivesWay()
    {
        ScopedEnvironmentVariable notATestHost("QUELVAR_TEST_HOST", QByteArray());
        ScopedEnvironmentVariable noXCTest("XCTestConfigurationFilePath", QByteArray());
        // The lock is this test process's; the simulated launch has a pid of its own.
        SimProcessList::Process holder;
        holder.pid = static_cast<qint32>(::getpid());
        holder.processName = "quelvar";
        m_sim->processes.addProcess(holder);
        QThread thread;
        SingleInstance running(m_runtime.path(), QStringLiteral("com.mirtel.app"), holder.pid,
                               [](qint32) { return ProcessList::SignalProbe::succeeded; });
        QStringList received;
        connect(&running, &SingleInstance::messageReceived, &running, [&received](const QString& message) { received.append(message); },
                Qt::DirectConnection);
        QVERIFY(!running.claim());
        running.moveToThread(&thread);
        thread.start();

        LogCapture log;
        std::unique_ptr<AppDelegate> delegate = makeDelegate({QStringLiteral("mirtel://toggle")});
        delegate->applicationDidFinishLaunching();
        QCOMPARE(m_steps, QStringList{QStringLiteral("single-instance")});
        QVERIFY(!delegate->appState());
        // What the running copy switched is its own to put back.
        QCOMPARE(m_sim->powerSwitches.leftBehindRestores(), 0);
        QVERIFY(log.contains(QStringLiteral("Mirtel already runs as pid %1 — quitting").arg(holder.pid)));
        delegate->applicationWillTerminate();
        QVERIFY(m_sim->powerAssertions.calls().isEmpty());

        QMetaObject::invokeMethod(&running, [&running, &thread] { running.moveToThread(thread.thread()); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        QCOMPARE(received, QStringList{QStringLiteral("open mirtel://toggle")});
    }

    // Launching the running program again opens the settings; the answer leaves the rest alone.
    void reopenShowsTheSettings()
    {
        std::unique_ptr<AppDelegate> delegate = makeDelegate();
        delegate->applicationDidFinishLaunching();
        QVERIFY(!delegate->applicationShouldHandleReopen());
        QVERIFY(m_windows);
        QQuickWindow* const window = m_windows->settings().window();
        QVERIFY(window && window->isVisible());
        delegate->applicationWillTerminate();
    }

    void firstRunPresentation_data()
    {
        QTest::addColumn<bool>("testHost");
        QTest::addColumn<bool>("tourSeen");
        QTest::addColumn<bool>("tourShown");
        QTest::newRow("first launch") << false << false << true;
        QTest::newRow("tour seen for this version") << false << true << false;
        QTest::newRow("test host") << true << false << false;
    }
    // Half a second after start-up comes the tour when one is due (never in a test host), else the
    // hint; closing the tour brings the hint it stood in for.
    void firstRunPresentation()
    {
        QFETCH(bool, testHost);
        QFETCH(bool, tourSeen);
        QFETCH(bool, tourShown);
        std::optional<ScopedEnvironmentVariable> notATestHost;
        std::optional<ScopedEnvironmentVariable> noXCTest;
        if (!testHost) {
            notATestHost.emplace("QUELVAR_TEST_HOST", QByteArray());
            noXCTest.emplace("XCTestConfigurationFilePath", QByteArray());
        }
        if (tourSeen)
            UserDefaults::standard().setString(QString::fromLatin1(WelcomeTour::lastSeenVersionKey), WelcomeTour::bundleVersion());

        std::unique_ptr<AppDelegate> delegate = makeDelegate();
        delegate->applicationDidFinishLaunching();
        const auto tourWindow = [this]() -> QQuickWindow* { return m_windows ? m_windows->tour().window() : nullptr; };
        const auto hintShows = [this] { return m_windows && m_windows->hint() && m_windows->hint()->isVisible(); };
        m_sim->advance(0.4);
        // Nothing of the windows is made before they are needed.
        QVERIFY(!m_windows);

        m_sim->advance(0.1);
        QVERIFY(m_windows);
        QCOMPARE(tourWindow() && tourWindow()->isVisible(), tourShown);
        QCOMPARE(hintShows(), !tourShown);
        if (tourShown) {
            QQmlEngine* const engine = qmlEngine(tourWindow());
            tourWindow()->close();
            QVERIFY(hintShows());
            // The hint that follows the tour shows on the tour's engine.
            QCOMPARE(qmlEngine(m_windows->hint()->window()), engine);
            QCOMPARE(m_windows->views().existing(), engine);
        }
        OnboardingPopover* const hint = m_windows->hint();
        QVERIFY(hint);
        // Once per launch.
        hint->close();
        m_sim->advance(10);
        QVERIFY(!hint->isVisible());
        delegate->applicationWillTerminate();
    }

    // Without a tray the hint would point at nothing: a notice says how to reach Quelvar instead.
    // A tray that comes up later gets the hint, pointing at the icon, and the notice goes; the
    // notice's button ends the hint for good, as the hint's own does.
    void withoutATrayANoticeStandsInForTheHint_data()
    {
        QTest::addColumn<bool>("dismissedFromTheNotice");
        QTest::newRow("a tray comes up") << false;
        QTest::newRow("dismissed from the notice") << true;
    }
    void withoutATrayANoticeStandsInForTheHint()
    {
        QFETCH(bool, dismissedFromTheNotice);
        m_sim->trayPresence.setState(TrayPresence::State::absent);
        std::unique_ptr<AppDelegate> delegate = makeDelegate();
        delegate->applicationDidFinishLaunching();
        const auto hintShows = [this] { return m_windows && m_windows->hint() && m_windows->hint()->isVisible(); };
        const auto noticeShown = [this] {
            const auto shown = m_sim->notifications.shown();
            return std::any_of(shown.cbegin(), shown.cend(), [](const NotificationRequest& notice) {
                return notice.identifier == NotificationService::noTrayIdentifier && notice.categoryIdentifier == NotificationService::noTrayCategory
                    && notice.body == L(QStringLiteral("notification.no_tray"));
            });
        };
        // The desktop's answer to the permission comes in.
        drainPostedEvents();
        m_sim->advance(0.5);
        QVERIFY(!hintShows());
        QVERIFY(noticeShown());
        // Once per launch, also when the desktop says again that it has none.
        m_sim->trayPresence.setState(TrayPresence::State::unknown);
        m_sim->trayPresence.setState(TrayPresence::State::absent);
        m_sim->advance(1);
        QCOMPARE(m_sim->notifications.requests().size(), 1);

        if (dismissedFromTheNotice)
            m_sim->notifications.respond(QString(NotificationService::noTrayIdentifier), QString(NotificationService::noTrayDismissAction));
        QCOMPARE(delegate->appState()->hasSeenOnboarding(), dismissedFromTheNotice);
        m_sim->trayPresence.setState(TrayPresence::State::present);
        m_sim->advance(0.5);
        QCOMPARE(hintShows(), !dismissedFromTheNotice);
        // What the notice said holds no more.
        QVERIFY(m_sim->notifications.shown().isEmpty());
        delegate->applicationWillTerminate();
    }

    // A tour taken without a tray ends on nothing to click: its last step says how Quelvar is
    // reached, and once the tour closes the notice says it again, though reaching the last step
    // marked the onboarding as seen. Each launch without a tray tells it until the notice's own
    // button says it was read.
    void withoutATrayTheTourEndsWithTheNotice()
    {
        const ScopedEnvironmentVariable notATestHost("QUELVAR_TEST_HOST", QByteArray());
        const ScopedEnvironmentVariable noXCTest("XCTestConfigurationFilePath", QByteArray());
        m_sim->trayPresence.setState(TrayPresence::State::absent);
        const auto noticesSent = [this] {
            const QList<NotificationRequest>& sent = m_sim->notifications.requests();
            return int(std::count_if(sent.cbegin(), sent.cend(), [](const NotificationRequest& notice) {
                return notice.identifier == NotificationService::noTrayIdentifier;
            }));
        };
        const auto launch = [this] {
            m_windows = nullptr;
            std::unique_ptr<AppDelegate> delegate = makeDelegate();
            delegate->applicationDidFinishLaunching();
            drainPostedEvents();
            m_sim->advance(0.5);
            return delegate;
        };

        std::unique_ptr<AppDelegate> delegate = launch();
        WelcomeTourModel* const tour = m_windows ? m_windows->tour().model() : nullptr;
        QVERIFY(tour);
        QVERIFY(!tour->trayShowsIcon());
        // A panel that comes up while the tour shows gives the icon's words back, and takes them
        // when it goes.
        m_sim->trayPresence.setState(TrayPresence::State::present);
        QVERIFY(tour->trayShowsIcon());
        m_sim->trayPresence.setState(TrayPresence::State::absent);
        QVERIFY(!tour->trayShowsIcon());
        // The tour's window says it while it shows.
        QCOMPARE(noticesSent(), 0);
        tour->setCurrent(WelcomeTour::Step::done);
        QVERIFY(delegate->appState()->hasSeenOnboarding());
        tour->close();
        m_sim->advance(1);
        QCOMPARE(noticesSent(), 1);
        delegate->applicationWillTerminate();
        delegate.reset();

        // No tour is due any more; the notice still comes.
        delegate = launch();
        QVERIFY(!m_windows || !m_windows->tour().window());
        QCOMPARE(noticesSent(), 2);
        m_sim->notifications.respond(QString(NotificationService::noTrayIdentifier), QString(NotificationService::noTrayDismissAction));
        delegate->applicationWillTerminate();
        delegate.reset();

        delegate = launch();
        m_sim->advance(1);
        QCOMPARE(noticesSent(), 2);
        delegate->applicationWillTerminate();
    }

    // The settings sidebar's button reaches the same reporter as the menu; a delegate that is gone
    // no longer listens.
    void settingsBugReportRequestSendsTheReport()
    {
        const QString request = QString::fromLatin1(SettingsSidebarModel::reportBugNotification);
        {
            std::unique_ptr<AppDelegate> delegate = makeDelegate();
            delegate->applicationDidFinishLaunching();
            // The sidebar is there once the settings show.
            delegate->applicationShouldHandleReopen();
            NotificationCenter::shared().post(request);
            QVERIFY(waitUntil([this] { return m_sim->mailComposer.composed().size() == 1; }, 10000));
            delegate->applicationWillTerminate();
        }
        NotificationCenter::shared().post(request);
        drainPostedEvents();
        QCOMPARE(m_sim->mailComposer.composed().size(), 1);
    }

    void windowsAreMadeOnTheFirstRequest_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("window");
        QTest::newRow("reopen") << QString() << QStringLiteral("settings");
        QTest::newRow("settings") << QString::fromLatin1(WindowRequests::showSettings) << QStringLiteral("settings");
        QTest::newRow("custom duration") << QString::fromLatin1(WindowRequests::showCustomDurationPicker)
                                         << QStringLiteral("customDuration");
        QTest::newRow("tour") << QString::fromLatin1(WindowRequests::showWelcomeTour) << QStringLiteral("tour");
    }
    // Start-up makes no window, no view and no engine: the tour's due check and a hint already
    // seen need none, and the bug report's service waits for the first report. The first request
    // for a window, whichever it is, makes the windows and is answered by them; every window then
    // shares the one engine.
    void windowsAreMadeOnTheFirstRequest()
    {
        QFETCH(QString, request);
        QFETCH(QString, window);
        ScopedEnvironmentVariable notATestHost("QUELVAR_TEST_HOST", QByteArray());
        ScopedEnvironmentVariable noXCTest("XCTestConfigurationFilePath", QByteArray());
        UserDefaults::standard().setString(QString::fromLatin1(WelcomeTour::lastSeenVersionKey), WelcomeTour::bundleVersion());
        UserDefaults::standard().setBool(QStringLiteral("hasSeenOnboarding"), true);
        std::unique_ptr<AppDelegate> delegate = makeDelegate();
        delegate->applicationDidFinishLaunching();
        m_sim->advance(1);
        QVERIFY(!m_windows);
        QCOMPARE(delegate->windows()->made(), nullptr);
        QCOMPARE(delegate->bugReportService(), nullptr);

        if (request.isEmpty())
            delegate->applicationShouldHandleReopen();
        else
            NotificationCenter::shared().post(request);
        QVERIFY(m_windows);
        QCOMPARE(delegate->windows()->made(), m_windows);
        const QMap<QString, QQuickWindow*> windows{{QStringLiteral("settings"), m_windows->settings().window()},
            {QStringLiteral("customDuration"), m_windows->customDurationPanel().customDurationWindow()},
            {QStringLiteral("tour"), m_windows->tour().window()}};
        for (auto it = windows.cbegin(); it != windows.cend(); ++it)
            QCOMPARE(it.value() && it.value()->isVisible(), it.key() == window);

        QQmlEngine* const engine = m_windows->views().existing();
        QVERIFY(engine);
        delegate->applicationShouldHandleReopen();
        NotificationCenter::shared().post(QString::fromLatin1(CustomDurationPanel::showRequest));
        NotificationCenter::shared().post(QString::fromLatin1(WelcomeTourWindowController::showWelcomeTourNotification));
        QCOMPARE(qmlEngine(m_windows->settings().window()), engine);
        QCOMPARE(qmlEngine(m_windows->customDurationPanel().customDurationWindow()), engine);
        QCOMPARE(qmlEngine(m_windows->tour().window()), engine);
        delegate->applicationWillTerminate();
    }

    // A minute after the last window closed, the windows and their engine are let go; the next
    // request makes them anew and is answered. While one is open, they stay.
    void windowsClosedForAMinuteAreLetGo_data() { windowsAreMadeOnTheFirstRequest_data(); }
    void windowsClosedForAMinuteAreLetGo()
    {
        QFETCH(QString, request);
        QFETCH(QString, window);
        UserDefaults::standard().setString(QString::fromLatin1(WelcomeTour::lastSeenVersionKey), WelcomeTour::bundleVersion());
        UserDefaults::standard().setBool(QStringLiteral("hasSeenOnboarding"), true);
        std::unique_ptr<AppDelegate> delegate = makeDelegate();
        delegate->applicationDidFinishLaunching();
        m_sim->advance(1);
        // The window the request shows, when it shows.
        const auto open = [&]() -> QQuickWindow* {
            if (request.isEmpty())
                delegate->applicationShouldHandleReopen();
            else
                NotificationCenter::shared().post(request);
            if (!m_windows)
                return nullptr;
            QQuickWindow* const shown = QMap<QString, QQuickWindow*>{{QStringLiteral("settings"), m_windows->settings().window()},
                {QStringLiteral("customDuration"), m_windows->customDurationPanel().customDurationWindow()},
                {QStringLiteral("tour"), m_windows->tour().window()}}.value(window);
            return shown && shown->isVisible() ? shown : nullptr;
        };
        QQuickWindow* shown = open();
        QVERIFY(shown);
        const QPointer<QQmlEngine> engine = m_windows->views().existing();
        m_sim->advance(3600);
        QCOMPARE(delegate->windows()->made(), m_windows);

        shown->close();
        drainPostedEvents();
        m_sim->advance(DeferredWindows::kIdleCheckInterval * 3);
        QCOMPARE(delegate->windows()->made(), nullptr);
        QVERIFY(!engine);

        m_windows = nullptr;
        QVERIFY(open());
        QVERIFY(m_windows->views().existing());
        delegate->applicationWillTerminate();
    }

    // The menu's About item is live: it brings the program forward and opens the one About window.
    void aboutFromTheMenu()
    {
        std::unique_ptr<AppDelegate> delegate = makeDelegate();
        delegate->applicationDidFinishLaunching();
        QVERIFY(m_host && m_host->menu);
        Q_EMIT m_host->menu->aboutToShow();
        QAction* about = nullptr;
        for (QAction* action : m_host->menu->actions()) {
            if (action->text() == L(QStringLiteral("menu.about")))
                about = action;
        }
        QVERIFY(about && about->isEnabled());
        const int activations = m_sim->applicationActivation.activationCount();
        about->trigger();
        QMessageBox* const dialog = delegate->aboutPanel()->dialog();
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(m_sim->applicationActivation.activationCount() > activations);
        Q_EMIT m_host->menu->aboutToHide();
        delegate->applicationWillTerminate();
    }

    void localeChangeRelocalisesOnlyWhenFollowingTheSystem_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<int>("raise");
        QTest::newRow("system") << AppLanguage::system << 1;
        QTest::newRow("en") << AppLanguage::en << 0;
        QTest::newRow("cs") << AppLanguage::cs << 0;
    }
    void localeChangeRelocalisesOnlyWhenFollowingTheSystem()
    {
        QFETCH(AppLanguage, language);
        QFETCH(int, raise);
        std::unique_ptr<AppDelegate> delegate = makeDelegate();
        delegate->applicationDidFinishLaunching();
        AppState& state = *delegate->appState();
        state.setLanguage(language);
        const int before = state.localizationRevision();
        delegate->handleLocaleChanged();
        QCOMPARE(state.localizationRevision(), before);
        drainPostedEvents();
        QCOMPARE(state.localizationRevision(), before + raise);
        state.setLanguage(AppLanguage::system);
        delegate->applicationWillTerminate();
    }
};

QUELVAR_TEST(AppDelegateTest);
#include "AppDelegateTest.moc"
