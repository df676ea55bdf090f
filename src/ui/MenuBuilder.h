#pragma once

#include "core/AgentProcess.h"
#include "core/WorkTriggerStatus.h"
#include "foundation/Scheduler.h"
#include "monitors/SleepBlocker.h"
#include "ui/MenuActions.h"
#include "ui/TrayMenuBatch.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QMenu;

namespace quelvar {

class AppState;
class Clock;
class MenuLiveRefresh;

// The tray menu, built from the state object, and the target of every item in it. Items keep value
// copies of what they stand for (a duration, an application, a profile) in QAction::data(), so a
// click acts on what was shown even if the lists changed since.
//
// The attached menu always holds the current items, open or closed: a StatusNotifierItem host may
// read the exported menu without ever announcing that it shows it. It is built when attached and
// built again after the state changes, once per burst of changes and only when the items would
// differ (the machine's readings in it are then taken again, as they may follow), so a host's copy keeps its item ids while nothing changes. The time left in the header
// and the work section's grace are brought up to date in place. It is never rebuilt when a host announces that it shows it: the host
// draws what it read, and a rebuild then would redraw it under the user. A host may announce an
// opening and never its close, so a menu a host shows is rebuilt as the state changes all the
// same; only the program's own popup, which always reports its close, waits for it.
//
// The menu counts as shown from an opening until its close, a chosen item, or kShownDeadline
// without a sign of it (the program's own popup still up is one); meanwhile MenuLiveRefresh keeps
// its live parts current and the triggers poll faster.
//
// Items carry data for whoever reads the menu without drawing it: a dynamic property "tag" (the
// anchors and items of the live sections; 0 elsewhere), "symbol" (the symbol an item shows),
// "iconStyle" (the header's icon style) and, on the alternate item, "alternateOf" (the item it
// stands in for).
//
// Three live sections (sleep blockers, work, coding agents) follow a hidden anchor item and can be
// replaced in place while the menu is open; MenuLiveRefresh does that. Main thread only.
class MenuBuilder final : public QObject {
    Q_OBJECT

public:
    static constexpr int kSleepBlockerAnchorTag = 180000;
    static constexpr int kSleepBlockerItemTag = 180001;
    static constexpr int kWorkAnchorTag = 228000;
    static constexpr int kWorkItemTag = 228001;
    static constexpr int kAgentAnchorTag = 229000;
    static constexpr int kAgentItemTag = 229001;
    // How often the work section is read again during the work trigger's grace, in seconds.
    static constexpr double kGraceRefreshInterval = 5.0;
    // How long an opening counts as shown without another sign of it, in seconds.
    static constexpr double kShownDeadline = 30.0;
    // The most entries a live list shows before its summary line.
    static constexpr qsizetype kListCap = 8;
    // Uploads from this rate on (bytes per second) are worth a line.
    static constexpr double kUploadLineThreshold = 65536.0;

    static constexpr const char* kTagProperty = "tag";
    static constexpr const char* kSymbolProperty = "symbol";
    static constexpr const char* kIconStyleProperty = "iconStyle";
    static constexpr const char* kAlternateOfProperty = "alternateOf";
    // Single lines retitled in place while the menu is open: "activeHeader", "trustedWiFi".
    static constexpr const char* kLiveLineProperty = "liveLine";
    // The file whose icon a working process shows.
    static constexpr const char* kIconFileProperty = "iconFile";

    // Holders of one power assertion or more, grouped by the name they show.
    struct BlockerGroup {
        QString name;
        qsizetype count = 0;
        QList<SleepBlocker> members;
    };

    // `state` and `clock` must outlive the builder.
    MenuBuilder(AppState& state, Clock& clock, MenuActions actions, QObject* parent = nullptr);
    ~MenuBuilder() override;

    // A new menu as it stands now, after fresh readings.
    std::unique_ptr<QMenu> buildMenu();
    // Asks for fresh readings, then empties `menu` (its items and submenus) and fills it anew.
    void populate(QMenu& menu);
    // Fills `menu` now and keeps it current from then on (see above): rebuilt after changes, the
    // machine read afresh when it is about to show, and its live parts kept current on
    // `scheduler` while it is shown. `menu` and `scheduler` must outlive the builder or be
    // detached by deleting the menu.
    void attach(QMenu& menu, Scheduler& scheduler);
    // Whether the attached menu counts as shown (see above).
    bool isShown() const { return m_shown; }
    // Whether two menus (or lists of items) hold the same items: texts, states, tooltips, data,
    // what their icons show and their submenus, in order.
    static bool sameItems(const QMenu& a, const QMenu& b);
    static bool sameItems(const QList<QAction*>& a, const QList<QAction*>& b);

    // A countdown runs, a profile is active or the user started the session.
    bool hasUserControlledActivation() const;
    // "Cancel Timer" for a countdown without a profile, else "Stop".
    QString activeStopTitle() const;
    QString trustedWiFiStatusText() const;

    // ---- Item kinds -----------------------------------------------------------------------------
    // Items are owned by `menu` (deleted when it is cleared) but not added to it.
    QAction* makeInfoItem(QMenu& menu, const QString& title, const QString& symbol = {}) const;
    QAction* makeSectionHeader(QMenu& menu, const QString& title) const;
    // Appends the hidden anchor tagged `anchorTag`, then `items`.
    void addLiveSection(QMenu& menu, int anchorTag, const QList<QAction*>& items) const;

    // ---- The machine's sections ------------------------------------------------------------------
    void addAutomationConsentSection(QMenu& menu);
    void addSleepBlockerSection(QMenu& menu);
    QList<QAction*> sleepBlockerItems(QMenu& menu, const QList<SleepBlocker>& blockers);
    QList<QAction*> workItems(QMenu& menu, const WorkTriggerStatus& status) const;
    QList<QAction*> agentItems(QMenu& menu, const QList<AgentProcess>& sessions) const;
    // Groups in input order of first appearance, then most members first, then by name.
    static QList<BlockerGroup> groupByProcess(const QList<SleepBlocker>& blockers);
    // One "PID <n> — <assertion>" line per member, at most kListCap and a summary line.
    static QString blockerTooltip(const QList<SleepBlocker>& members);
    // The enclosing application bundle of an executable path when there is one, else the path.
    static QString iconFileForProcess(const QString& path);

    // ---- Refreshing an open menu ----------------------------------------------------------------
    // Each replaces its section's items right after the section's anchor, unless they are the
    // same; a menu without the anchor is left as it is.
    void refreshSleepBlockerSection(QMenu& menu, const QList<SleepBlocker>& blockers);
    void refreshWorkSection(QMenu& menu, const WorkTriggerStatus& status) const;
    void refreshAgentSection(QMenu& menu, const QList<AgentProcess>& sessions) const;
    // Retitle the active header (its time left) and the trusted Wi-Fi line, when the menu has them.
    void refreshActiveHeader(QMenu& menu) const;
    void refreshTrustedWiFiLine(QMenu& menu) const;

    // The tag of an item; 0 when it has none.
    static int tag(const QAction* action);

    // ---- Actions ----------------------------------------------------------------------------------
    void silenceAlarmAction();
    void deactivateAction();
    void extend15Action();
    void extend60Action();
    void pauseAutomation1hAction();
    void pauseAutomationMorningAction();
    void pauseAutomationIndefiniteAction();
    void resumeAutomationAction();
    void locationPermissionAction();
    void emergencyConsentAction();
    void sleepNowAction();
    void terminateBlockersAction();
    // The items' own data decides; data of another type does nothing.
    void durationAction(const QAction* sender);
    void customDurationAction();
    void keepAwakeUntilQuitAction(const QAction* sender);
    void profileAction(const QAction* sender);
    void settingsAction();
    void aboutAction();
    void reportBugAction();
    void checkForUpdatesAction();
    void quitAction();

private:
    using Handler = void (MenuBuilder::*)();

    QAction* makeActionItem(QMenu& menu, const QString& title, Handler handler);
    QAction* makeItemWithSender(QMenu& menu, const QString& title, void (MenuBuilder::*handler)(const QAction*));
    QAction* makeSeparator(QMenu& menu) const;
    QMenu* addSubmenu(QMenu& menu, const QString& title);

    void addAlarmBlock(QMenu& menu);
    void addActiveBlock(QMenu& menu);
    void addPausedBlock(QMenu& menu);
    void addStatusMessageBlock(QMenu& menu);
    void addTrustedWiFiBlock(QMenu& menu);
    void addSleepForBlock(QMenu& menu);
    void addKeepAwakeUntilQuitBlock(QMenu& menu);
    void addProfilesBlock(QMenu& menu);
    void addTail(QMenu& menu);

    // Readings the menu asks for when it opens; they arrive later, through the state object.
    void requestFreshReadings();
    // Empties `menu` (its items and submenus) and fills it from the state as it is published.
    void fill(QMenu& menu);
    // Rebuilds the attached menu, unless the program's own popup shows it or its items would
    // stay the same.
    void scheduleRebuild();
    void rebuildIfChanged();
    // Starts (again) or ends the time the menu counts as shown, and tells the triggers.
    void setShown(bool shown);
    void shownDeadlinePassed();
    // During the work trigger's grace its minutes count down with nothing published: the work
    // section is read again every few seconds, shown or not, and left alone while unchanged.
    void followWorkGrace();

    // A title as a menu item shows it (mnemonic and column markers escaped).
    static QString itemText(QString title);
    QString activeHeaderTitle() const;
    bool isAutomationPaused() const;
    void extendBy(double seconds);
    // Replaces the items tagged `itemTag` after the anchor tagged `anchorTag` by `items`.
    static void replaceSection(QMenu& menu, int anchorTag, int itemTag, const QList<QAction*>& items);

    AppState& m_state;
    Clock& m_clock;
    MenuActions m_actions;
    QPointer<QMenu> m_attached;
    Scheduler* m_scheduler = nullptr;
    bool m_shown = false;
    bool m_rebuildPosted = false;
    // The countdown step the attached menu's header was last retitled at; -1 after a fill.
    qint64 m_headerCountdownStep = -1;
    std::unique_ptr<MenuLiveRefresh> m_live;
    TimerHandle m_shownDeadline;
    TimerHandle m_graceRefresh;
    // The closed menu's rebuilds reach a panel as one announcement per change; made on attaching.
    std::unique_ptr<TrayMenuSettling> m_settling;
};

} // namespace quelvar
