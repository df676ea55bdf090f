#include "../ui/FakeStatusItemHost.h"
#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "core/AppState.h"
#include "core/TimerManager.h"
#include "foundation/UserDefaults.h"
#include "platform/sim/SimPlatform.h"
#include "services/SessionPersistence.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestRegistry.h"
#include "ui/SettingsWindowController.h"
#include "ui/StatusBarController.h"

#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

using namespace quelvar;
using namespace quelvar::test;

namespace {

const QStringList kStartUpSteps{QStringLiteral("single-instance"), QStringLiteral("login-item"), QStringLiteral("bundle-name"),
    QStringLiteral("state"), QStringLiteral("battery"), QStringLiteral("emergency"), QStringLiteral("display"),
    QStringLiteral("mirroring"), QStringLiteral("wifi"), QStringLiteral("thermal"), QStringLiteral("lid"),
    QStringLiteral("processes"), QStringLiteral("work"), QStringLiteral("agents"), QStringLiteral("windows"),
    QStringLiteral("restore"), QStringLiteral("presentation"), QStringLiteral("observers")};

} // namespace

// The program put together on the simulated machine: the order of start-up, what a quit gives back,
// a second launch, a reopen and a locale change.
class AppDelegateTest : public QObject {
    Q_OBJECT
private:
    std::optional<SimPlatform> m_sim;
    QStringList m_steps;
    FakeStatusItemHost* m_host = nullptr;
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
        return std::make_unique<AppDelegate>(m_sim->platform(), std::move(options));
    }

private Q_SLOTS:
    void init()
    {
        m_sim.emplace();
        m_steps.clear();
        m_host = nullptr;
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
            AppState* const state = first->appState();
            QVERIFY(state);
            QCOMPARE(AppState::shared(), state);
            QVERIFY(state->hasExternalDisplay());
            QVERIFY(m_host && m_host->menu);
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
        QQuickWindow* const window = delegate->settingsWindowController()->window();
        QVERIFY(window && window->isVisible());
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
