/*
 * Checks the menu that the builder makes out of the published state, item by item. Each test that
 * needs state sets up a fresh harness with simulated machine services, brings the state into one
 * condition, builds a menu and then either compares its described lines with an expected list or
 * triggers items and looks at what changed in the state, the timer or the harness's records. The
 * state has to be set before the menu is built, so the tests build again after a change whose
 * effect on the items they want to see. Pseudo-localization is on throughout, which makes the
 * expected texts keys with their arguments instead of translated words.
 */
#include "MenuHarness.h"

#include "core/Localization.h"
#include "core/TimerManager.h"
#include "platform/RootPowerDomain.h"
#include "platform/SystemSleep.h"
#include "foundation/NotificationCenter.h"
#include "services/NotificationService.h"
#include "support/TestRegistry.h"

#include <QKeySequence>
#include <QSignalSpy>
#include <QTest>

using namespace quelvar;
using quelvar::test::describe;
using quelvar::test::findItem;
using quelvar::test::MenuHarness;
using quelvar::test::submenu;

namespace {

// The pid and the name vary separately so that several pids under one name can form a group. The
// assertion type is the same for all, and passing an empty assertion name brings out the fallback
// to that type in the tooltip.
SleepBlocker blocker(qint32 pid, const QString& name, const QString& assertionName = QStringLiteral("Playing audio"))
{
    SleepBlocker b;
    b.pid = pid;
    b.processName = name;
    b.assertionType = QStringLiteral("PreventUserIdleSystemSleep");
    b.assertionName = assertionName;
    return b;
}

// Takes the first default profile, which the expected rows know as default_profile.presentation,
// and fixes its duration at one hour, so a session started from it shows "1h" left.
Profile oneHourProfile()
{
    Profile profile = Profile::defaultProfiles().first();
    profile.overrides.duration = Duration::oneHour();
    return profile;
}

// The shortcuts the menu and its submenus show, as "title: keys".
QStringList shortcuts(const QMenu& menu)
{
    QStringList found;
    // Walks depth first: an item's own shortcut comes before those of its submenu, and submenus of
    // submenus are reached by the recursion. An empty result therefore covers the whole tree.
    for (const QAction* item : menu.actions()) {
        if (!item->shortcut().isEmpty())
            found.append(item->text() + QStringLiteral(": ") + item->shortcut().toString());
        if (item->menu())
            found += shortcuts(*item->menu());
    }
    return found;
}

// Expected menu lines, separated by semicolons.
QStringList rows(const QString& text)
{
    // Empty parts are kept and nothing is trimmed. A trailing semicolon would add an empty line,
    // and an empty text gives a list of one empty string, so a test that expects no lines has to
    // use an empty QStringList instead.
    return text.split(QLatin1Char(';'));
}

} // namespace

// The menu built from the published state: which items show, in which order, with which texts,
// symbols and flags, and what each item does.
class MenuBuilderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The switch is static and not bound to this object, so it stays on until cleanupTestCase
    // turns it off again.
    void initTestCase() { Localization::setPseudoLocalization(true); }
    void cleanupTestCase() { Localization::setPseudoLocalization(false); }

    void menuFollowsState_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("expected");

        // These rows end in a semicolon so that the tail can be appended directly. They appear
        // even when the sections around them are empty, and the blockers row below shows a
        // section's items going in right after its anchor.
        const QString anchors = QStringLiteral("#180000;#228000;#229000;");
        const QString tail = QStringLiteral(
            "menu.sleep_for >;---;menu.settings;menu.about;menu.report_bug;menu.check_for_updates;---;menu.quit");
        QTest::newRow("idle") << "idle" << rows(anchors + tail);
        // The tail when a profile exists: the profile block stands between the sleep-for submenu
        // and the settings. The profile is marked on because both rows that use this tail start a
        // session from it.
        const QString profileTail = QStringLiteral("menu.sleep_for >;---;menu.profiles (disabled);default_profile.presentation [on];"
                                                   "---;menu.settings;menu.about;menu.report_bug;menu.check_for_updates;---;menu.quit");
        // The simulated clock is not advanced between starting the session and building the menu,
        // so the full hour is still left.
        QTest::newRow("manual session with time left")
            << "timed"
            << rows("menu.active_remaining(1h) (disabled);reason.timer {timer} (disabled);---;menu.cancel_timer;menu.extend >;---;"
                    + anchors + tail);
        // The line beginning with a plus sign names what is held in addition, joined by a middle
        // dot. The next row, which differs in the display service alone, loses that line and keeps
        // the rest.
        QTest::newRow("profile session with a timer")
            << "profile"
            << rows("menu.active_remaining(1h) (disabled);reason.profile_named(default_profile.presentation) {star.fill} (disabled);"
                    "reason.timer {timer} (disabled);+ menu.display \u00B7 menu.screensaver (disabled);---;menu.deactivate;menu.extend >;---;"
                    + anchors + profileTail);
        // The machine is kept awake; neither the display nor the screen saver is held.
        QTest::newRow("profile session without a screen-saver service")
            << "profileWithoutScreenSaver"
            << rows("menu.active_remaining(1h) (disabled);reason.profile_named(default_profile.presentation) {star.fill} (disabled);"
                    "reason.timer {timer} (disabled);---;menu.deactivate;menu.extend >;---;"
                    + anchors + profileTail);
        // A session started by a trigger has no timer here, so its heading carries no remaining
        // time, and pausing the automation is offered where a manual session has cancel and
        // extend.
        QTest::newRow("external display only")
            << "automatic"
            << rows("menu.active (disabled);reason.external_display {display} (disabled);+ menu.display (disabled);"
                    "---;menu.pause_automation >;---;"
                    + anchors + tail);
        // The two leading spaces belong to the expected line, since rows does not trim.
        QTest::newRow("paused") << "paused" << rows("  menu.automation_paused (disabled);menu.resume_automation;---;" + anchors + tail);
        QTest::newRow("alarm sounding")
            << "alarm"
            << rows("menu.emergency_alarm {exclamationmark.triangle.fill} (disabled);menu.silence_alarm;---;" + anchors + tail);
        // Pids 10 and 11 share the name "player" and fold into one line with a count of 2, while
        // "backup" has one holder and shows no count. The section sits between the first and the
        // second anchor.
        QTest::newRow("blockers present")
            << "blockers"
            << rows("#180000;menu.sleep_blockers (disabled);player \u00D72 {bolt.slash} (disabled);backup {bolt.slash} (disabled);"
                    "menu.sleep_now;menu.terminate_blockers;---;#228000;#229000;"
                    + tail);
        // Denied consent brings up the warning together with the item that leads to its remedy.
        // The same denial in the last row, without a battery, leaves the menu as it is when idle.
        QTest::newRow("consent missing on battery")
            << "consent"
            << rows("menu.emergency_consent_missing {exclamationmark.triangle} (disabled);menu.emergency_consent_fix;---;" + anchors
                    + tail);
        // Without a battery the consent does not matter.
        QTest::newRow("no battery") << "noBattery" << rows(anchors + tail);
    }

    void menuFollowsState()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, expected);
        MenuHarness h;
        AppState& state = h.state();
        // The common starting point, which the scenarios below may override. "idle" has no branch
        // of its own and is tested in just this condition.
        h.f.setBattery(80, true);
        if (scenario == QLatin1String("timed")) {
            h.f.startManualSession(Duration::oneHour());
        } else if (scenario.startsWith(QLatin1String("profile"))) {
            // The prefix test above catches both profile scenarios. The service has to be gone
            // before the session starts, because the point is what a session can hold when it
            // begins without it.
            if (scenario == QLatin1String("profileWithoutScreenSaver"))
                h.f.sim.powerAssertions.setDisplayServiceAvailable(false);
            const Profile profile = oneHourProfile();
            state.setProfiles({profile});
            h.f.startProfileSession(profile);
        } else if (scenario == QLatin1String("automatic")) {
            // Option and trigger are both in place before the state is evaluated again, so the
            // automatic session arises from the two together.
            state.setAutoActivateOnExternalDisplay(true);
            h.f.setTriggers(true, false);
            state.reevaluateState();
        } else if (scenario == QLatin1String("paused")) {
            // The end of the pause is counted from the simulated clock, the one the tests measure
            // time by, so the real time of day has no influence.
            h.f.setPause(h.f.sim.clock.now() + 3600);
        } else if (scenario == QLatin1String("alarm")) {
            state.emergencyPower().isAlarmActive = true;
        } else if (scenario == QLatin1String("blockers")) {
            h.machine.blockers = {blocker(10, QStringLiteral("player")), blocker(11, QStringLiteral("player")),
                                  blocker(12, QStringLiteral("backup"))};
        } else if (scenario == QLatin1String("consent")) {
            h.machine.consent = SystemSleep::kConsentDenied;
            h.f.setBattery(80, false);
        } else if (scenario == QLatin1String("noBattery")) {
            h.machine.consent = SystemSleep::kConsentDenied;
            h.f.setBattery(0, false, false);
        }
        // Built after the scenario is complete, so the whole menu can be compared at once: an
        // extra, lacking or misplaced item fails as surely as a wrong text.
        const auto menu = h.builder->buildMenu();
        QCOMPARE(describe(*menu), expected);
    }

    void trustedWiFiLine_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<WiFiAuthorizationStatus>("authorization");
        QTest::addColumn<QStringList>("expected");
        // False stands for a network service that gives no reading. It is a column of its own
        // because the "not connected" and "cannot be read" rows agree in all other inputs and
        // still expect different lines.
        QTest::addColumn<bool>("readable");

        const auto authorized = WiFiAuthorizationStatus::authorized;
        QTest::newRow("trusted") << true << "Home" << authorized << rows("menu.trusted_wifi_current_trusted(Home) (disabled);---") << true;
        QTest::newRow("untrusted") << true << "Cafe" << authorized << rows("menu.trusted_wifi_current_untrusted(Cafe) (disabled);---") << true;
        // Connected but with an empty name: permission is granted, so the line speaks of the name
        // and not of the permission.
        QTest::newRow("name unreadable") << true << "" << authorized << rows("menu.trusted_wifi_ssid_unavailable (disabled);---") << true;
        QTest::newRow("not connected") << false << "" << authorized << rows("menu.trusted_wifi_off (disabled);---") << true;
        // Nothing reports Wi-Fi (the network service is away): that is said, not "not connected".
        QTest::newRow("cannot be read") << false << "" << authorized << rows("menu.trusted_wifi_unreadable (disabled);---") << false;
        // The two rows with a permission item put it at index 1, directly under the status line.
        // In the other rows index 1 is the separator, and the test below relies on this
        // difference.
        QTest::newRow("location denied")
            << false << "" << WiFiAuthorizationStatus::denied
            << rows("menu.trusted_wifi_location_denied (disabled);settings.trusted_networks.open_location_settings;---") << true;
        QTest::newRow("location not asked")
            << false << "" << WiFiAuthorizationStatus::notDetermined
            << rows("menu.trusted_wifi_location_needed (disabled);settings.trusted_networks.grant_permission;---") << true;
        QTest::newRow("unsupported") << false << "" << WiFiAuthorizationStatus::unsupported
                                     << rows("menu.trusted_wifi_location_unsupported (disabled);---") << true;
    }

    // The Wi-Fi block leads the menu when nothing else shows; its permission item asks the monitor.
    void trustedWiFiLine()
    {
        QFETCH(bool, connected);
        QFETCH(QString, ssid);
        QFETCH(WiFiAuthorizationStatus, authorization);
        QFETCH(QStringList, expected);
        QFETCH(bool, readable);
        MenuHarness h;
        // Home is the one network on the list, which is why the same kind of connection reads as
        // trusted for "Home" and as untrusted for "Cafe".
        h.state().setTrustedNetworks({TrustedNetwork{QUuid::createUuid(), QStringLiteral("Home"), Date()}});
        h.state().setTrustedNetworkActivationEnabled(true);
        h.f.setWiFi(connected, ssid, authorization);
        // This reading follows the one from setWiFi so that it is the latest the state has heard.
        // It repeats the connection and authorization and turns the last field, readability, to
        // false.
        if (!readable)
            h.state().handleWiFiStateChanged(WiFiNetworkState{connected, std::nullopt, authorization, false});
        const auto menu = h.builder->buildMenu();
        // Compares as many lines from the front as the row expects; what follows the Wi-Fi block
        // is covered by menuFollowsState.
        QCOMPARE(describe(*menu).mid(0, expected.size()), expected);
        // value(1) gives a null pointer when there is no such entry, and a separator there means
        // the row has no permission item. The click therefore happens for "location denied" and
        // "location not asked", and each must reach the monitor exactly once.
        if (QAction* permission = menu->actions().value(1); permission && !permission->isSeparator()) {
            permission->trigger();
            QCOMPARE(h.machine.locationRequests, 1);
        }
    }

    // Groups: most members first, equal counts by name, a lone holder under its bare name; at most
    // eight lines and eight tooltip lines, each list with its summary.
    void sleepBlockerGroups()
    {
        // Ten holders named "render" make one group that exceeds the eight-line tooltip limit. The
        // three single holders are added out of alphabetical order so that the sorting shows.
        QList<SleepBlocker> blockers;
        for (qint32 pid = 100; pid < 110; ++pid)
            blockers.append(blocker(pid, QStringLiteral("render")));
        blockers.append(blocker(200, QStringLiteral("zeta")));
        // One entry serves two checks: the ampersand in the name, and the empty assertion name
        // that makes the tooltip fall back to the type.
        blockers.append(blocker(201, QStringLiteral("R&D tool"), QString()));
        blockers.append(blocker(202, QStringLiteral("alpha")));

        const QList<MenuBuilder::BlockerGroup> groups = MenuBuilder::groupByProcess(blockers);
        QStringList order;
        for (const auto& group : groups)
            order.append(group.name + QLatin1Char('/') + QString::number(group.count));
        // The tenfold group leads. Among the single holders the capital R comes before the
        // lower-case letters, so names are ordered with regard to case; an order that ignored it
        // would put alpha first.
        QCOMPARE(order, rows("render/10;R&D tool/1;alpha/1;zeta/1"));

        // Ten members give eight lines of their own and one summary for the other 10 - 8 = 2,
        // hence nine lines.
        const QStringList tooltip = MenuBuilder::blockerTooltip(groups[0].members).split(QLatin1Char('\n'));
        QCOMPARE(tooltip.size(), 9);
        QCOMPARE(tooltip.first(), QStringLiteral("PID 100 \u2014 Playing audio"));
        QCOMPARE(tooltip.last(), QStringLiteral("menu.sleep_blockers_more(2)"));
        // A holder without an assertion name shows the assertion's type.
        QCOMPARE(MenuBuilder::blockerTooltip(groups[1].members), QStringLiteral("PID 201 \u2014 PreventUserIdleSystemSleep"));

        MenuHarness h;
        QMenu menu;
        // The returned list holds the heading at index 0, the four groups at 1 to 4, sleep now at
        // 5, terminate at 6 and the separator at 7. The index checks below depend on these places.
        const QList<QAction*> items = h.builder->sleepBlockerItems(menu, blockers);
        QStringList lines;
        for (const QAction* item : items)
            lines.append(item->isSeparator() ? QStringLiteral("---") : item->text());
        // The ampersand of a process name is not taken for a mnemonic.
        QCOMPARE(lines, rows("menu.sleep_blockers;render \u00D710;R&&D tool;alpha;zeta;menu.sleep_now;menu.terminate_blockers;---"));
        QCOMPARE(items[1]->toolTip(), MenuBuilder::blockerTooltip(groups[0].members));
        // The heading and the separator carry the tag as well, so the whole section can be
        // recognised by it, not just the process lines.
        for (const QAction* item : items)
            QCOMPARE(MenuBuilder::tag(item), MenuBuilder::kSleepBlockerItemTag);
        // Terminate-and-sleep is listed as the alternate of sleep now.
        QCOMPARE(items[6]->property(MenuBuilder::kAlternateOfProperty).value<QObject*>(), items[5]);

        QList<SleepBlocker> twelveGroups;
        // The numbers are padded to two digits because the groups, all of one member, are sorted
        // by name: unpadded, p10 would come before p2 and the eighth line would not be p08.
        for (qint32 pid = 1; pid <= 12; ++pid)
            twelveGroups.append(blocker(pid, QStringLiteral("p%1").arg(pid, 2, 10, QLatin1Char('0'))));
        const QList<QAction*> capped = h.builder->sleepBlockerItems(menu, twelveGroups);
        // One heading, eight groups, one summary, two sleep items and a separator make 13. The
        // same menu already holds the items of the earlier call, so this also shows that the list
        // covers this call's items alone.
        QCOMPARE(capped.size(), 1 + 8 + 1 + 2 + 1);
        QCOMPARE(capped[8]->text(), QStringLiteral("p08"));
        // Twelve groups less the eight shown leave four for the summary.
        QCOMPARE(capped[9]->text(), QStringLiteral("menu.sleep_blockers_more(4)"));
    }

    void workSection_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("processes");
        QTest::addColumn<double>("upload"); // negative: no reading
        QTest::addColumn<double>("graceSeconds");
        QTest::addColumn<QStringList>("expected");

        // The phases travel through the table as plain integers, matching the int column, and are
        // cast back to the enumeration in the test.
        const int working = int(WorkPhase::Kind::working);
        const int grace = int(WorkPhase::Kind::grace);
        // Neither phase shows anything, not even a separator. The empty list is written out
        // because rows of an empty text would hold one empty line.
        QTest::newRow("off") << int(WorkPhase::Kind::off) << 0 << -1.0 << 0.0 << QStringList{};
        QTest::newRow("waiting") << int(WorkPhase::Kind::waiting) << 0 << -1.0 << 0.0 << QStringList{};
        QTest::newRow("working, nothing listed") << working << 0 << -1.0 << 0.0 << rows("menu.working_now;---");
        QTest::newRow("upload below the line") << working << 1 << 65535.0 << 0.0 << rows("menu.working_now;tool1;---");
        // The limit is inclusive: 65535 bytes per second shows no upload line, 65536 does. The
        // text counts in thousands, so 65536 / 1000 appears as 65.5 kB.
        QTest::newRow("upload at the line") << working << 1 << 65536.0 << 0.0
                                             << rows("menu.working_now;tool1;menu.working_upload(65.5 kB);---");
        // Eight processes are listed by name and the ninth is counted in the summary, so the list
        // is capped as the blocker list is.
        QTest::newRow("nine processes") << working << 9 << -1.0 << 0.0
                                        << rows("menu.working_now;tool1;tool2;tool3;tool4;tool5;tool6;tool7;tool8;"
                                                "menu.sleep_blockers_more(1);---");
        // Minutes are rounded up: 30 s reads as 1m and, in the next row, 61 s as 2m, so a grace
        // period still running does not show as zero.
        QTest::newRow("grace ending in 30 s") << grace << 0 << -1.0 << 30.0 << rows("menu.working_done(1m);---");
        QTest::newRow("grace ending in 61 s") << grace << 0 << -1.0 << 61.0 << rows("menu.working_done(2m);---");
    }

    void workSection()
    {
        QFETCH(int, phase);
        QFETCH(int, processes);
        QFETCH(double, upload);
        QFETCH(double, graceSeconds);
        QFETCH(QStringList, expected);
        MenuHarness h;
        // The grace end is derived from this one reading of the simulated clock, so exactly the
        // row's seconds remain when the menu is built.
        const Date now = h.f.sim.clock.now();
        WorkTriggerStatus status;
        switch (WorkPhase::Kind(phase)) {
        case WorkPhase::Kind::off: status.phase = WorkPhase::off(); break;
        case WorkPhase::Kind::waiting: status.phase = WorkPhase::waiting(); break;
        case WorkPhase::Kind::working: status.phase = WorkPhase::working(); break;
        case WorkPhase::Kind::grace: status.phase = WorkPhase::grace(now + graceSeconds); break;
        }
        // Counting from 1 makes the names match the expected tool1, tool2 and so on; a row with 0
        // processes adds none.
        for (int i = 1; i <= processes; ++i)
            status.sample.processes.append({i, QStringLiteral("tool%1").arg(i), QStringLiteral("/usr/bin/tool%1").arg(i)});
        // A negative value leaves the field untouched, which stands for having no reading. Zero
        // would be set as a real reading.
        if (upload >= 0)
            status.sample.uploadBytesPerSecond = upload;
        h.f.setWorkStatus(status);

        const auto menu = h.builder->buildMenu();
        QStringList lines;
        for (const QAction* item : menu->actions()) {
            // The menu also holds the anchors and the general items, so the section is picked out
            // by its tag. That includes its separator, which must be tagged to appear in the
            // expected lines.
            if (MenuBuilder::tag(item) == MenuBuilder::kWorkItemTag)
                lines.append(item->isSeparator() ? QStringLiteral("---") : item->text());
        }
        QCOMPARE(lines, expected);

        // A pause hides the section but keeps its anchor.
        h.f.setPause(now + 600);
        // The section is asked for directly, with the status unchanged, so for the working and
        // grace rows it is the pause alone that empties the result.
        QMenu paused;
        QVERIFY(h.builder->workItems(paused, status).isEmpty());
    }

    void processIconFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain executable") << "/usr/bin/rsync" << "/usr/bin/rsync";
        QTest::newRow("inside a bundle") << "/Applications/Editor.app/Contents/MacOS/Editor" << "/Applications/Editor.app";
        // The cut is made at the first bundle in the path, so a helper shows the icon of the
        // program it belongs to.
        QTest::newRow("nested bundles: the outer one") << "/Apps/Outer.app/Helpers/Inner.app/Contents/x" << "/Apps/Outer.app";
        // The path ends with the name itself, with no folder below it, and comes back whole.
        QTest::newRow("a name merely ending in .app") << "/opt/my.app" << "/opt/my.app";
    }

    void processIconFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, file);
        QCOMPARE(MenuBuilder::iconFileForProcess(path), file);
    }

    void agentSection()
    {
        MenuHarness h;
        h.f.setAgentSessions({{41, 1, QStringLiteral("Codex"), QStringLiteral("api")}});
        auto menu = h.builder->buildMenu();
        QStringList lines;
        for (const QAction* item : menu->actions()) {
            if (MenuBuilder::tag(item) == MenuBuilder::kAgentItemTag)
                lines.append(item->isSeparator() ? QStringLiteral("---") : item->text());
        }
        // Heading, one line for the session and the closing separator. The text of the middle line
        // is not compared.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.first(), QStringLiteral("menu.agents_running"));

        h.f.setPause(h.f.sim.clock.now() + 600);
        menu = h.builder->buildMenu();
        // The three anchors directly follow one another after the pause block, so no section has
        // left an item between them.
        QCOMPARE(describe(*menu).mid(0, 6), rows("  menu.automation_paused (disabled);menu.resume_automation;---;#180000;#228000;#229000"));
    }

    // Start-up may leave out what is not built: About and the bug report then show disabled, the
    // update item goes, and it follows whether the updater can check now. A tray menu has no
    // window a shortcut could act in, so no item shows one.
    void outsideActions()
    {
        MenuHarness h;
        // The updater still exists here but cannot check at the moment, which must disable the
        // item; further down, without the action, the item is absent altogether.
        h.canCheckForUpdates = false;
        // A running session adds the cancel and extend items, so the search for shortcuts covers
        // them too.
        h.f.startManualSession(Duration::oneHour());
        auto menu = h.builder->buildMenu();
        QVERIFY(!findItem(*menu, QStringLiteral("menu.check_for_updates"))->isEnabled());
        QCOMPARE(shortcuts(*menu), QStringList());

        // No outside action is supplied at all. The builder shares the harness's state and clock,
        // so the differences in its menu come from the empty actions.
        MenuBuilder bare(h.state(), h.f.sim.clock, MenuActions{});
        menu = bare.buildMenu();
        QVERIFY(!findItem(*menu, QStringLiteral("menu.check_for_updates")));
        QVERIFY(!findItem(*menu, QStringLiteral("menu.about"))->isEnabled());
        QVERIFY(!findItem(*menu, QStringLiteral("menu.report_bug"))->isEnabled());
    }

    // Each item reaches its target once, with the value it was shown with.
    void actionsReachTheirTargets()
    {
        MenuHarness h;
        AppState& state = h.state();
        QList<std::optional<qint32>> watched;
        // The pid given here is what the "Editor" item has to hand on to the watcher further down.
        state.setProcessRunningAppsProvider([] { return QList<RunningAppInfo>{{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 4242}}; });
        QStringList posted;
        auto& center = NotificationCenter::shared();
        const auto settingsObserver = center.addObserver(QStringLiteral("com.mirtel.showSettings"), [&](const Notification& n) {
            posted.append(QStringLiteral("settings:") + n.userInfo.value(QStringLiteral("tab")).toString());
        });
        const auto pickerObserver = center.addObserver(QStringLiteral("com.mirtel.showCustomDurationPicker"),
                                                       [&](const Notification&) { posted.append(QStringLiteral("picker")); });

        // One hour less the 600 s that pass leaves 3000 s. The first extension brings that to 3900
        // s and the second, from the same menu, to 7500 s: each adds to what is left and does not
        // restart the timer.
        h.f.startManualSession(Duration::oneHour());
        h.f.advance(600);
        auto menu = h.builder->buildMenu();
        findItem(*menu, QStringLiteral("menu.extend.15min"))->trigger();
        QCOMPARE(h.f.timerManager->remainingSeconds(), 3000.0 + 900.0);
        findItem(*menu, QStringLiteral("menu.extend.1h"))->trigger();
        QCOMPARE(h.f.timerManager->remainingSeconds(), 3900.0 + 3600.0);

        // After the stop, an extend item still on screen extends nothing.
        findItem(*menu, QStringLiteral("menu.cancel_timer"))->trigger();
        QVERIFY(!state.isActive());
        QVERIFY(!h.f.timerManager->isRunning());
        // This item comes from the menu built before the stop. The running timer is looked at when
        // the item is triggered, not when it was shown.
        findItem(*menu, QStringLiteral("menu.extend.1h"))->trigger();
        QVERIFY(!h.f.timerManager->isRunning());

        // The watcher is set after the earlier clicks, so the list records just the one click on
        // the app's item.
        state.setProcessTransientWatcher([&](std::optional<qint32> pid) { watched.append(pid); });
        menu = h.builder->buildMenu();
        findItem(*menu, QStringLiteral("Editor"))->trigger();
        QCOMPARE(watched, (QList<std::optional<qint32>>{4242}));

        // Silencing has to change two flags: the alarm ends, and it is remembered as silenced.
        state.emergencyPower().isAlarmActive = true;
        menu = h.builder->buildMenu();
        findItem(*menu, QStringLiteral("menu.silence_alarm"))->trigger();
        QVERIFY(!state.emergencyPower().isAlarmActive);
        QVERIFY(state.emergencyPower().isAlarmSilenced);

        findItem(*menu, QStringLiteral("menu.settings"))->trigger();
        findItem(*menu, QStringLiteral("menu.sleep_until"))->trigger();
        findItem(*menu, QStringLiteral("menu.about"))->trigger();
        findItem(*menu, QStringLiteral("menu.report_bug"))->trigger();
        findItem(*menu, QStringLiteral("menu.check_for_updates"))->trigger();
        findItem(*menu, QStringLiteral("menu.quit"))->trigger();
        // The remedy item is listed when consent is denied and the machine runs on battery, so
        // both are set and the menu is built again before looking for it.
        h.machine.consent = SystemSleep::kConsentDenied;
        h.f.setBattery(50, false);
        menu = h.builder->buildMenu();
        findItem(*menu, QStringLiteral("menu.emergency_consent_fix"))->trigger();
        // Settings, sleep until and the consent remedy each bring the program to the front first,
        // giving the three "front" entries. The posted requests follow the same order: settings
        // without a page, the picker, then settings with the battery page.
        QCOMPARE(h.calls, rows("front;front;about;bug;updates;quit;front"));
        QCOMPARE(posted, rows("settings:;picker;settings:battery"));
        // The center is shared and outlives this test, while both observers write to a list that
        // is local to it, so they are taken off here.
        center.removeObserver(settingsObserver);
        center.removeObserver(pickerObserver);

        // An item whose value is of another kind does nothing.
        QAction stray;
        // A text that merely names a duration is not a duration value, so the handlers have to
        // check the kind of the data before they act. A null action must be accepted too.
        stray.setData(QStringLiteral("oneHour"));
        h.builder->durationAction(&stray);
        h.builder->profileAction(&stray);
        h.builder->keepAwakeUntilQuitAction(&stray);
        h.builder->durationAction(nullptr);
        QCOMPARE(watched.size(), 1);
        QVERIFY(!state.isActive());
    }

    // The session commands and the sleep items, through the state object's own commands.
    void commandsReachTheState()
    {
        MenuHarness h;
        AppState& state = h.state();
        h.f.setBattery(80, true);
        const Profile profile = oneHourProfile();
        state.setProfiles({profile});

        auto menu = h.builder->buildMenu();
        // Two hours are 7200 s, and the clock stands still between the click and the check. The
        // chosen length must also be kept as the session's override, not just given to the timer.
        findItem(*menu, QStringLiteral("duration.2h"))->trigger();
        QVERIFY(state.isActive());
        QCOMPARE(h.f.timerManager->remainingSeconds(), 7200.0);
        QCOMPARE(state.activeSessionDurationOverride(), std::optional<Duration>(Duration::twoHours()));
        state.deactivateAll();

        // The profile item turns the profile on, and its item on the next opening turns it off.
        findItem(*menu, QStringLiteral("default_profile.presentation"))->trigger();
        QCOMPARE(state.activeProfileID(), std::optional<QUuid>(profile.id));
        // Built again so that the profile's item is shown for the now active profile; the same
        // click then means turning it off.
        menu = h.builder->buildMenu();
        findItem(*menu, QStringLiteral("default_profile.presentation"))->trigger();
        QVERIFY(!state.activeProfileID());

        state.setAutoActivateOnExternalDisplay(true);
        h.f.setTriggers(true, false);
        state.reevaluateState();
        const Date now = h.f.sim.clock.now();
        // The morning value comes from the state's own function with the same time as input, so
        // this checks that the item picks that date, not how the date is worked out.
        const QList<std::pair<QString, Date>> pauses{{QStringLiteral("menu.pause_automation.1h"), now + 3600},
                                                     {QStringLiteral("menu.pause_automation.morning"), AppState::nextMorning(now)},
                                                     {QStringLiteral("menu.pause_automation.indefinite"), Date::distantFuture()}};
        for (const auto& [item, until] : pauses) {
            // A paused menu offers to resume where this one offers to pause, as the "paused" row
            // shows, so each round must end the pause of the one before to find its item.
            state.resumeAutomation();
            menu = h.builder->buildMenu();
            findItem(*menu, item)->trigger();
            QCOMPARE(state.automationPausedUntil(), std::optional<Date>(until));
        }
        menu = h.builder->buildMenu();
        findItem(*menu, QStringLiteral("menu.resume_automation"))->trigger();
        QVERIFY(!state.automationPausedUntil());

        h.machine.blockers = {blocker(9, QStringLiteral("player"))};
        menu = h.builder->buildMenu();
        // Sleep now reaches the machine at once, whereas the terminate item below first puts a
        // question, and that question is what gets counted.
        findItem(*menu, QStringLiteral("menu.sleep_now"))->trigger();
        QCOMPARE(h.machine.interactiveSleeps, 1);
        findItem(*menu, QStringLiteral("menu.terminate_blockers"))->trigger();
        QCOMPARE(h.machine.consentQuestions, 1);
    }

    void sleepItemsWhenSleepCannotGo_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("line");
        QTest::newRow("a sleep is on its way") << "sending" << "menu.sleep_now_unavailable.send_pending";
        QTest::newRow("sleep switched off") << "disabled" << "menu.sleep_now_unavailable.sleep_disabled";
    }

    // Both sleep items stay listed but do nothing, and the line under them says why.
    void sleepItemsWhenSleepCannotGo()
    {
        QFETCH(QString, cause);
        QFETCH(QString, line);
        MenuHarness h;
        h.machine.blockers = {blocker(9, QStringLiteral("player"))};
        // Two separate causes: a send already under way, known to the state, and a property on the
        // simulated power domain that switches sleep off. Each row uses one of them, so the line
        // must name the right cause.
        if (cause == QLatin1String("sending"))
            h.state().emergencyPower().sleepSendInFlight = true;
        else
            h.f.sim.rootPowerDomain.setProperty(QString::fromLatin1(RootPowerDomain::kSleepDisabledKey), true);
        const auto menu = h.builder->buildMenu();
        // The eighth line is the next anchor, which proves that the section ends after its
        // separator and that the reason stands directly under the two sleep items.
        QCOMPARE(describe(*menu).mid(0, 8),
                 rows("#180000;menu.sleep_blockers (disabled);player {bolt.slash} (disabled);menu.sleep_now (disabled);"
                      "menu.terminate_blockers (disabled);"
                      + line + " {exclamationmark.triangle} (disabled);---;#228000"));
        // The items are triggered from code as well, so that being shown as disabled is backed by
        // nothing reaching the machine.
        findItem(*menu, QStringLiteral("menu.sleep_now"))->trigger();
        findItem(*menu, QStringLiteral("menu.terminate_blockers"))->trigger();
        QCOMPARE(h.machine.interactiveSleeps, 0);
        QCOMPARE(h.machine.consentQuestions, 0);
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in a source file
// and not in a header.
QUELVAR_TEST(MenuBuilderTest);

#include "MenuBuilderTest.moc"
