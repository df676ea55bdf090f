// The tray menu's structure and its actions. The machine's sections (Wi-Fi, consent, sleep
// blockers, work, agents) and their in-place refresh are in MenuBuilderSections.cpp.

#include "ui/MenuBuilder.h"

#include "core/AppState.h"
#include "core/EmergencyPowerController.h"
#include "core/SleepPreventionProtocol.h"
#include "core/TimerManager.h"
#include "foundation/Clock.h"
#include "foundation/LocalizedText.h"
#include "foundation/NotificationCenter.h"
#include "models/RawStringEnum.h"
#include "services/NotificationService.h"
#include "ui/MenuLiveRefresh.h"
#include "ui/MenuSymbols.h"
#include "ui/TrayMenuBatch.h"
#include "ui/TrayMenuStyle.h"
#include "ui/Windows.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QMenu>

#include <algorithm>
#include <utility>

namespace quelvar {

namespace {

constexpr double kExtendShortSeconds = 900.0;
constexpr double kExtendLongSeconds = 3600.0;

// Info lines and headers are set smaller than the actions, where the menu honours fonts.
QFont captionFont(QFont::Weight weight)
{
    QFont font = QApplication::font("QMenu");
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
    font.setWeight(weight);
    return font;
}

// The value an item carries, when it is of type T.
template <class T>
std::optional<T> payload(const QAction* action)
{
    if (!action)
        return std::nullopt;
    const QVariant data = action->data();
    if (data.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return *static_cast<const T*>(data.constData());
}

struct ReasonLine {
    ActivationReason reason;
    const char* key;
    const char* symbol;
};

constexpr ReasonLine kReasonLines[] = {
    {ActivationReason::manual, "reason.manual", "hand.tap"},
    {ActivationReason::timer, "reason.timer", "timer"},
    {ActivationReason::profile, "reason.profile", "star.fill"},
    {ActivationReason::externalDisplay, "reason.external_display", "display"},
    {ActivationReason::mirroring, "reason.mirroring", "rectangle.on.rectangle"},
    {ActivationReason::trustedNetwork, "reason.trusted_network", "wifi"},
    {ActivationReason::processRunning, "reason.process_running", "terminal"},
    {ActivationReason::working, "reason.working", "hammer"},
    {ActivationReason::agentRunning, "reason.agent_running", "sparkles"},
};

// A profile's line names the session's profile, when it is known.
QString reasonText(const ReasonLine& line, const AppState& state)
{
    if (line.reason == ActivationReason::profile) {
        if (const std::optional<QString> name = state.activeSessionName(); name && !name->isEmpty())
            return L(QStringLiteral("reason.profile_named"), *name);
    }
    return L(QString::fromLatin1(line.key));
}

} // namespace

MenuBuilder::MenuBuilder(AppState& state, Clock& clock, MenuActions actions, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_clock(clock)
    , m_actions(std::move(actions))
{
}

MenuBuilder::~MenuBuilder() = default;

// ---- Building ----------------------------------------------------------------------------------

std::unique_ptr<QMenu> MenuBuilder::buildMenu()
{
    auto menu = std::make_unique<QMenu>();
    populate(*menu);
    return menu;
}

void MenuBuilder::populate(QMenu& menu)
{
    requestFreshReadings();
    fill(menu);
}

void MenuBuilder::requestFreshReadings()
{
    // Fresh readings for this opening. They arrive later and reach the open menu through the live
    // refresh; what shows now is what is already published.
    if (m_state.trustedNetworkActivationEnabled() && m_state.wifiStateRefresher())
        m_state.wifiStateRefresher()();
    if (m_state.batteryState().hasBattery)
        m_state.refreshAutomationConsent();
    m_state.refreshSleepBlockers({});
}

void MenuBuilder::fill(QMenu& menu)
{
    // A panel hears of the new menu once, not of every item that goes and comes.
    const TrayMenuBatch batch(menu);
    // clear() deletes the items the menu owns; submenus are owned as children.
    menu.clear();
    // A header made now is retitled at the next tick whatever its step.
    m_headerCountdownStep = -1;
    for (QMenu* submenu : menu.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        delete submenu;
    menu.setToolTipsVisible(true);
    TrayMenuStyle::applyTo(menu);

    addAlarmBlock(menu);
    if (m_state.isActive())
        addActiveBlock(menu);
    addPausedBlock(menu);
    addStatusMessageBlock(menu);
    addTrustedWiFiBlock(menu);
    addAutomationConsentSection(menu);
    addSleepBlockerSection(menu);
    addLiveSection(menu, kWorkAnchorTag, workItems(menu, m_state.workStatus()));
    addLiveSection(menu, kAgentAnchorTag, agentItems(menu, m_state.agentSessions()));
    addSleepForBlock(menu);
    addKeepAwakeUntilQuitBlock(menu);
    addProfilesBlock(menu);
    addTail(menu);
}

void MenuBuilder::attach(QMenu& menu, Scheduler& scheduler)
{
    QMenu* const target = &menu;
    m_attached = target;
    m_scheduler = &scheduler;
    m_settling = std::make_unique<TrayMenuSettling>(scheduler);
    // The machine is first read on the next turn of the event loop: a launch looks at it only
    // once it has shown the item and taken its bus name.
    fill(menu);
    QMetaObject::invokeMethod(this, &MenuBuilder::requestFreshReadings, Qt::QueuedConnection);

    // The state object announces every published change, and publishes again what did not change
    // (every heartbeat): a burst of them makes one comparison, and only a difference a rebuild.
    connect(&m_state, &AppState::changed, this, &MenuBuilder::scheduleRebuild);
    connect(&m_state.timerManager(), &TimerManager::isRunningChanged, this, &MenuBuilder::scheduleRebuild);
    connect(&m_state.notificationService(), &NotificationService::lastStatusMessageChanged, this, &MenuBuilder::scheduleRebuild);
    // The time left changes every second, its text far less often; the header is retitled in place
    // (an unchanged title is no change to the item).
    connect(&m_state.timerManager(), &TimerManager::remainingSecondsChanged, this, [this] {
        // The header's text changes once a minute until the last one: the other ticks cost nothing.
        const qint64 step = TimerManager::countdownStep(m_state.timerManager().remainingSeconds());
        if (m_attached && step != std::exchange(m_headerCountdownStep, step))
            refreshActiveHeader(*m_attached);
    });

    connect(&m_state, &AppState::workStatusChanged, this, &MenuBuilder::followWorkGrace);
    followWorkGrace();

    // A host asks for the menu while it already draws what it read: the menu is not rebuilt here.
    // It is current already (the machine was read with every change of it), but for a rebuild
    // still waiting for this turn of the event loop, which goes first so the host reads the state
    // as it is. The machine is read again; what changed outside the program since arrives later,
    // as any change does.
    connect(target, &QMenu::aboutToShow, this, [this] {
        if (m_rebuildPosted)
            rebuildIfChanged();
        // The host reads the menu now: what it would hear of later it hears before.
        m_settling->announceNow();
        setShown(true);
        requestFreshReadings();
    });
    connect(target, &QMenu::aboutToHide, this, [this] {
        setShown(false);
        // What the program's own popup held back reaches the closed menu.
        scheduleRebuild();
    });
    // A chosen item closes the menu, whether or not the host says so.
    connect(target, &QMenu::triggered, this, [this] { setShown(false); });
    connect(target, &QObject::destroyed, this, [this] { setShown(false); });
}

void MenuBuilder::setShown(bool shown)
{
    m_shownDeadline.reset();
    if (shown && m_scheduler)
        m_shownDeadline = TimerHandle(*m_scheduler, m_scheduler->scheduleOnce(kShownDeadline, [this] { shownDeadlinePassed(); }));
    if (shown == std::exchange(m_shown, shown))
        return;
    if (shown && m_attached)
        m_live = std::make_unique<MenuLiveRefresh>(*this, m_state, *m_attached);
    else
        m_live.reset();
    if (m_actions.menuOpenChanged)
        m_actions.menuOpenChanged(shown);
    m_state.setAgentMenuOpen(shown);
}

void MenuBuilder::shownDeadlinePassed()
{
    // The program's own popup says when it hides; a host that draws the menu itself may not.
    QMenu* const menu = m_attached;
    setShown(menu && menu->isVisible());
}

void MenuBuilder::followWorkGrace()
{
    if (m_state.workStatus().phase.kind() != WorkPhase::Kind::grace) {
        m_graceRefresh.reset();
        return;
    }
    if (m_graceRefresh.isActive() || !m_scheduler)
        return;
    m_graceRefresh = TimerHandle(*m_scheduler, m_scheduler->scheduleRepeating(kGraceRefreshInterval, [this] {
        if (m_attached)
            refreshWorkSection(*m_attached, m_state.workStatus());
    }, kGraceRefreshInterval / 5));
}

void MenuBuilder::scheduleRebuild()
{
    if (std::exchange(m_rebuildPosted, true))
        return;
    QMetaObject::invokeMethod(this, &MenuBuilder::rebuildIfChanged, Qt::QueuedConnection);
}

void MenuBuilder::rebuildIfChanged()
{
    m_rebuildPosted = false;
    QMenu* const menu = m_attached;
    // The program's own popup is not rebuilt under the pointer: it is kept current in place and
    // rebuilt once it hides, which Qt always reports. A menu a host shows is rebuilt at once,
    // as the host may never report that it closed it.
    if (!menu || menu->isVisible())
        return;
    QMenu current;
    fill(current);
    if (sameItems(current, *menu))
        return;
    // The parts of one change may come over several turns (the answers to what it asked of the
    // machine): a panel hears of them together.
    if (m_settling)
        m_settling->changing(*menu);
    fill(*menu);
    // What the state changed may have changed the machine too (a session takes or drops its
    // assertions): it is read again now, not only when a host is about to show the menu, as
    // what changes then changes under the host's eyes.
    requestFreshReadings();
}

bool MenuBuilder::sameItems(const QMenu& a, const QMenu& b)
{
    return sameItems(a.actions(), b.actions());
}

bool MenuBuilder::sameItems(const QList<QAction*>& left, const QList<QAction*>& right)
{
    if (left.size() != right.size())
        return false;
    for (qsizetype i = 0; i < left.size(); ++i) {
        const QAction& x = *left[i];
        const QAction& y = *right[i];
        if (x.text() != y.text() || x.isSeparator() != y.isSeparator() || x.isVisible() != y.isVisible()
            || x.isEnabled() != y.isEnabled() || x.isCheckable() != y.isCheckable() || x.isChecked() != y.isChecked()
            || x.toolTip() != y.toolTip() || x.data() != y.data() || tag(&x) != tag(&y))
            return false;
        // Icons by what they show: the symbol's icons are kept per symbol and colour, a process's
        // icon by its file, the header's by the style.
        for (const char* property : {kSymbolProperty, kIconFileProperty, kIconStyleProperty}) {
            if (x.property(property) != y.property(property))
                return false;
        }
        if (!x.property(kIconFileProperty).isValid() && !x.property(kIconStyleProperty).isValid()
            && x.icon().cacheKey() != y.icon().cacheKey())
            return false;
        if (bool(x.menu()) != bool(y.menu()) || (x.menu() && !sameItems(*x.menu(), *y.menu())))
            return false;
    }
    return true;
}

bool MenuBuilder::hasUserControlledActivation() const
{
    return m_state.timerManager().isRunning() || m_state.activeProfileID().has_value()
        || m_state.activeReasons().contains(ActivationReason::manual);
}

QString MenuBuilder::activeStopTitle() const
{
    if (m_state.timerManager().isRunning() && !m_state.activeProfileID())
        return L(QStringLiteral("menu.cancel_timer"));
    return L(QStringLiteral("menu.deactivate"));
}

bool MenuBuilder::isAutomationPaused() const
{
    const std::optional<Date> until = m_state.automationPausedUntil();
    return until && m_clock.now() < *until;
}

// ---- Item kinds ---------------------------------------------------------------------------------

QAction* MenuBuilder::makeInfoItem(QMenu& menu, const QString& title, const QString& symbol) const
{
    auto* item = new QAction(itemText(title), &menu);
    item->setEnabled(false);
    item->setFont(captionFont(QFont::Normal));
    if (!symbol.isEmpty()) {
        item->setIcon(MenuSymbols::icon(symbol));
        item->setProperty(kSymbolProperty, symbol);
    }
    return item;
}

QAction* MenuBuilder::makeSectionHeader(QMenu& menu, const QString& title) const
{
    auto* item = new QAction(itemText(title), &menu);
    item->setEnabled(false);
    item->setFont(captionFont(QFont::DemiBold));
    return item;
}

void MenuBuilder::addLiveSection(QMenu& menu, int anchorTag, const QList<QAction*>& items) const
{
    auto* anchor = new QAction(&menu);
    anchor->setProperty(kTagProperty, anchorTag);
    anchor->setVisible(false);
    anchor->setEnabled(false);
    menu.addAction(anchor);
    menu.addActions(items);
}

QAction* MenuBuilder::makeActionItem(QMenu& menu, const QString& title, Handler handler)
{
    auto* item = new QAction(itemText(title), &menu);
    connect(item, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return item;
}

QAction* MenuBuilder::makeItemWithSender(QMenu& menu, const QString& title, void (MenuBuilder::*handler)(const QAction*))
{
    auto* item = new QAction(itemText(title), &menu);
    connect(item, &QAction::triggered, this, [this, handler, item] { (this->*handler)(item); });
    return item;
}

QAction* MenuBuilder::makeSeparator(QMenu& menu) const
{
    auto* separator = new QAction(&menu);
    separator->setSeparator(true);
    return separator;
}

QMenu* MenuBuilder::addSubmenu(QMenu& menu, const QString& title)
{
    auto* submenu = new QMenu(itemText(title), &menu);
    submenu->setToolTipsVisible(true);
    TrayMenuStyle::applyTo(*submenu);
    menu.addMenu(submenu);
    return submenu;
}

// An ampersand would mark a mnemonic and a tab would start the shortcut column, and names of
// processes, networks and profiles may contain either.
QString MenuBuilder::itemText(QString title)
{
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    title.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return title;
}

int MenuBuilder::tag(const QAction* action)
{
    return action ? action->property(kTagProperty).toInt() : 0;
}

// ---- The blocks -------------------------------------------------------------------------------

void MenuBuilder::addAlarmBlock(QMenu& menu)
{
    if (!m_state.emergencyPower().isAlarmActive)
        return;
    menu.addAction(makeInfoItem(menu, L(QStringLiteral("menu.emergency_alarm")), QStringLiteral("exclamationmark.triangle.fill")));
    menu.addAction(makeActionItem(menu, L(QStringLiteral("menu.silence_alarm")), &MenuBuilder::silenceAlarmAction));
    menu.addSeparator();
}

QString MenuBuilder::activeHeaderTitle() const
{
    const TimerManager& timer = m_state.timerManager();
    if (timer.isRunning())
        return L(QStringLiteral("menu.active_remaining"), TimerManager::formatRemaining(timer.remainingSeconds()));
    return L(QStringLiteral("menu.active"));
}

void MenuBuilder::addActiveBlock(QMenu& menu)
{
    // The header is a plain line in the actions' font, with the tray's active icon.
    auto* header = new QAction(itemText(activeHeaderTitle()), &menu);
    header->setEnabled(false);
    // The drawing is read and drawn once per style: the menu is built again at every change.
    const MenuBarIconStyle style = m_state.menuBarIconStyle();
    header->setIcon(MenuSymbols::templateIcon(QStringLiteral("MenuBarIconStyle/") + style.rawValue(),
                                              [style] { return style.image(true).image; }));
    header->setProperty(kIconStyleProperty, style.rawValue());
    header->setProperty(kLiveLineProperty, QStringLiteral("activeHeader"));
    menu.addAction(header);

    // Reasons in the order of their names, as the user reads them.
    QList<const ReasonLine*> reasons;
    const QSet<ActivationReason> active = m_state.activeReasons();
    for (const ReasonLine& line : kReasonLines) {
        if (active.contains(line.reason))
            reasons.append(&line);
    }
    std::sort(reasons.begin(), reasons.end(),
              [](const ReasonLine* a, const ReasonLine* b) { return rawValue(a->reason) < rawValue(b->reason); });
    for (const ReasonLine* line : reasons)
        menu.addAction(makeInfoItem(menu, reasonText(*line, m_state), QString::fromLatin1(line->symbol)));

    // What holds, not what was asked for: a display depth without a screen-saver service keeps
    // the machine awake while the display may sleep.
    QStringList extras;
    if (m_state.isDisplayHeld())
        extras.append(L(QStringLiteral("menu.display")));
    if (m_state.isScreenSaverHeldOff())
        extras.append(L(QStringLiteral("menu.screensaver")));
    if (!extras.isEmpty())
        menu.addAction(makeInfoItem(menu, QStringLiteral("+ ") + extras.join(QStringLiteral(" \u00B7 "))));

    const BatteryMonitor::State& battery = m_state.batteryState();
    if (m_state.showBatteryEstimate() && battery.hasBattery && !battery.isOnACPower && battery.estimatedMinutesRemaining
        && *battery.estimatedMinutesRemaining >= 1) {
        menu.addAction(makeInfoItem(menu, L(QStringLiteral("menu.battery_estimate"), Duration::formatMinutes(*battery.estimatedMinutesRemaining)),
                                    QStringLiteral("battery.100")));
    }

    if (hasUserControlledActivation()) {
        menu.addSeparator();
        menu.addAction(makeActionItem(menu, activeStopTitle(), &MenuBuilder::deactivateAction));
        if (m_state.timerManager().isRunning()) {
            QMenu* extend = addSubmenu(menu, L(QStringLiteral("menu.extend")));
            extend->addAction(makeActionItem(*extend, L(QStringLiteral("menu.extend.15min")), &MenuBuilder::extend15Action));
            extend->addAction(makeActionItem(*extend, L(QStringLiteral("menu.extend.1h")), &MenuBuilder::extend60Action));
        }
    }

    if (active.intersects(AppState::automationReasons())) {
        menu.addSeparator();
        QMenu* pause = addSubmenu(menu, L(QStringLiteral("menu.pause_automation")));
        pause->addAction(makeActionItem(*pause, L(QStringLiteral("menu.pause_automation.1h")), &MenuBuilder::pauseAutomation1hAction));
        pause->addAction(
            makeActionItem(*pause, L(QStringLiteral("menu.pause_automation.morning")), &MenuBuilder::pauseAutomationMorningAction));
        pause->addAction(
            makeActionItem(*pause, L(QStringLiteral("menu.pause_automation.indefinite")), &MenuBuilder::pauseAutomationIndefiniteAction));
    }
    menu.addSeparator();
}

void MenuBuilder::addPausedBlock(QMenu& menu)
{
    if (!isAutomationPaused())
        return;
    menu.addAction(makeInfoItem(menu, QStringLiteral("  ") + L(QStringLiteral("menu.automation_paused"))));
    menu.addAction(makeActionItem(menu, L(QStringLiteral("menu.resume_automation")), &MenuBuilder::resumeAutomationAction));
    menu.addSeparator();
}

void MenuBuilder::addStatusMessageBlock(QMenu& menu)
{
    const std::optional<QString> message = m_state.notificationService().lastStatusMessage();
    if (!message)
        return;
    menu.addAction(makeInfoItem(menu, *message, QStringLiteral("exclamationmark.triangle")));
    menu.addSeparator();
}

void MenuBuilder::addSleepForBlock(QMenu& menu)
{
    QMenu* sleepFor = addSubmenu(menu, L(QStringLiteral("menu.sleep_for")));
    for (const Duration& duration : Duration::menuPresets()) {
        QAction* item = makeItemWithSender(*sleepFor, duration.menuTitle(), &MenuBuilder::durationAction);
        item->setData(QVariant::fromValue(duration));
        sleepFor->addAction(item);
    }
    sleepFor->addSeparator();
    sleepFor->addAction(makeActionItem(*sleepFor, L(QStringLiteral("menu.sleep_until")), &MenuBuilder::customDurationAction));
}

void MenuBuilder::addKeepAwakeUntilQuitBlock(QMenu& menu)
{
    const auto& provider = m_state.processRunningAppsProvider();
    if (!provider)
        return;
    const QList<RunningAppInfo> apps = provider();
    if (apps.isEmpty())
        return;
    QMenu* untilQuit = addSubmenu(menu, L(QStringLiteral("menu.keep_awake_until_quit")));
    for (const RunningAppInfo& app : apps) {
        QAction* item = makeItemWithSender(*untilQuit, app.name, &MenuBuilder::keepAwakeUntilQuitAction);
        item->setData(QVariant::fromValue(app));
        untilQuit->addAction(item);
    }
}

void MenuBuilder::addProfilesBlock(QMenu& menu)
{
    const QList<Profile>& profiles = m_state.profiles();
    if (profiles.isEmpty())
        return;
    menu.addSeparator();
    menu.addAction(makeSectionHeader(menu, L(QStringLiteral("menu.profiles"))));
    const std::optional<QUuid> activeID = m_state.activeProfileID();
    for (const Profile& profile : profiles) {
        QAction* item = makeItemWithSender(menu, profile.displayName(), &MenuBuilder::profileAction);
        item->setData(QVariant::fromValue(profile));
        item->setCheckable(true);
        item->setChecked(activeID == profile.id);
        menu.addAction(item);
    }
}

void MenuBuilder::addTail(QMenu& menu)
{
    menu.addSeparator();
    // No shortcuts: a tray menu (exported or popped up) has no window they could act in.
    menu.addAction(makeActionItem(menu, L(QStringLiteral("menu.settings")), &MenuBuilder::settingsAction));
    QAction* about = makeActionItem(menu, L(QStringLiteral("menu.about")), &MenuBuilder::aboutAction);
    about->setEnabled(static_cast<bool>(m_actions.showAbout));
    menu.addAction(about);
    QAction* bugReport = makeActionItem(menu, L(QStringLiteral("menu.report_bug")), &MenuBuilder::reportBugAction);
    bugReport->setEnabled(static_cast<bool>(m_actions.sendBugReport));
    menu.addAction(bugReport);
    // Without an updater there is nothing to check with.
    if (m_actions.checkForUpdates) {
        QAction* updates = makeActionItem(menu, L(QStringLiteral("menu.check_for_updates")), &MenuBuilder::checkForUpdatesAction);
        updates->setEnabled(!m_actions.canCheckForUpdates || m_actions.canCheckForUpdates());
        menu.addAction(updates);
    }
    menu.addSeparator();
    menu.addAction(makeActionItem(menu, L(QStringLiteral("menu.quit")), &MenuBuilder::quitAction));
}

// ---- Actions ----------------------------------------------------------------------------------

void MenuBuilder::silenceAlarmAction()
{
    m_state.stopEmergencyAlarm(QStringLiteral("silenced by the user"), true);
}

void MenuBuilder::deactivateAction()
{
    m_state.deactivateAll();
}

void MenuBuilder::extendBy(double seconds)
{
    // An extend item clicked after its countdown ended must not start one.
    TimerManager& timer = m_state.timerManager();
    if (!timer.isRunning())
        return;
    timer.extend(seconds);
    m_state.reevaluateState();
}

void MenuBuilder::extend15Action()
{
    extendBy(kExtendShortSeconds);
}

void MenuBuilder::extend60Action()
{
    extendBy(kExtendLongSeconds);
}

void MenuBuilder::pauseAutomation1hAction()
{
    m_state.pauseAutomation(AppState::AutomationPauseMode::oneHour);
}

void MenuBuilder::pauseAutomationMorningAction()
{
    m_state.pauseAutomation(AppState::AutomationPauseMode::untilMorning);
}

void MenuBuilder::pauseAutomationIndefiniteAction()
{
    m_state.pauseAutomation(AppState::AutomationPauseMode::untilResumed);
}

void MenuBuilder::resumeAutomationAction()
{
    m_state.resumeAutomation();
}

void MenuBuilder::locationPermissionAction()
{
    if (const auto& requester = m_state.locationPermissionRequester())
        requester();
}

void MenuBuilder::emergencyConsentAction()
{
    if (m_actions.bringToFront)
        m_actions.bringToFront();
    NotificationCenter::shared().post(QString::fromLatin1(WindowRequests::showSettings), {{QStringLiteral("tab"), QStringLiteral("battery")}});
}

void MenuBuilder::sleepNowAction()
{
    m_state.sleepNow(m_clock.suspendingNow());
}

void MenuBuilder::terminateBlockersAction()
{
    m_state.terminateSleepBlockersAndSleep(m_clock.suspendingNow());
}

void MenuBuilder::durationAction(const QAction* sender)
{
    if (const std::optional<Duration> duration = payload<Duration>(sender))
        m_state.activateManualSession(*duration, false);
}

void MenuBuilder::customDurationAction()
{
    NotificationCenter::shared().post(QString::fromLatin1(WindowRequests::showCustomDurationPicker));
}

void MenuBuilder::keepAwakeUntilQuitAction(const QAction* sender)
{
    const std::optional<RunningAppInfo> app = payload<RunningAppInfo>(sender);
    if (!app)
        return;
    m_state.overrideAutomationPauseForExplicitKeepAwake();
    if (const auto& watcher = m_state.processTransientWatcher())
        watcher(app->pid);
}

void MenuBuilder::profileAction(const QAction* sender)
{
    if (const std::optional<Profile> profile = payload<Profile>(sender))
        m_state.toggleProfile(*profile);
}

void MenuBuilder::settingsAction()
{
    if (m_actions.bringToFront)
        m_actions.bringToFront();
    NotificationCenter::shared().post(QString::fromLatin1(WindowRequests::showSettings));
}

void MenuBuilder::aboutAction()
{
    if (!m_actions.showAbout)
        return;
    if (m_actions.bringToFront)
        m_actions.bringToFront();
    m_actions.showAbout();
}

void MenuBuilder::reportBugAction()
{
    if (m_actions.sendBugReport)
        m_actions.sendBugReport();
}

void MenuBuilder::checkForUpdatesAction()
{
    if (m_actions.checkForUpdates)
        m_actions.checkForUpdates();
}

void MenuBuilder::quitAction()
{
    if (m_actions.quit)
        m_actions.quit();
    else
        QCoreApplication::quit();
}

} // namespace quelvar
