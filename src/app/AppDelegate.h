#pragma once

#include "foundation/Logger.h"
#include "foundation/Scheduler.h"
#include "platform/Platform.h"
#include "ui/Windows.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace quelvar {

class AboutPanel;
class AgentTrigger;
class AppState;
class AudioFeedbackService;
class BatteryMonitor;
class BlockerTerminationService;
class BugReportService;
class BugReporter;
class DBusIntentAdaptor;
class DeferredWindows;
class DisplayMonitor;
class EmergencyPowerCoordinator;
class EmergencySleepService;
class GuardianService;
class IntentService;
class LidStateMonitor;
class LoginItemService;
class MenuBuilder;
class MirroringMonitor;
class NotificationService;
class ProcessIdentityProbe;
class ProcessLogBuffer;
class ProcessMonitor;
class ProcessWalker;
class SessionPersistence;
class SingleInstance;
class SleepBlockerMonitor;
class SleepPreventionService;
class StatusBarController;
class StatusItemHost;
class ThermalMonitor;
class TimerManager;
class URLSchemeHandler;
class UpdaterService;
class WiFiNetworkMonitor;
class WorkTrigger;

// The application put together: start-up builds the services, the state object, every monitor
// and trigger wired to it, the status item with its menu, and the stand-in for the windows, which
// makes them (loading their module with Qt Quick) on the first request for one; the bug report's
// service waits for the first report. It restores a saved session and shows the welcome
// tour when one is due, else the first-run hint. It also answers the process's life events: a second launch
// (which hands over its addresses, or asks this one to come forward), the quit that puts the
// machine's power state back in order, and a change of the system's locale. Start-up runs from the
// event loop, so its early exits quit a running loop. Main thread only.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    struct Options {
        // This run's log in memory, which a bug report shows when the log file gives nothing; it
        // outlives the delegate.
        const ProcessLogBuffer* processLog = nullptr;
        // Addresses given on the command line; opened once start-up has finished.
        QStringList launchURLs;
        // Where the single-instance lock and socket live; the user's runtime folder when empty.
        QString instanceFolder;
        // The tray; the desktop's by default.
        std::function<std::unique_ptr<StatusItemHost>()> makeStatusItemHost;
        // The bus on which the desktop's requests are offered; none without one.
        std::optional<QDBusConnection> intentsBus;
        // Called with the name of each start-up step as it begins, in order.
        std::function<void(const QString&)> trace;
        // Makes the windows when the first is needed; by default from the windows' module beside
        // the executable. Null (or a module that cannot be loaded) leaves the program without them.
        std::function<std::unique_ptr<Windows>(const WindowServices&)> makeWindows;
    };

    AppDelegate(const Platform& platform, Options options);
    explicit AppDelegate(const Platform& platform);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    // Puts the machine's power state back in order; does nothing for a launch that never built
    // the state object (a second instance, a renamed program about to reopen).
    void applicationWillTerminate();
    // Gives up the single-instance lock and socket, so that a new launch runs at once.
    void releaseSingleInstance();
    // The user launched the running program again: the settings window comes forward.
    bool applicationShouldHandleReopen();
    // Carries out addresses of the program's scheme; held until start-up has finished.
    void openURLs(const QStringList& urls);
    // The system's locale changed: with the language following the system, the texts are looked
    // up again on the next turn of the event loop.
    void handleLocaleChanged();

    // Null until start-up made them; they stay null for a launch that gave way to another.
    AppState* appState() const { return m_appState.get(); }
    StatusBarController* statusBarController() const { return m_statusBarController.get(); }
    // The windows' stand-in; what it made once a window was asked for.
    DeferredWindows* windows() const { return m_windows.get(); }
    AboutPanel* aboutPanel() const { return m_aboutPanel.get(); }
    WorkTrigger* workTrigger() const { return m_workTrigger.get(); }
    AgentTrigger* agentTrigger() const { return m_agentTrigger.get(); }
    std::shared_ptr<LoginItemService> loginItemService() const { return m_loginItemService; }
    UpdaterService* updaterService() const { return m_updaterService.get(); }
    // Null until the first bug report.
    BugReportService* bugReportService() const { return m_bugReportService.get(); }
    bool hasFinishedLaunching() const { return m_finishedLaunching; }

private:
    void step(const char* name);
    // Ends the program with `status` once its event loop runs.
    void endWith(int status);
    // When another instance runs, this launch hands over what it was given and ends with the
    // returned status: 0 when the instance took all of it, else 1 (a link it could not take was
    // refused there with a notice, or the instance could not be reached). Absent when this
    // launch is the one instance.
    std::optional<int> handOverToRunningInstance();
    void handleInstanceMessage(const QString& message);
    // True when start-up must stop because the program was renamed and is about to be reopened.
    bool renameBundleIfNeeded();
    void wireMonitors();
    // Attaches the work and agent triggers, which take their first look from then on.
    void startTriggers();
    void buildWindowsAndStatusItem();
    BugReporter& bugReporter();
    std::unique_ptr<Windows> makeWindows(const WindowServices& services);
    void showFirstRunPresentation();
    // The first-run hint where a tray shows the icon it points at; on a desktop without a tray a
    // notice says instead how Quelvar is reached, and the hint follows once a tray comes up.
    void showHint();
    // A tray came or went; a hint that waits for one follows the item's placing.
    void handleTrayChanged();

    Platform m_platform;
    Options m_options;
    QStringList m_pendingURLs;
    Logger m_log{QStringLiteral("Launch")};
    bool m_finishedLaunching = false;

    std::unique_ptr<SingleInstance> m_singleInstance;
    std::shared_ptr<LoginItemService> m_loginItemService;

    // The monitors and triggers outlive the state object, which reaches them through closures.
    std::unique_ptr<BatteryMonitor> m_batteryMonitor;
    // What the battery emergency's work uses off the main thread. Its worker queues live as long
    // as the process, and work may still be under way when the program quits, which is why the
    // program ends without tearing the delegate down (see main).
    struct EmergencyServices;
    std::unique_ptr<EmergencyServices> m_emergencyServices;
    std::unique_ptr<EmergencyPowerCoordinator> m_emergencyPower;
    std::unique_ptr<DisplayMonitor> m_displayMonitor;
    std::unique_ptr<MirroringMonitor> m_mirroringMonitor;
    std::unique_ptr<WiFiNetworkMonitor> m_wifiMonitor;
    std::unique_ptr<ThermalMonitor> m_thermalMonitor;
    std::unique_ptr<LidStateMonitor> m_lidStateMonitor;
    std::unique_ptr<ProcessMonitor> m_processMonitor;
    // The one walk of the process table that the work and agent triggers share; they go first.
    std::unique_ptr<ProcessWalker> m_processWalker;
    std::unique_ptr<SleepBlockerMonitor> m_workBlockerMonitor;
    std::unique_ptr<WorkTrigger> m_workTrigger;
    std::unique_ptr<AgentTrigger> m_agentTrigger;
    std::unique_ptr<UpdaterService> m_updaterService;
    std::unique_ptr<BugReportService> m_bugReportService;

    std::unique_ptr<AppState> m_appState;

    std::unique_ptr<BugReporter> m_bugReporter;
    std::unique_ptr<URLSchemeHandler> m_urlHandler;
    std::unique_ptr<IntentService> m_intents;
    std::unique_ptr<DBusIntentAdaptor> m_intentAdaptor;
    // Outlives the status item, which shows its hint.
    std::unique_ptr<DeferredWindows> m_windows;
    std::unique_ptr<StatusItemHost> m_statusItemHost;
    std::unique_ptr<MenuBuilder> m_menuBuilder;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<StatusBarController> m_statusBarController;
    std::unique_ptr<AboutPanel> m_aboutPanel;
    // The tour or hint shortly after start-up; cancelled with the delegate.
    TimerHandle m_presentationTimer;
    // The hint is due but no tray shows the icon yet; the notice standing in for it went out.
    bool m_hintWaitsForTray = false;
    bool m_toldNoTray = false;
};

} // namespace quelvar
