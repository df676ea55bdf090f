#include "app/AppDelegate.h"

#include "Version.h"
#include "app/PluginModule.h"
#include "app/SingleInstance.h"
#include "core/AgentMonitor.h"
#include "core/AgentTrigger.h"
#include "core/AppState.h"
#include "core/BugReporter.h"
#include "core/EmergencyPowerCoordinator.h"
#include "core/EmergencyQueues.h"
#include "core/IntentService.h"
#include "core/Localization.h"
#include "core/SleepPreventionService.h"
#include "core/TimerManager.h"
#include "core/URLSchemeHandler.h"
#include "core/WelcomeTour.h"
#include "core/WorkTrigger.h"
#include "foundation/LogFile.h"
#include "foundation/ProcessInfo.h"
#include "foundation/ProcessLogBuffer.h"
#include "foundation/TextParsing.h"
#include "foundation/UserDefaults.h"
#include "monitors/BatteryMonitor.h"
#include "monitors/DisplayMonitor.h"
#include "monitors/IOPMRootDomain.h"
#include "monitors/LidStateMonitor.h"
#include "monitors/MirroringMonitor.h"
#include "monitors/ProcessMonitor.h"
#include "monitors/ProcessWalker.h"
#include "monitors/SleepBlockerMonitor.h"
#include "monitors/ThermalMonitor.h"
#include "monitors/WiFiNetworkMonitor.h"
#include "monitors/WorkActivityMonitor.h"
#include "platform/ApplicationActivation.h"
#include "platform/DetachedLauncher.h"
#include "platform/PowerManagerSwitches.h"
#include "platform/ProcessList.h"
#include "platform/ProcessIdentity.h"
#include "platform/RootPowerDomain.h"
#include "platform/TrayPresence.h"
#include "platform/UserIdleTime.h"
#include "platform/linux/DBusIntentAdaptor.h"
#include "services/AudioFeedbackService.h"
#include "services/BlockerTerminationService.h"
#include "services/BugReportService.h"
#include "services/BundleRenamer.h"
#include "services/DavivUzadaduServiceProtocol.h"
#include "services/EmergencySleepService.h"
#include "services/GuardianService.h"
#include "services/LoginItemService.h"
#include "services/LowPowerModeControllerProtocol.h"
#include "services/NotificationService.h"
#include "services/ProcessIdentityProbe.h"
#include "services/SessionPersistence.h"
#include "services/UpdaterService.h"
#include "ui/AboutPanel.h"
#include "ui/DeferredWindows.h"
#include "ui/MenuBuilder.h"
#include "ui/StatusBarController.h"
#include "ui/SystemTrayStatusItemHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <limits>

namespace quelvar {

namespace {

constexpr char kBundleIdentifier[] = "com.mirtel.app";
// The tour or the first-run hint waits for the tray to have placed the icon.
constexpr double kFirstRunPresentationDelay = 0.5;
// Set by the no-tray notice's own button alone: the user has read how Quelvar is reached without
// a tray. Apart from the onboarding flag, which the tour sets too, and the tour cannot stand in for
// the notice: the user may not have read its last step.
constexpr char kNoTrayNoticeSeenKey[] = "hasSeenNoTrayNotice";

} // namespace

struct AppDelegate::EmergencyServices {
    explicit EmergencyServices(const Platform& platform)
        : blockerMonitor(*platform.powerAssertions, *platform.processes, *platform.identity)
        , identityProbe(blockerMonitor)
        , blockerTerminator(identityProbe, platform)
        , sleepService(platform)
    {
    }

    // The emergency reads the assertion table on its own monitor, apart from the work trigger's.
    SleepBlockerMonitor blockerMonitor;
    ProcessIdentityProbe identityProbe;
    BlockerTerminationService blockerTerminator;
    EmergencySleepService sleepService;
    // Last, so they go first: the work running on them reads the members above.
    EmergencyQueues queues;
};

AppDelegate::AppDelegate(const Platform& platform, Options options)
    : m_platform(platform)
    , m_options(std::move(options))
    , m_pendingURLs(m_options.launchURLs)
{
}

AppDelegate::AppDelegate(const Platform& platform)
    : AppDelegate(platform, Options())
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::step(const char* name)
{
    if (m_options.trace)
        m_options.trace(QString::fromLatin1(name));
}

void AppDelegate::endWith(int status)
{
    // Queued: the launch runs before the event loop starts, and an exit asked for then would be lost.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_log.info("Quelvar %{public}s started (pid %{public}ld)", kVersion, m_platform.identity->pid());

    step("single-instance");
    if (const std::optional<int> status = ProcessInfo::isXCTestHost() ? std::nullopt : handOverToRunningInstance()) {
        endWith(*status);
        return;
    }

    // Only the copy that goes on running puts back what a run that died left switched: a second
    // launch must not undo what the running copy holds.
    const Platform& running = m_platform;
    m_platform.powerSwitches->restoreLeftBehind([&running](qint32 pid) {
        const auto executable = running.processes->executablePath(pid);
        const QString own = running.identity->executablePath();
        return executable && !own.isEmpty() && QString::fromUtf8(*executable) == own;
    });

    step("login-item");
    UserDefaults& defaults = UserDefaults::standard();
    m_loginItemService = std::make_shared<LoginItemService>(defaults, *m_platform.loginItems);
    step("bundle-name");
    if (!ProcessInfo::isXCTestHost()) {
        if (renameBundleIfNeeded()) {
            endWith(EXIT_SUCCESS);
            return;
        }
        BundleRenamer::restoreLoginItemIfNeeded(*m_loginItemService, defaults);
    }

    step("state");
    const Platform& platform = m_platform;
    AppStateServices services;
    services.defaults = &defaults;
    services.sleepPrevention = std::make_shared<SleepPreventionService>(*platform.powerAssertions, *platform.scheduler);
    services.timerManager = std::make_shared<TimerManager>(*platform.clock, *platform.scheduler);
    auto notifications = std::make_shared<NotificationService>(platform, defaults);
    services.notificationService = notifications;
    services.sessionPersistence = std::make_shared<SessionPersistence>(defaults, *platform.clock);
    services.guardianService = std::make_shared<GuardianService>(*platform.clock, *platform.scheduler);
    services.loginItemService = m_loginItemService;
    services.audioFeedback = std::make_shared<AudioFeedbackService>(*platform.sounds);
    m_appState = std::make_unique<AppState>(platform, std::move(services));
    AppState::setShared(m_appState.get());
    notifications->setup();

    wireMonitors();

    step("windows");
    buildWindowsAndStatusItem();

    step("restore");
    if (const std::optional<SessionPersistence::SavedSession> saved = m_appState->sessionPersistence().loadActiveSession())
        m_appState->restoreSession(*saved);

    step("tour-close");
    // Whichever way the tour ends, the hint it stood in for follows.
    const QPointer<AppDelegate> self(this);
    m_windows->setOnTourClose([self] {
        if (self)
            self->showHint();
    });
    // Where no tray is up, a notice stands in for the hint: its button ends the hint as the
    // hint's own does, and a tray that comes up later gets the hint.
    const QPointer<StatusBarController> statusBar(m_statusBarController.get());
    UserDefaults* const store = &defaults;
    notifications->onHintDismissed = [statusBar, store] {
        store->setBool(QString::fromLatin1(kNoTrayNoticeSeenKey), true);
        if (statusBar)
            statusBar->dismissOnboarding();
    };
    if (platform.trayPresence)
        connect(platform.trayPresence, &TrayPresence::changed, this, &AppDelegate::handleTrayChanged);

    step("presentation");
    m_presentationTimer = TimerHandle(*platform.scheduler,
        platform.scheduler->scheduleOnce(kFirstRunPresentationDelay, [this] { showFirstRunPresentation(); }));

    step("observers");
    m_urlHandler = std::make_unique<URLSchemeHandler>(*platform.clock);
    m_urlHandler->attach(*m_appState);
    m_intents = std::make_unique<IntentService>();
    if (m_options.intentsBus)
        m_intentAdaptor = std::make_unique<DBusIntentAdaptor>(*m_options.intentsBus, *m_intents);

    m_finishedLaunching = true;
    openURLs(std::exchange(m_pendingURLs, {}));
}

std::optional<int> AppDelegate::handOverToRunningInstance()
{
    const QString folder = m_options.instanceFolder.isEmpty() ? SingleInstance::defaultFolder() : m_options.instanceFolder;
    const ProcessList* const processes = m_platform.processes;
    m_singleInstance = std::make_unique<SingleInstance>(folder, QString::fromLatin1(kBundleIdentifier),
        m_platform.identity->pid(), [processes](qint32 pid) { return processes->probeSignal(pid); });
    const std::optional<RunningApplication> other = m_singleInstance->claim();
    if (!other) {
        connect(m_singleInstance.get(), &SingleInstance::messageReceived, this, &AppDelegate::handleInstanceMessage);
        return std::nullopt;
    }
    m_log.info("Mirtel already runs as pid %{public}d — quitting", other->pid);
    // The running instance opens the addresses; a launch without any brings it forward instead.
    QStringList messages;
    for (const QString& url : std::as_const(m_pendingURLs))
        messages.append(QString::fromLatin1(SingleInstance::kOpenPrefix) + url);
    if (messages.isEmpty())
        messages.append(QString::fromLatin1(SingleInstance::kReopen));
    const SingleInstance::Handover handover = m_singleInstance->forward(messages);
    m_pendingURLs.clear();
    return handover == SingleInstance::Handover::delivered ? EXIT_SUCCESS : EXIT_FAILURE;
}

void AppDelegate::handleInstanceMessage(const QString& message)
{
    if (message == QLatin1String(SingleInstance::kReopen)) {
        applicationShouldHandleReopen();
        return;
    }
    if (message.startsWith(QLatin1String(SingleInstance::kOpenPrefix))) {
        openURLs({message.mid(qsizetype(std::char_traits<char>::length(SingleInstance::kOpenPrefix)))});
        return;
    }
    if (message.startsWith(QLatin1String(SingleInstance::kRefusedPrefix))) {
        const QString bytes = message.mid(qsizetype(std::char_traits<char>::length(SingleInstance::kRefusedPrefix)));
        if (m_urlHandler)
            m_urlHandler->refuseTooLong(TextParsing::parseInteger(bytes).value_or(0));
        return;
    }
    m_log.error("A later launch sent an unknown request; ignored");
}

bool AppDelegate::renameBundleIfNeeded()
{
    // The program here is one executable, whose path never ends in the old bundle name: the
    // renamer looks and leaves it alone. Its effects are real all the same.
    const QString executable = m_platform.identity->executablePath();
    const QString currentName = QFileInfo(executable).fileName() + QStringLiteral(".app");
    DetachedLauncher& launcher = *m_platform.detachedLauncher;
    const qint64 pid = m_platform.identity->pid();
    const BundleRenamer::Effects effects{
        [](const QString& path) { return QFileInfo::exists(path); },
        [](const QString& path) { return QFileInfo(path).isWritable(); },
        [](const QString& from, const QString& to) -> std::optional<QString> {
            if (QDir().rename(from, to))
                return std::nullopt;
            return QStringLiteral("cannot move %1 to %2").arg(from, to);
        },
        [&launcher, pid](const QString& target) { return BundleRenamer::launchRelaunchHelper(launcher, pid, target); },
    };
    return BundleRenamer::renameAndRelaunchIfNeeded(*m_loginItemService, UserDefaults::standard(), executable, currentName, effects);
}

void AppDelegate::wireMonitors()
{
    const Platform& platform = m_platform;
    AppState& state = *m_appState;
    const QPointer<AppState> weakState(&state);

    step("battery");
    m_batteryMonitor = std::make_unique<BatteryMonitor>(*platform.powerSources, *platform.clock);
    m_batteryMonitor->setOnStateChanged([weakState](const BatteryMonitor::State& reading) {
        if (weakState)
            weakState->handleBatteryStateChanged(reading);
    });
    state.handleBatteryStateChanged(m_batteryMonitor->currentState());
    state.attachBatteryMonitor(*m_batteryMonitor);

    step("emergency");
    m_emergencyServices = std::make_unique<EmergencyServices>(platform);
    m_emergencyPower = std::make_unique<EmergencyPowerCoordinator>(platform);
    m_emergencyPower->attach(state, m_emergencyServices->blockerMonitor, &m_emergencyServices->sleepService,
                             m_emergencyServices->blockerTerminator);
    m_emergencyServices->queues.lendTo(state.emergencyPower());

    step("display");
    m_displayMonitor = std::make_unique<DisplayMonitor>(*platform.screens);
    const auto onDisplay = [weakState](bool value) {
        if (weakState)
            weakState->setHasExternalDisplay(value);
    };
    m_displayMonitor->setOnChanged(onDisplay);
    onDisplay(m_displayMonitor->hasExternalDisplay());

    step("mirroring");
    m_mirroringMonitor = std::make_unique<MirroringMonitor>(*platform.displayConfiguration);
    const auto onMirroring = [weakState](bool value) {
        if (weakState)
            weakState->setIsMirroring(value);
    };
    m_mirroringMonitor->setOnChanged(onMirroring);
    onMirroring(m_mirroringMonitor->isMirroring());

    step("wifi");
    m_wifiMonitor = std::make_unique<WiFiNetworkMonitor>(*platform.wifiClient, *platform.wifiPath,
        *platform.locationAuthorization, *platform.applicationActivation, *platform.urlOpener);
    m_wifiMonitor->setOnStateChanged([weakState](const WiFiNetworkState& reading) {
        if (weakState)
            weakState->handleWiFiStateChanged(reading);
    });
    m_wifiMonitor->refreshState(true);
    state.attachWiFiMonitor(*m_wifiMonitor);

    step("thermal");
    m_thermalMonitor = std::make_unique<ThermalMonitor>(*platform.thermalState);
    const auto onThermal = [weakState](ThermalState value) {
        if (weakState)
            weakState->handleThermalStateChanged(value);
    };
    m_thermalMonitor->setOnChanged(onThermal);
    onThermal(m_thermalMonitor->currentState());

    step("lid");
    m_lidStateMonitor = std::make_unique<LidStateMonitor>(*platform.rootPowerDomain);
    const auto onLid = [weakState](bool closed) {
        if (weakState)
            weakState->handleLidStateChanged(closed);
    };
    m_lidStateMonitor->setOnChanged(onLid);
    m_lidStateMonitor->setOnFirstReading([weakState](bool closed) {
        if (weakState)
            weakState->learnLidState(closed);
    });
    RootPowerDomain* const rootDomain = platform.rootPowerDomain;
    state.setClamshellCausesSleepProvider([rootDomain] {
        return IOPMRootDomain::boolProperty(*rootDomain, QStringLiteral("AppleClamshellCausesSleep")).value_or(false);
    });
    state.setClamshellCausesSleepRequest([rootDomain](AppState::LidReading done) {
        IOPMRootDomain::requestBoolProperty(*rootDomain, QString::fromLatin1(RootPowerDomain::kClamshellCausesSleepKey), std::move(done));
    });
    const QString lidClosedKey = QString::fromLatin1(RootPowerDomain::kClamshellStateKey);
    state.setLiveLidClosedProvider([rootDomain, lidClosedKey] { return IOPMRootDomain::boolProperty(*rootDomain, lidClosedKey); });
    state.setLiveLidClosedRequest([rootDomain, lidClosedKey](AppState::LidReading done) {
        IOPMRootDomain::requestBoolProperty(*rootDomain, lidClosedKey, std::move(done));
    });
    // Unknown counts as away, and a closure that always exists follows the idle reading when it
    // comes or goes later.
    const UserIdleTime* const idle = platform.userIdleTime;
    state.setSecondsSinceLastUserInputProvider([idle] {
        return idle->secondsSinceLastInput().value_or(std::numeric_limits<double>::infinity());
    });
    state.learnLidState(m_lidStateMonitor->isClosed());

    step("processes");
    m_processMonitor = std::make_unique<ProcessMonitor>(*platform.runningApplications, *platform.processes, *platform.processExits);
    ProcessMonitor* const processes = m_processMonitor.get();
    const auto onProcess = [weakState](bool value) {
        if (weakState)
            weakState->setIsProcessTriggerActive(value);
    };
    m_processMonitor->setOnChanged(onProcess);
    m_processMonitor->setOnRunningAppsChanged([weakState] {
        if (weakState)
            weakState->bumpRunningAppsRevision();
    });
    state.setProcessWatchedSetter([processes](const QSet<QString>& ids) {
        processes->setWatchedBundleIDs(ids);
        processes->recompute();
    });
    state.setProcessTransientWatcher([processes](std::optional<qint32> pid) { processes->watchTransientPID(pid); });
    state.setProcessTransientBundleWatcher([processes](std::optional<QString> id) {
        processes->watchTransientBundleID(id);
        processes->recompute();
    });
    state.setProcessRunningAppsProvider([processes] { return processes->runningApplications(); });
    state.pushWatchedBundleIDs();
    onProcess(m_processMonitor->isActive());
    // The work and agent triggers read the process table through one shared walk, off the main
    // thread.
    m_processWalker = std::make_unique<ProcessWalker>(*platform.processes, *platform.clock, ProcessWalker::Mode::background);

    step("work");
    m_workBlockerMonitor = std::make_unique<SleepBlockerMonitor>(*platform.powerAssertions, *platform.processes, *platform.identity);
    m_workTrigger = std::make_unique<WorkTrigger>(std::make_shared<WorkActivityMonitor>(*m_workBlockerMonitor, platform, *m_processWalker),
                                                  *platform.clock, *platform.scheduler);

    step("agents");
    m_agentTrigger = std::make_unique<AgentTrigger>(std::make_unique<AgentMonitor>(*m_processWalker, *platform.identity),
                                                    *platform.scheduler);
    // Both triggers fire only on work that lasts, so their first look (logind's inhibitors, a
    // walk of every process) waits until the status item shows and the bus name is taken.
    QMetaObject::invokeMethod(this, [this] { startTriggers(); }, Qt::QueuedConnection);
}

void AppDelegate::startTriggers()
{
    AppState* const state = m_appState.get();
    if (!state)
        return;
    state->attachWorkTrigger(*m_workTrigger);
    state->attachAgentTrigger(*m_agentTrigger);
}

void AppDelegate::buildWindowsAndStatusItem()
{
    const Platform& platform = m_platform;
    AppState& state = *m_appState;

    // What stands behind the menu's entries (the updater, About, the bug report) is reached only
    // when an entry is chosen.
    MenuActions actions;
    ApplicationActivation* const activation = platform.applicationActivation;
    actions.bringToFront = [activation] { activation->activateIgnoringOtherApps(); };
    actions.sendBugReport = [this] { bugReporter().sendBugReport(); };
    actions.showAbout = [this] { m_aboutPanel->show(); };
    actions.checkForUpdates = [this] { m_updaterService->checkForUpdates(); };
    actions.canCheckForUpdates = [this] { return m_updaterService->canCheckForUpdates(); };
    actions.quit = [] { QCoreApplication::quit(); };
    WorkTrigger* const work = m_workTrigger.get();
    actions.menuOpenChanged = [work](bool open) { work->setMenuOpen(open); };
    m_menuBuilder = std::make_unique<MenuBuilder>(state, *platform.clock, std::move(actions));
    m_menu = std::make_unique<QMenu>();

    // The windows (the settings, the custom-duration panel, the tour and the hint) and the
    // libraries behind them are made on the first request for one; until then the stand-in
    // answers the requests, and a tour that is not due needs nothing made.
    WindowServices windowServices;
    windowServices.state = &state;
    windowServices.defaults = &UserDefaults::standard();
    windowServices.clock = platform.clock;
    windowServices.activation = activation;
    windowServices.loginItems = m_loginItemService.get();
    windowServices.sendBugReport = [this] { bugReporter().sendBugReport(); };
    windowServices.appearance = platform.panelAppearance;
    windowServices.trays = platform.trayPresence;
    UserDefaults* const defaults = windowServices.defaults;
    m_windows = std::make_unique<DeferredWindows>(
        [this, windowServices] { return makeWindows(windowServices); },
        [defaults, &state](const QString& version) {
            return WelcomeTour::pendingOccasion(*defaults, version, state.hasSeenOnboarding()).has_value();
        },
        platform.scheduler, platform.memoryReclaim);

    m_updaterService = std::make_unique<UpdaterService>(*platform.softwareUpdater, &state.notificationService());
    m_aboutPanel = std::make_unique<AboutPanel>();
    // Filled from here on, open or not: its entries ask the updater whether it can check. Filled
    // before the tray has it: a tray that exports the menu over D-Bus announces each entry added
    // later as a change of its own.
    m_menuBuilder->attach(*m_menu, *platform.scheduler);

    m_statusItemHost = m_options.makeStatusItemHost ? m_options.makeStatusItemHost() : std::make_unique<SystemTrayStatusItemHost>(platform.panelAppearance, platform.trayPresence);
    m_statusBarController = std::make_unique<StatusBarController>(state, *m_statusItemHost, m_windows.get());
    m_statusBarController->setMenu(m_menu.get());
}

std::unique_ptr<Windows> AppDelegate::makeWindows(const WindowServices& services)
{
    if (m_options.makeWindows)
        return m_options.makeWindows(services);
    WindowsModule* const module = PluginModule::load<WindowsModule>(PluginModule::folder(), QStringLiteral(QUELVAR_WINDOWS_MODULE_FILE),
                                                                    m_log, QStringLiteral("the windows"));
    return module ? module->createWindows(services) : nullptr;
}

BugReporter& AppDelegate::bugReporter()
{
    // A report is rare: its service, with its worker, is made for the first one.
    if (!m_bugReporter) {
        const Platform& platform = m_platform;
        BugReportService::Options reportOptions;
        reportOptions.appVersion = QString::fromLatin1(kVersion);
        reportOptions.appBuild = QString::fromLatin1(kVersion);
        reportOptions.logFilePath = LogFile::defaultPath();
        if (const ProcessLogBuffer* processLog = m_options.processLog)
            reportOptions.processLog = [processLog] { return processLog->lines(); };
        m_bugReportService = std::make_unique<BugReportService>(platform, UserDefaults::standard(), reportOptions);
        NotificationService* const notices = &m_appState->notificationService();
        m_bugReportService->setNotice([notices](const QString& title, const QString& message) {
            notices->send(QStringLiteral("bug-report"), title, message);
        });
        BugReporter::Readings readings;
        RootPowerDomain* const rootDomain = platform.rootPowerDomain;
        readings.clamshellCausesSleep = [rootDomain] {
            return IOPMRootDomain::boolProperty(*rootDomain, QStringLiteral("AppleClamshellCausesSleep")).value_or(false);
        };
        readings.rootPowerDomain = rootDomain;
        m_bugReporter = std::make_unique<BugReporter>(*m_appState, *m_bugReportService, readings);
    }
    return *m_bugReporter;
}

void AppDelegate::showFirstRunPresentation()
{
    // A test host is never offered the tour, which would open its window and record the version
    // as seen; it still gets the hint.
    if (!ProcessInfo::isXCTestHost() && m_windows->showTourIfNeeded(WelcomeTour::bundleVersion()))
        return;
    showHint();
}

void AppDelegate::showHint()
{
    const TrayPresence::State trays = m_platform.trayPresence ? m_platform.trayPresence->state() : TrayPresence::State::present;
    NotificationService& notices = m_appState->notificationService();
    if (trays == TrayPresence::State::present) {
        m_hintWaitsForTray = false;
        // The icon is there now: the notice that said it was not goes, also one whose button
        // ended the hint.
        if (m_toldNoTray)
            notices.withdraw(QString(NotificationService::noTrayIdentifier));
        m_statusBarController->showOnboarding();
        return;
    }
    // No tray shows the icon, so the hint would point at nothing, and the notice says instead how
    // Quelvar is reached: whatever the tour did, until the notice's own button says it was read.
    const bool noticeDue = !UserDefaults::standard().boolValue(QString::fromLatin1(kNoTrayNoticeSeenKey)).value_or(false);
    if (!noticeDue && m_appState->hasSeenOnboarding())
        return;
    // A desktop that has not said yet whether it has a tray says so shortly; the notice waits for
    // that, and a tray that comes up withdraws it.
    m_hintWaitsForTray = true;
    if (noticeDue && trays == TrayPresence::State::absent && !std::exchange(m_toldNoTray, true)) {
        m_log.info("No tray shows the icon: a notice says how to reach Quelvar, and the first-run hint waits for a tray");
        notices.sendNoTray();
    }
}

void AppDelegate::handleTrayChanged()
{
    if (!m_hintWaitsForTray)
        return;
    // The status item is made on the same news; the hint waits for the tray to have placed it.
    m_presentationTimer = TimerHandle(*m_platform.scheduler,
        m_platform.scheduler->scheduleOnce(kFirstRunPresentationDelay, [this] { showHint(); }));
}

void AppDelegate::releaseSingleInstance()
{
    m_singleInstance.reset();
}

bool AppDelegate::applicationShouldHandleReopen()
{
    if (m_windows)
        m_windows->showSettings();
    return false;
}

void AppDelegate::openURLs(const QStringList& urls)
{
    if (!m_finishedLaunching) {
        m_pendingURLs += urls;
        return;
    }
    if (!m_urlHandler)
        return;
    // A link given to this launch itself is held to the limit a later launch's hand-over has, so
    // the same link is refused the same way however it arrives.
    QStringList accepted;
    for (const QString& url : urls) {
        const qsizetype bytes = url.toUtf8().size();
        if (qsizetype(std::char_traits<char>::length(SingleInstance::kOpenPrefix)) + bytes + 1 > SingleInstance::kMaximumMessageBytes)
            m_urlHandler->refuseTooLong(qint64(bytes));
        else
            accepted.append(url);
    }
    m_urlHandler->open(accepted);
}

void AppDelegate::handleLocaleChanged()
{
    QTimer::singleShot(0, this, [this] {
        AppState* const state = m_appState.get();
        if (!state || state->language() != AppLanguage::system)
            return;
        Localization::updateBundle(AppLanguage::system);
        state->bumpLocalizationRevision();
    });
}

void AppDelegate::applicationWillTerminate()
{
    m_log.info("Quelvar is terminating");
    if (AppState* const state = m_appState.get()) {
        state->stopEmergencyAlarm(QStringLiteral("Mirtel is quitting"), false);
        state->lowPowerModeController().restoreOnTerminate();
        if (state->davivUzadadu().isInstalled())
            state->davivUzadadu().setDisableSleep(false, false);
        state->sleepPrevention().stopScreenSaverPrevention();
        state->sleepPrevention().stop();
        // The saved session stays, so the next start can restore it.
    }
    // Settings are written at the end of an event-loop turn, and the loop takes no more turns.
    UserDefaults::standard().flush();
}

} // namespace quelvar
