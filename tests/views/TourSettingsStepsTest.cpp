/*
 * Loads the tour's settings steps one at a time into a QML harness over a state object from
 * AppStateFixture, then checks both directions: a click must reach the state, and a change in the
 * state must reach the control. init() builds a new fixture for each test row, and loadStep() adds
 * the two helper objects a step may bind to before it loads the QML. The tests find controls by
 * object name, and compare captions with the text L() gives for the same key. The views hold plain
 * pointers to the fixture's state and to the helpers, so a view has to go before cleanup() takes
 * those down.
 */
#include "core/AppState.h"
#include "core/Localization.h"
#include "foundation/LocalizedText.h"
#include "services/NotificationService.h"
#include "BatteryEstimateRow.h"
#include "support/AppStateFixture.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "views/KnownAgents.h"
#include "views/LaunchAtLoginToggle.h"
#include "views/SettingsNavigation.h"
#include "views/TourSleepControl.h"

#include <QAccessible>
#include <QTest>

using namespace quelvar;
using quelvar::test::AppStateFixture;
using quelvar::test::QmlHarness;

namespace {

// One step on its own, as the tour's frame builds it.
QByteArray stepSource(const QString& step)
{
    // The wrapper's properties are named apart from the step's own, because a binding such as
    // appState: appState would resolve to itself. Each step is given only the bindings listed for
    // it, since assigning a property a QML type lacks stops it from loading. "Basics" becomes
    // TourBasicsStep with three bindings; "Battery" falls through to the last case and gets
    // appState alone.
    return QStringLiteral(R"(
        import QtQuick
        import Quelvar
        Tour%1Step {
            property QtObject tourState
            property LaunchAtLoginToggle tourLogin
            property TourSleepControl tourControl
            property bool fresh
            %2
        })")
        .arg(step,
             step == QLatin1String("Basics")       ? QStringLiteral("appState: tourState; launchAtLogin: tourLogin; iconIsNew: fresh")
             : step == QLatin1String("Activation") ? QStringLiteral("appState: tourState; agentIsNew: fresh")
             : step == QLatin1String("ClosedLid")  ? QStringLiteral("appState: tourState; sleepControl: tourControl")
                                                   : QStringLiteral("appState: tourState"))
        .toUtf8();
}

} // namespace

// The tour's settings steps over the state object: each control is the very setting the settings
// window edits, the work sources, the battery limit, the closed-lid helper's installation and
// launch at login.
class TourSettingsStepsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStateFixture> m_fixture;
    // Owned here while the view gets a bare pointer. Each loadStep() replaces it, so a test that
    // wants the toggle of the latest step reads this member.
    std::unique_ptr<LaunchAtLoginToggle> m_launchAtLogin;
    // Refers to the fixture's state, and must therefore be gone before m_fixture is.
    std::unique_ptr<TourSleepControl> m_sleepControl;
    // Plays the system's login registration: the toggle reads it through the first callback in
    // loadStep() and changes it through the second.
    bool m_registered = false;
    // When set, each attempt to change the registration fails with this text; when empty, each
    // succeeds.
    std::optional<QString> m_refusal;

    // Builds the helpers first and the view last, because the view receives pointers to them.
    // `fresh` reaches iconIsNew on Basics and agentIsNew on Activation, and has no effect on the
    // other steps. Without a notification service of its own, a test gets the fixture's.
    std::unique_ptr<QmlHarness> loadStep(const QString& step, bool fresh = false,
                                         NotificationService* notifications = nullptr)
    {
        // Both callbacks capture `this` and look at the members when called, so a test can change
        // m_registered or m_refusal after the step is built.
        m_launchAtLogin = std::make_unique<LaunchAtLoginToggle>(
            LaunchAtLoginToggle::LoginItem{[this] { return m_registered; },
                                           [this](bool enabled, const LaunchAtLoginToggle::FailureHandler& onFailure) {
                                               // A refusal leaves m_registered as it was. With true
                                               // registered and a click asking for false, the
                                               // handler gets false and the text, the callback
                                               // returns false, and the next read still gives true.
                                               if (m_refusal) {
                                                   onFailure(enabled, *m_refusal);
                                                   return false;
                                               }
                                               m_registered = enabled;
                                               return true;
                                           }},
            notifications ? notifications : m_fixture->notifications.get(), nullptr, QStringLiteral("WelcomeTour"));
        AppState& state = m_fixture->state();
        // The second callback captures the state inside the fixture by reference, which stays
        // valid after this method returns for as long as the fixture lives.
        m_sleepControl = std::make_unique<TourSleepControl>(
            &state, TourSleepControl::Access{[this] { return m_fixture->davivUzadadu->isInstalled(); },
                                             [&state] { state.installDavivUzadadu(); }});
        auto view = std::make_unique<QmlHarness>();
        // The keys must match the property names declared in stepSource(). All four are passed
        // whatever the step, even where its bindings use only one of them.
        view->loadSource(stepSource(step),
                         {{QStringLiteral("tourState"), QVariant::fromValue<QObject*>(&state)},
                          {QStringLiteral("tourLogin"), QVariant::fromValue(m_launchAtLogin.get())},
                          {QStringLiteral("tourControl"), QVariant::fromValue(m_sleepControl.get())},
                          {QStringLiteral("fresh"), fresh}},
                         {488, 900});
        // The tests keep the view in a local variable, so it is destroyed when the test function
        // returns, before cleanup() runs and drops the objects it points to.
        return view;
    }

private Q_SLOTS:
    void init()
    {
        // The language bundle is set through a static call and is not part of the fixture, so it
        // is put to English explicitly before captions are compared.
        Localization::updateBundle(AppLanguage::en);
        m_fixture = std::make_unique<AppStateFixture>();
        m_fixture->build();
        // One test object serves all rows, so what launchAtLogin() left in these plain members
        // would otherwise carry over into the next row.
        m_registered = false;
        m_refusal.reset();
    }

    void cleanup()
    {
        // The reverse of the building order: the sleep control and the toggle refer to the
        // fixture's state, helper and notifications, so the fixture goes last.
        m_sleepControl.reset();
        m_launchAtLogin.reset();
        m_fixture.reset();
        Localization::updateBundle(AppLanguage::en);
    }

    // Every switch shows its setting, stores a flip at once under the setting's key, and follows
    // a change made elsewhere (the settings window) with no other event. A fresh installation
    // starts from the settings' defaults.
    void switchesAreTheSettings_data()
    {
        QTest::addColumn<QString>("step");
        // The object name without its ending; the test appends ".switch" to reach the control
        // itself.
        QTest::addColumn<QString>("row");
        // Serves twice: as the property name on the state object and as the key under which the
        // value is stored.
        QTest::addColumn<QString>("property");
        // The value a new installation starts with. It is not the `fresh` argument of loadStep(),
        // which is about the new badge.
        QTest::addColumn<bool>("fresh");
        QTest::newRow("remaining time") << "Basics" << "tour.basics.remainingTime" << "showRemainingTime" << true;
        QTest::newRow("battery estimate") << "Basics" << "tour.basics.batteryEstimate" << "showBatteryEstimate" << false;
        QTest::newRow("display") << "Basics" << "tour.basics.preventDisplaySleep" << "preventDisplaySleep" << false;
        QTest::newRow("screen saver") << "Basics" << "tour.basics.preventScreenSaver" << "preventScreenSaver" << false;
        QTest::newRow("external display") << "Activation" << "tour.activation.display" << "autoActivateOnExternalDisplay" << false;
        QTest::newRow("mirroring") << "Activation" << "tour.activation.mirroring" << "autoActivateOnMirroring" << false;
        QTest::newRow("trusted wi-fi") << "Activation" << "tour.activation.wifi" << "trustedNetworkActivationEnabled" << false;
        QTest::newRow("applications") << "Activation" << "tour.activation.apps" << "processTriggerEnabled" << false;
        QTest::newRow("work") << "Activation" << "tour.activation.work" << "workTriggerEnabled" << false;
        QTest::newRow("agents") << "Activation" << "tour.activation.agents" << "agentTriggerEnabled" << false;
        QTest::newRow("auto-stop") << "Battery" << "tour.battery.autoStop" << "batteryLimitEnabled" << true;
        QTest::newRow("resume") << "Battery" << "tour.battery.resume" << "resumeOnCharger" << true;
        QTest::newRow("warning") << "Battery" << "tour.battery.warning" << "predictiveBatteryWarning" << true;
        QTest::newRow("emergency") << "Battery" << "tour.battery.emergency.enabled" << "emergencyPowerEnabled" << true;
        QTest::newRow("lid keep-awake") << "ClosedLid" << "tour.closedLid.keepAwake" << "keepAwakeWithLidClosed" << false;
        QTest::newRow("lid sleep at end") << "ClosedLid" << "tour.closedLid.sleepAtEnd" << "sleepOnSessionEndWithLidClosed" << true;
        QTest::newRow("lid sound") << "ClosedLid" << "tour.closedLid.sound" << "lidCloseSoundEnabled" << true;
    }

    void switchesAreTheSettings()
    {
        QFETCH(QString, step);
        QFETCH(QString, row);
        QFETCH(QString, property);
        QFETCH(bool, fresh);
        m_fixture->setBattery(80, false); // a laptop, where every switch is offered
        auto view = loadStep(step);
        // The root is missing when the QML did not load; stopping here shows the loader's errors
        // instead of a crash at the first lookup.
        QVERIFY2(view->root(), qPrintable(view->errors().join(u'\n')));
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
        AppState& state = m_fixture->state();
        const QByteArray key = property.toLatin1();
        QQuickItem* toggle = view->find(row + QStringLiteral(".switch"));
        QVERIFY(QmlHarness::isShown(toggle));
        // State and switch are both held against the expected default before the click, so a
        // switch that merely agrees with a wrong state still fails.
        QCOMPARE(state.property(key).toBool(), fresh);
        QCOMPARE(toggle->property("checked").toBool(), fresh);
        view->click(toggle);
        QCOMPARE(state.property(key).toBool(), !fresh);
        // Comparing with a filled optional demands that something was stored. For "remaining time"
        // the flip gives false, and an empty optional would not equal optional(false).
        QCOMPARE(m_fixture->defaults.boolValue(property), std::optional(!fresh));
        // The click left the setting at !fresh, so putting it back to fresh is a true change the
        // switch has to follow: "display" goes false, true by the click, then false from outside.
        // An empty string means no fault.
        const QString fault = view->liveUpdateFault(toggle, "checked", [&] { state.setProperty(key, fresh); }, fresh);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The battery estimate is offered only where there is a battery, following one that comes or
    // goes while the step is shown; the stored choice stays.
    void batteryEstimateFollowsTheBattery()
    {
        // The shared check is handed a way to load the step, not a loaded one, so it decides when
        // the step is built relative to its battery changes.
        const QString fault = test::batteryEstimateRowFault(*m_fixture, [this] { return loadStep(QStringLiteral("Basics")); }, QStringLiteral("tour.basics"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The work sources exist only while the work trigger is on, with their stored values; all
    // three may be off while the trigger stays on.
    void workSources()
    {
        auto view = loadStep(QStringLiteral("Activation"));
        const QStringList sources{"assertions", "cpu", "upload"};
        // Looks the box up anew at each call, because the boxes come and go with the trigger and a
        // kept pointer would not survive that.
        const auto box = [&](const QString& name) { return view->find(QStringLiteral("tour.activation.work.") + name); };
        // The work trigger is off by default, so there is no box to find yet.
        QVERIFY(!box(QStringLiteral("cpu")));
        // Switched off before the boxes exist: the unchecked CPU box below then proves that a new
        // box takes the stored value, while "assertions" shows the default of on.
        m_fixture->state().setWorkTriggerCPUEnabled(false);
        view->click(view->find(QStringLiteral("tour.activation.work.switch")));
        view->settle();
        QCOMPARE(box(QStringLiteral("assertions"))->property("checked").toBool(), true);
        QCOMPARE(box(QStringLiteral("cpu"))->property("checked").toBool(), false);
        // Scene coordinates grow downwards, so this and the next check place the boxes below the
        // work row's top and above the agents row.
        QVERIFY(QmlHarness::sceneRect(box(QStringLiteral("assertions"))).top()
                > QmlHarness::sceneRect(view->find(QStringLiteral("tour.activation.work"))).top());
        QVERIFY(QmlHarness::sceneRect(box(QStringLiteral("upload"))).bottom()
                < QmlHarness::sceneRect(view->find(QStringLiteral("tour.activation.agents"))).top());
        // CPU is already off, so unticking these two leaves all three sources off, the case in
        // which the trigger must not switch itself off.
        view->click(box(QStringLiteral("assertions")));
        view->click(box(QStringLiteral("upload")));
        AppState& state = m_fixture->state();
        QVERIFY(!state.workTriggerAssertionsEnabled() && !state.workTriggerCPUEnabled() && !state.workTriggerUploadEnabled());
        QVERIFY(state.workTriggerEnabled());
        // Turning the trigger off removes the boxes but must not reset the choices behind them;
        // upload stays off.
        view->click(view->find(QStringLiteral("tour.activation.work.switch")));
        view->settle();
        QVERIFY(!box(QStringLiteral("cpu")));
        QVERIFY(!state.workTriggerUploadEnabled());
    }

    // The agents' caption names the catalogue; the agent row and the icon picker carry the new
    // badge exactly when the tour says the feature is new.
    void newBadgesAndAgentCaption_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("fresh");
        QTest::newRow("agents, new") << "Activation" << "tour.activation.agents.badge" << true;
        QTest::newRow("agents, known") << "Activation" << "tour.activation.agents.badge" << false;
        QTest::newRow("icon, new") << "Basics" << "tour.basics.icon.badge" << true;
        QTest::newRow("icon, known") << "Basics" << "tour.basics.icon.badge" << false;
    }

    void newBadgesAndAgentCaption()
    {
        QFETCH(QString, step);
        QFETCH(QString, badge);
        QFETCH(bool, fresh);
        auto view = loadStep(step, fresh);
        QCOMPARE(QmlHarness::isShown(view->find(badge)), fresh);
        if (step == QLatin1String("Activation")) {
            const QString names = KnownAgents::names();
            // The caption is compared with text made from this same list, so a broken list would
            // match itself. This asks for at least two names and no separator left at the end.
            QVERIFY(names.contains(QStringLiteral(", ")) && !names.endsWith(QStringLiteral(", ")));
            QCOMPARE(QmlHarness::text(view->find(QStringLiteral("tour.activation.agents.caption"))),
                     L(QStringLiteral("settings.agent_trigger.known"), names));
        }
    }

    // A trigger this system cannot notice says so in its caption, and its switch still stores
    // the setting; where the system reports it, the caption is the usual one.
    void unreportedTriggerCaptions_data()
    {
        QTest::addColumn<bool>("reported");
        // The caption columns hold localization keys, which the test turns into text with L().
        QTest::addColumn<QString>("mirroringCaption");
        QTest::addColumn<QString>("appsCaption");
        QTest::newRow("reported") << true << "settings.mirroring" << "settings.process_trigger.enable";
        QTest::newRow("not reported") << false << "settings.mirroring_unreported" << "settings.process_trigger.no_app_list";
    }

    void unreportedTriggerCaptions()
    {
        QFETCH(bool, reported);
        QFETCH(QString, mirroringCaption);
        QFETCH(QString, appsCaption);
        // Set before the step is loaded, so the captions are right from the first time they are
        // drawn.
        m_fixture->sim.displayConfiguration.setReported(reported);
        m_fixture->sim.runningApplications.setReported(reported);
        auto view = loadStep(QStringLiteral("Activation"));
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("tour.activation.mirroring.caption"))), L(mirroringCaption));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("tour.activation.apps.caption"))), L(appsCaption));
        // Runs in both rows: mirroring starts off, so one click must turn it on even where the
        // system does not report it.
        view->click(view->find(QStringLiteral("tour.activation.mirroring.switch")));
        QVERIFY(m_fixture->state().autoActivateOnMirroring());
    }

    // The limit line shows the stored limit and sits only under an enabled auto-stop; the slider
    // stores only what the user moves it to, 11 to 50.
    void batteryLimit()
    {
        AppState& state = m_fixture->state();
        // 5 lies below the slider's lowest value of 11. Loading the step must show it as stored
        // and not write the slider's clamped value back, which the two comparisons below check.
        state.setBatteryLimitPercent(5);
        auto view = loadStep(QStringLiteral("Battery"));
        QQuickItem* label = view->find(QStringLiteral("tour.battery.limit.label"));
        QQuickItem* slider = view->find(QStringLiteral("tour.battery.limit.slider"));
        QCOMPARE(QmlHarness::text(label), L(QStringLiteral("settings.battery_limit"), 5));
        QCOMPARE(state.batteryLimitPercent(), 5);

        // The change comes from outside the step, so label and slider both have to follow it
        // without a click.
        const QString fault = view->liveUpdateFault(label, "text", [&] { state.setBatteryLimitPercent(20); },
                                                    L(QStringLiteral("settings.battery_limit"), 20));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(slider->property("value").toDouble(), 20.0);
        // A screen reader announces the slider by its accessible name, which has to carry the same
        // text as the visible label.
        QCOMPARE(QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Name), QmlHarness::text(label));
        const QRectF track = QmlHarness::sceneRect(slider);
        // One pixel in from the left end picks the lowest value, so the limit goes from 20 to 11.
        view->click(slider, {1, track.height() / 2});
        QCOMPARE(state.batteryLimitPercent(), 11);
        // Dragged from the handle to the right end: every whole percent on the way is stored.
        const QPoint handle = slider->mapToScene({1, track.height() / 2}).toPoint();
        const QPoint end = slider->mapToScene({track.width() - 1, track.height() / 2}).toPoint();
        QTest::mousePress(view->window(), Qt::LeftButton, {}, handle);
        // Multiplying before dividing keeps each point within rounding of the straight line, and
        // step 10 lands exactly on the end point: step 5 is halfway, step 10 is handle + (end -
        // handle).
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(view->window(), handle + (end - handle) * step / 10);
        QTest::mouseRelease(view->window(), Qt::LeftButton, {}, end);
        view->settle();
        QCOMPARE(state.batteryLimitPercent(), 50);
        QCOMPARE(QmlHarness::text(label), L(QStringLiteral("settings.battery_limit"), 50));

        // Switching auto-stop off hides the limit line but keeps the stored 50, and the emergency
        // switch stays because it does not depend on auto-stop.
        view->click(view->find(QStringLiteral("tour.battery.autoStop.switch")));
        QVERIFY(!QmlHarness::isShown(view->find(QStringLiteral("tour.battery.limit"))));
        QCOMPARE(state.batteryLimitPercent(), 50);
        QVERIFY(QmlHarness::isShown(view->find(QStringLiteral("tour.battery.emergency.enabled.switch"))));
        view->click(view->find(QStringLiteral("tour.battery.autoStop.switch")));
        QVERIFY(QmlHarness::isShown(view->find(QStringLiteral("tour.battery.limit"))));
    }

    // The helper's section: installed shows the green shield and no button; an installation shows
    // the progress and a disabled button, starts once however often it is pressed, and after a
    // failure the section is as before with no message; after success it reads installed.
    void closedLidHelper_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("fails") << false;
        QTest::newRow("succeeds") << true;
    }

    void closedLidHelper()
    {
        QFETCH(bool, succeeds);
        auto view = loadStep(QStringLiteral("ClosedLid"));
        QQuickItem* install = view->find(QStringLiteral("tour.closedLid.control.install"));
        QQuickItem* progress = view->find(QStringLiteral("tour.closedLid.control.progress"));
        QQuickItem* status = view->find(QStringLiteral("tour.closedLid.control.status"));
        QCOMPARE(view->find(QStringLiteral("tour.closedLid.control.icon"))->property("name").toString(), QStringLiteral("shield.slash"));
        QCOMPARE(QmlHarness::text(status), L(QStringLiteral("settings.trusted_networks.davivuzadadu_status_missing")));
        QVERIFY(QmlHarness::isShown(install) && install->isEnabled() && !QmlHarness::isShown(progress));

        // The second press comes while the first installation is still waiting for its result, and
        // must not queue another; exactly one entry is expected.
        view->click(install);
        view->click(install);
        QCOMPARE(m_fixture->davivUzadadu->pendingInstalls.size(), 1);
        QVERIFY(QmlHarness::isShown(progress) && !install->isEnabled());
        QCOMPARE(QmlHarness::text(install), L(QStringLiteral("settings.trusted_networks.davivuzadadu_installing")));

        if (succeeds) {
            // The sleep control asks isInstalled() through its callback, so the flag is set before
            // the result is delivered and a reading made on that result finds it.
            m_fixture->davivUzadadu->installed = true;
            // Takes the waiting callback out of the queue and calls it with the result, which is
            // how the test decides when the installation ends.
            m_fixture->davivUzadadu->pendingInstalls.takeFirst()(DavivUzadaduInstallResult::success());
        } else {
            // `installed` is left alone here, so a cancelled installation must bring back the
            // slashed shield and the "missing" status.
            m_fixture->davivUzadadu->pendingInstalls.takeFirst()(DavivUzadaduInstallResult::userCancelled());
        }
        view->settle();
        QCOMPARE(QmlHarness::isShown(install), !succeeds);
        QVERIFY(!QmlHarness::isShown(progress));
        QCOMPARE(view->find(QStringLiteral("tour.closedLid.control.icon"))->property("name").toString(),
                 succeeds ? QStringLiteral("checkmark.shield.fill") : QStringLiteral("shield.slash"));
        QCOMPARE(QmlHarness::text(status), succeeds ? L(QStringLiteral("settings.trusted_networks.davivuzadadu_status_installed"))
                                                    : L(QStringLiteral("settings.trusted_networks.davivuzadadu_status_missing")));
        // After a success the button is hidden, so its enabled state and its text matter only on
        // this path.
        if (!succeeds) {
            QVERIFY(install->isEnabled());
            QCOMPARE(QmlHarness::text(install), L(QStringLiteral("settings.trusted_networks.davivuzadadu_install")));
        }
    }

    // The launch-at-login switch is the settings window's: a refused change springs back, is
    // logged under the tour's category and announced once; a change that succeeds sticks. Built
    // again, the step reads the registration afresh.
    void launchAtLogin_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("refused");
        QTest::newRow("turned on") << false << false;
        QTest::newRow("on refused") << false << true;
        QTest::newRow("off refused") << true << true;
    }

    void launchAtLogin()
    {
        QFETCH(bool, registered);
        QFETCH(bool, refused);
        m_registered = registered;
        if (refused)
            m_refusal = QStringLiteral("Operation not permitted");
        // Authorization is granted before the service is set up, so that a refused change can be
        // seen as a sent request.
        m_fixture->sim.notifications.setAuthorization(true);
        NotificationService notifications(m_fixture->sim.platform());
        notifications.setup();
        m_fixture->settle();
        auto view = loadStep(QStringLiteral("Basics"), false, &notifications);
        QQuickItem* toggle = view->find(QStringLiteral("tour.basics.launchAtLogin.switch"));
        QCOMPARE(toggle->property("checked").toBool(), registered);

        // Opened after the step has loaded, so that it covers the click and not the loading.
        test::LogCapture log;
        // Requests sent during setup stay in the list; remembering the count lets mid() below pick
        // out only those caused by the click.
        const qsizetype sentBefore = m_fixture->sim.notifications.requests().size();
        view->click(toggle);
        m_fixture->settle();
        // A refusal keeps the old value and a success flips it: "off refused" stays true, "turned
        // on" goes from false to true.
        const bool expected = refused ? registered : !registered;
        QCOMPARE(toggle->property("checked").toBool(), expected);
        // The verb is what the click asks for, hence the opposite of the present registration:
        // registered gives "disable". The line is built for each row and must be absent where
        // nothing was refused.
        const QString line = QStringLiteral("Login item %1 failed: Operation not permitted")
                                 .arg(registered ? QStringLiteral("disable") : QStringLiteral("enable"));
        QCOMPARE(log.texts(QStringLiteral("WelcomeTour")).contains(line), refused);
        const QList<NotificationRequest> sent = m_fixture->sim.notifications.requests().mid(sentBefore);
        QCOMPARE(sent.size(), refused ? 1 : 0);
        if (refused)
            QCOMPARE(sent[0].identifier, QStringLiteral("login-blocked"));

        // Changed elsewhere (the settings window) while the tour is open: a rebuilt step shows it.
        m_registered = !m_registered;
        // loadStep() puts a new toggle into m_launchAtLogin, and that one is checked. For "off
        // refused" the registration stayed true, was flipped to false above, and the new toggle
        // must read false.
        auto rebuilt = loadStep(QStringLiteral("Basics"));
        Q_UNUSED(rebuilt);
        QCOMPARE(m_launchAtLogin->isOn(), m_registered);
    }

    // A change made in the tour shows on the settings window's General page.
    void changesShowInTheSettingsWindow()
    {
        auto tour = loadStep(QStringLiteral("Basics"));
        tour->click(tour->find(QStringLiteral("tour.basics.icon.tile.coffee")));
        tour->click(tour->find(QStringLiteral("tour.basics.remainingTime.switch")));
        SettingsNavigation navigation;
        // An empty login item and no notification service are enough, since the page only needs
        // the object and this test does not press that switch.
        LaunchAtLoginToggle launchAtLogin({}, nullptr);
        // Declared after the navigation and the toggle, so it is destroyed before them and the
        // page does not outlive what it points to.
        QmlHarness settings;
        settings.load(QUrl(QStringLiteral("qrc:/qt/qml/Quelvar/SettingsView.qml")),
                      {{QStringLiteral("appState"), QVariant::fromValue<QObject*>(&m_fixture->state())},
                       {QStringLiteral("navigation"), QVariant::fromValue(&navigation)},
                       {QStringLiteral("launchAtLogin"), QVariant::fromValue(&launchAtLogin)},
                       {QStringLiteral("version"), QStringLiteral("1.11.2")}},
                      {960, 700});
        QVERIFY(QmlHarness::isShown(settings.find(QStringLiteral("settings.general.icon.tile.coffee.check"))));
        // Remaining time is on by default, so the single click in the tour must show as off here.
        QCOMPARE(settings.find(QStringLiteral("settings.general.remainingTime.switch"))->property("checked").toBool(), false);
    }
};

QUELVAR_TEST(TourSettingsStepsTest);
#include "TourSettingsStepsTest.moc"
