#include "MenuHarness.h"

#include "core/AgentTrigger.h"
#include "core/Localization.h"
#include "monitors/WiFiNetworkState.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <algorithm>

using namespace quelvar;
using quelvar::test::describe;
using quelvar::test::MenuHarness;

namespace {

SleepBlocker blocker(qint32 pid, const QString& name)
{
    SleepBlocker b;
    b.pid = pid;
    b.processName = name;
    b.assertionType = QStringLiteral("PreventSystemSleep");
    return b;
}

// The items of `menu` outside the section tagged `itemTag`, as pointers, to show they stayed put.
QList<QAction*> outside(const QMenu& menu, int itemTag)
{
    QList<QAction*> items;
    for (QAction* item : menu.actions()) {
        if (MenuBuilder::tag(item) != itemTag)
            items.append(item);
    }
    return items;
}

QStringList section(const QMenu& menu, int itemTag)
{
    QStringList lines;
    for (const QAction* item : menu.actions()) {
        if (MenuBuilder::tag(item) == itemTag)
            lines.append(item->isSeparator() ? QStringLiteral("---") : item->text());
    }
    return lines;
}

// Finds no coding agent.
class NoAgents final : public AgentMonitorProtocol {
public:
    void scan(const QStringList&, std::function<void(QList<AgentProcess>)> found) override { found({}); }
};

} // namespace

// A menu attached to the builder holds the current items whether shown or not, reads the machine
// afresh at each opening and follows it while shown.
class MenuLiveRefreshTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Localization::setPseudoLocalization(true); }
    void cleanupTestCase() { Localization::setPseudoLocalization(false); }

    void openingReadsOnce_data()
    {
        QTest::addColumn<bool>("trustedNetworks");
        QTest::addColumn<bool>("battery");
        QTest::newRow("neither") << false << false;
        QTest::newRow("trusted networks on") << true << false;
        QTest::newRow("battery") << false << true;
        QTest::newRow("both") << true << true;
    }

    // The Wi-Fi is read again only when trusted networks are on, the consent only with a battery,
    // the blocker table once, at every opening.
    void openingReadsOnce()
    {
        QFETCH(bool, trustedNetworks);
        QFETCH(bool, battery);
        MenuHarness h;
        h.state().setTrustedNetworkActivationEnabled(trustedNetworks);
        h.f.setBattery(60, true, battery);
        QMenu menu;
        h.builder->attach(menu, h.f.sim.scheduler);
        const int wifi = h.machine.wifiRefreshes;
        const int consent = h.machine.consentReads;
        const int blockers = h.machine.blockerReads;

        for (int opening = 1; opening <= 2; ++opening) {
            Q_EMIT menu.aboutToShow();
            QCOMPARE(h.machine.wifiRefreshes - wifi, trustedNetworks ? opening : 0);
            QCOMPARE(h.machine.consentReads - consent, battery ? opening : 0);
            QCOMPARE(h.machine.blockerReads - blockers, opening);
            Q_EMIT menu.aboutToHide();
        }
        QCOMPARE(h.calls, QStringList({"open", "closed", "open", "closed"}));
        // Rebuilt, not appended to.
        QCOMPARE(describe(menu).count(QStringLiteral("menu.quit")), 1);
    }

    // Each change replaces its own section (or retitles its own line); every other item stays.
    void changesReplaceTheirSectionOnly()
    {
        MenuHarness h;
        AppState& state = h.state();
        state.setTrustedNetworkActivationEnabled(true);
        h.f.setWiFi(true, QStringLiteral("Cafe"));
        h.f.startManualSession(Duration::oneHour());
        QMenu menu;
        h.builder->attach(menu, h.f.sim.scheduler);
        Q_EMIT menu.aboutToShow();
        QCOMPARE(section(menu, MenuBuilder::kSleepBlockerItemTag), QStringList());

        const QList<QAction*> before = outside(menu, MenuBuilder::kSleepBlockerItemTag);
        h.machine.blockers = {blocker(7, QStringLiteral("backup"))};
        state.refreshSleepBlockers({});
        QCOMPARE(section(menu, MenuBuilder::kSleepBlockerItemTag),
                 QStringList({"menu.sleep_blockers", "backup", "menu.sleep_now", "menu.terminate_blockers", "---"}));
        QCOMPARE(outside(menu, MenuBuilder::kSleepBlockerItemTag), before);
        // Right after its anchor.
        const QList<QAction*> items = menu.actions();
        const qsizetype anchor = std::distance(items.begin(), std::find_if(items.begin(), items.end(), [](const QAction* a) {
                                                   return MenuBuilder::tag(a) == MenuBuilder::kSleepBlockerAnchorTag;
                                               }));
        QCOMPARE(items[anchor + 1]->text(), QStringLiteral("menu.sleep_blockers"));

        h.f.setAgentSessions({{5, 1, QStringLiteral("Codex"), QStringLiteral("api")}});
        Q_EMIT state.agentSessionsChanged();
        QCOMPARE(section(menu, MenuBuilder::kAgentItemTag).size(), 3);
        QCOMPARE(outside(menu, MenuBuilder::kAgentItemTag).size(), items.size());

        QAction* header = menu.actions().first();
        QCOMPARE(header->text(), QStringLiteral("menu.active_remaining(1h)"));
        h.f.advance(90);
        QCOMPARE(header->text(), QStringLiteral("menu.active_remaining(59m)"));
        QCOMPARE(menu.actions().first(), header);

        // Longer than an opening counts without a sign of it: opened again.
        Q_EMIT menu.aboutToShow();
        const QStringList lines = describe(menu);
        h.f.setWiFi(true, QStringLiteral("Home"));
        Q_EMIT state.currentSSIDChanged();
        QVERIFY(describe(menu).contains(QStringLiteral("menu.trusted_wifi_current_untrusted(Home) (disabled)")));
        QCOMPARE(describe(menu).size(), lines.size());

        // Closed, the sections are no longer replaced in place: the menu is rebuilt once the
        // change has been published.
        Q_EMIT menu.aboutToHide();
        h.machine.blockers.clear();
        state.refreshSleepBlockers({});
        QCOMPARE(section(menu, MenuBuilder::kSleepBlockerItemTag).size(), 5);
        h.f.settle();
        QCOMPARE(section(menu, MenuBuilder::kSleepBlockerItemTag), QStringList());
    }

    // The service that reports Wi-Fi leaves or comes back while the menu is shown, with no
    // connection either way: only whether Wi-Fi can be read changes, and the line follows it.
    void shownWiFiLineFollowsWhetherWiFiCanBeRead_data()
    {
        QTest::addColumn<bool>("readableAtOpening");
        QTest::newRow("the service leaves") << true;
        QTest::newRow("the service comes") << false;
    }
    void shownWiFiLineFollowsWhetherWiFiCanBeRead()
    {
        QFETCH(bool, readableAtOpening);
        MenuHarness h;
        AppState& state = h.state();
        state.setTrustedNetworkActivationEnabled(true);
        const auto reading = [](bool readable) {
            WiFiNetworkState wifi;
            wifi.authorization = WiFiAuthorizationStatus::authorized;
            wifi.isReadable = readable;
            return wifi;
        };
        state.handleWiFiStateChanged(reading(readableAtOpening));
        QMenu menu;
        h.builder->attach(menu, h.f.sim.scheduler);
        Q_EMIT menu.aboutToShow();
        const QString off = QStringLiteral("menu.trusted_wifi_off (disabled)");
        const QString unreadable = QStringLiteral("menu.trusted_wifi_unreadable (disabled)");
        QVERIFY(describe(menu).contains(readableAtOpening ? off : unreadable));

        state.handleWiFiStateChanged(reading(!readableAtOpening));
        QVERIFY2(describe(menu).contains(readableAtOpening ? unreadable : off), qPrintable(describe(menu).join(u'\n')));
    }

    // A host may read the exported menu without ever saying it shows it: the attached menu holds
    // the current items from the start, closed, and is rebuilt after a change, once per burst of
    // changes and only when its items would differ, so an unchanged menu keeps its items.
    void closedMenuHoldsTheCurrentItems()
    {
        MenuHarness h;
        AppState& state = h.state();
        QMenu menu;
        h.builder->attach(menu, h.f.sim.scheduler);
        QCOMPARE(describe(menu).mid(3), QStringList({"menu.sleep_for >", "---", "menu.settings", "menu.about", "menu.report_bug",
                                                     "menu.check_for_updates", "---", "menu.quit"}));
        QCOMPARE(h.calls, QStringList());

        h.f.startManualSession(Duration::oneHour());
        h.f.settle();
        const QList<QAction*> items = menu.actions();
        QCOMPARE(describe(menu).first(), QStringLiteral("menu.active_remaining(1h) (disabled)"));
        QVERIFY(describe(menu).contains(QStringLiteral("menu.cancel_timer")));

        // Published again unchanged (every heartbeat does): the same items stay.
        state.reevaluateState();
        Q_EMIT state.sleepBlockersChanged();
        h.f.settle();
        QCOMPARE(menu.actions(), items);
        // The time left retitles the header in place, whole minutes at a time.
        h.f.advance(90);
        h.f.settle();
        QCOMPARE(menu.actions(), items);
        QCOMPARE(menu.actions().first()->text(), QStringLiteral("menu.active_remaining(59m)"));

        // An item that shows the same text but stands for something else is replaced too.
        Profile profile = Profile::defaultProfiles().first();
        state.setProfiles({profile});
        h.f.settle();
        QAction* shown = test::findItem(menu, profile.displayName());
        QVERIFY(shown);
        profile.overrides.duration = Duration::custom(5400);
        state.setProfiles({profile});
        h.f.settle();
        shown = test::findItem(menu, profile.displayName());
        QCOMPARE(shown->data().value<Profile>(), profile);

        // The header counts the minutes begun: "1m" through the last minute.
        h.f.advance(3600 - 90 - 61);
        h.f.settle();
        QCOMPARE(menu.actions().first()->text(), QStringLiteral("menu.active_remaining(2m)"));
        h.f.advance(1);
        h.f.settle();
        QCOMPARE(menu.actions().first()->text(), QStringLiteral("menu.active_remaining(1m)"));
        h.f.advance(59);
        h.f.settle();
        QCOMPARE(menu.actions().first()->text(), QStringLiteral("menu.active_remaining(1m)"));

        // The session ends: gone from the closed menu without an opening.
        state.deactivateAll();
        h.f.settle();
        QVERIFY(describe(menu).first().startsWith(QLatin1Char('#')));
        QCOMPARE(h.calls, QStringList());
    }

    // The display line says what holds, and follows a screen-saver service that comes and goes by
    // the next heartbeat, closed and without an opening.
    void closedMenuFollowsTheDisplayHold()
    {
        MenuHarness h;
        const auto displayLine = [](const QMenu& menu) {
            const QStringList lines = describe(menu);
            return std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) { return line.contains(QLatin1String("menu.display")); });
        };
        h.state().setPreventDisplaySleep(true);
        h.f.sim.powerAssertions.setDisplayServiceAvailable(false);
        QMenu menu;
        h.builder->attach(menu, h.f.sim.scheduler);
        h.f.startManualSession(Duration::indefinite());
        h.f.settle();
        QVERIFY(h.state().isActive());
        QVERIFY(!displayLine(menu));

        h.f.sim.powerAssertions.setDisplayServiceAvailable(true);
        h.f.advance(30);
        h.f.settle();
        QVERIFY(displayLine(menu));

        h.f.sim.powerAssertions.setDisplayServiceAvailable(false);
        h.f.advance(30);
        h.f.settle();
        QVERIFY(h.state().isActive());
        QVERIFY(!displayLine(menu));
    }

    // A host that draws the exported menu announces an opening, may never announce its close, and
    // draws what it read: the menu is not rebuilt at an opening but as the state changes, shown or
    // not, so the next opening finds it current. A change made in the same turn as the opening is
    // in the menu before the host reads it.
    void shownMenuFollowsTheStateNotTheOpenings()
    {
        MenuHarness h;
        QMenu menu;
        h.builder->attach(menu, h.f.sim.scheduler);
        Q_EMIT menu.aboutToShow();
        h.f.startManualSession(Duration::oneHour());
        h.f.settle();
        QCOMPARE(describe(menu).first(), QStringLiteral("menu.active_remaining(1h) (disabled)"));

        const QList<QAction*> items = menu.actions();
        Q_EMIT menu.aboutToShow();
        h.f.settle();
        QCOMPARE(menu.actions(), items);

        h.state().deactivateAll();
        Q_EMIT menu.aboutToShow();
        QVERIFY(describe(menu).first().startsWith(QLatin1Char('#')));
        QCOMPARE(h.calls, QStringList({"open"}));
    }

    void shownEndsWithoutAClose_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("closed") << QStringLiteral("closed");
        QTest::newRow("item chosen") << QStringLiteral("menu.about");
        QTest::newRow("item chosen in a submenu") << Duration::menuPresets().first().menuTitle();
        QTest::newRow("no sign until the deadline") << QString();
    }
    // The menu counts as shown, and the triggers poll faster, from an opening (each one starts the
    // deadline again) until its close, a chosen item, or the deadline.
    void shownEndsWithoutAClose()
    {
        QFETCH(QString, end);
        MenuHarness h;
        AgentTrigger agents(std::make_unique<NoAgents>(), h.f.sim.scheduler);
        h.state().attachAgentTrigger(agents);
        QMenu menu;
        h.builder->attach(menu, h.f.sim.scheduler);
        Q_EMIT menu.aboutToShow();
        h.f.advance(MenuBuilder::kShownDeadline - 1);
        Q_EMIT menu.aboutToShow();
        h.f.advance(MenuBuilder::kShownDeadline - 1);
        QVERIFY(h.builder->isShown());
        QVERIFY(agents.menuOpen());
        QCOMPARE(h.calls, QStringList({"open"}));

        if (end == QLatin1String("closed"))
            Q_EMIT menu.aboutToHide();
        else if (!end.isEmpty())
            test::findItem(menu, end)->trigger();
        else
            h.f.advance(1.5);
        QVERIFY(!h.builder->isShown());
        QVERIFY(!agents.menuOpen());
        QCOMPARE(h.calls.count(QStringLiteral("closed")), 1);
        h.f.advance(MenuBuilder::kShownDeadline);
        QCOMPARE(h.calls.count(QStringLiteral("closed")), 1);
    }

    // The program's own popup always reports that it hides: it is not rebuilt under the pointer
    // (its live parts are kept current in place), counts as shown past the deadline while it is
    // up, and takes what changed once it hides.
    void ownPopupIsRebuiltAfterItHides()
    {
        MenuHarness h;
        QMenu menu;
        h.builder->attach(menu, h.f.sim.scheduler);
        menu.popup(QPoint(0, 0));
        QVERIFY(menu.isVisible());
        const QList<QAction*> items = menu.actions();
        h.f.startManualSession(Duration::oneHour());
        h.f.settle();
        QCOMPARE(menu.actions(), items);
        h.f.advance(MenuBuilder::kShownDeadline + 1);
        QVERIFY(h.builder->isShown());

        menu.hide();
        h.f.settle();
        QVERIFY(describe(menu).first().startsWith(QLatin1String("menu.active_remaining(")));
        QCOMPARE(h.calls, QStringList({"open", "closed"}));
    }

    void graceCountsDown_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("not shown") << false;
    }
    // During the grace the minutes count down with nothing published, so the menu reads the work
    // section again every few seconds, shown or not: a host may read it at any time.
    void graceCountsDown()
    {
        QFETCH(bool, shown);
        MenuHarness h;
        const Date now = h.f.sim.clock.now();
        h.f.setWorkStatus({WorkPhase::grace(now + 600), WorkSample::idle()});
        QMenu menu;
        h.builder->attach(menu, h.f.sim.scheduler);
        if (shown)
            Q_EMIT menu.aboutToShow();
        QCOMPARE(section(menu, MenuBuilder::kWorkItemTag), QStringList({"menu.working_done(10m)", "---"}));
        const QList<QAction*> items = menu.actions();
        h.f.advance(MenuBuilder::kGraceRefreshInterval * 2);
        QCOMPARE(menu.actions(), items); // the same minutes: left as they are
        h.f.advance(65 - MenuBuilder::kGraceRefreshInterval * 2);
        QCOMPARE(section(menu, MenuBuilder::kWorkItemTag), QStringList({"menu.working_done(9m)", "---"}));

        h.f.setWorkStatus({WorkPhase::working(), WorkSample::idle()});
        Q_EMIT h.state().workStatusChanged();
        Q_EMIT h.state().changed();
        h.f.settle();
        QCOMPARE(section(menu, MenuBuilder::kWorkItemTag), QStringList({"menu.working_now", "---"}));
    }

    // A menu without the section's anchor is not one the builder made: it is left alone.
    void menuWithoutAnchorIsLeftAlone()
    {
        MenuHarness h;
        QMenu menu;
        menu.addAction(QStringLiteral("Other"));
        h.builder->refreshWorkSection(menu, {WorkPhase::working(), WorkSample::idle()});
        h.builder->refreshSleepBlockerSection(menu, {blocker(1, QStringLiteral("x"))});
        h.builder->refreshAgentSection(menu, {{5, 1, QStringLiteral("Codex"), std::nullopt}});
        QCOMPARE(describe(menu), QStringList({"Other"}));
    }
};

QUELVAR_TEST(MenuLiveRefreshTest);

#include "MenuLiveRefreshTest.moc"
