/*
 * Loads the settings view in its QML form and checks that clicks on the General page reach the
 * state object, the stored defaults and a fake login item, and that changes made there come back
 * to the page. Before each test and each data row, init() builds a fresh fixture, navigation and
 * login item. loadPage() then makes the launch switch and the view over them, so whatever the page
 * reads at load must be arranged first. cleanup() takes the objects down in reverse and puts the
 * shared language bundle back to English.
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
#include "views/LaunchAtLoginToggle.h"
#include "views/SettingsNavigation.h"

#include <QAccessible>
#include <QTest>

using namespace quelvar;
using quelvar::test::AppStateFixture;
using quelvar::test::QmlHarness;

namespace {

const QUrl kView(QStringLiteral("qrc:/qt/qml/Quelvar/SettingsView.qml"));

// The system's login items as the switch sees them: registered or not, and whether the next
// change is refused.
struct FakeLoginItem {
    bool registered = false;
    // Stays set until the whole object is reset, so every change is refused while it holds a
    // reason.
    std::optional<QString> refusal;
    int changes = 0;

    // Both functions capture `this` and work on the live fields, so the object must outlive the
    // switch and stay at its address.
    LaunchAtLoginToggle::LoginItem access()
    {
        return {[this] { return registered; },
                [this](bool enabled, const LaunchAtLoginToggle::FailureHandler& onFailure) {
                    // Counted before the refusal is looked at, so a refused attempt counts as
                    // well.
                    ++changes;
                    if (refusal) {
                        // The handler gets the value that was asked for, not the one in force:
                        // refusing to turn off a registered item passes false and leaves
                        // `registered` true.
                        onFailure(enabled, *refusal);
                        return false;
                    }
                    registered = enabled;
                    return true;
                }};
    }
};

// Reads an entry of the pop-up without opening it. The method is called by name, and if the call
// fails the text stays empty, so the caller's comparison fails.
QString comboText(QQuickItem* combo, int index)
{
    QString text;
    QMetaObject::invokeMethod(combo, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, index));
    return text;
}

} // namespace

// The General page inside the settings window's content, over the state object.
class SettingsGeneralPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStateFixture> m_fixture;
    std::unique_ptr<SettingsNavigation> m_navigation;
    std::unique_ptr<LaunchAtLoginToggle> m_launchAtLogin;
    // The switch's functions point into this object, so init() assigns new values in place and
    // never replaces the object itself.
    FakeLoginItem m_loginItem;

    // Each call replaces the launch switch and destroys the earlier one, which a view from an
    // earlier call was given, so such a view must not be used afterwards. Without an argument the
    // switch reports to the fixture's own notification service.
    std::unique_ptr<QmlHarness> loadPage(NotificationService* notifications = nullptr)
    {
        m_launchAtLogin = std::make_unique<LaunchAtLoginToggle>(
            m_loginItem.access(), notifications ? notifications : m_fixture->notifications.get());
        auto view = std::make_unique<QmlHarness>();
        view->load(kView,
                   {{QStringLiteral("appState"), QVariant::fromValue<QObject*>(&m_fixture->state())},
                    {QStringLiteral("navigation"), QVariant::fromValue(m_navigation.get())},
                    {QStringLiteral("launchAtLogin"), QVariant::fromValue(m_launchAtLogin.get())},
                    {QStringLiteral("version"), QStringLiteral("1.11.2")}},
                   {960, 700});
        return view;
    }

private Q_SLOTS:
    void init()
    {
        // The bundle is shared by the whole process, so the language is fixed before anything that
        // may read texts is built.
        Localization::updateBundle(AppLanguage::en);
        m_fixture = std::make_unique<AppStateFixture>();
        m_fixture->build();
        m_navigation = std::make_unique<SettingsNavigation>();
        // Clears the count and the refusal too; otherwise a refused row would make the next one
        // fail.
        m_loginItem = {};
    }

    void cleanup()
    {
        // The switch goes first, because it was given a pointer to the notification service that
        // the fixture owns.
        m_launchAtLogin.reset();
        m_navigation.reset();
        m_fixture.reset();
        // The language test leaves the bundle in Czech, which later tests would otherwise inherit.
        Localization::updateBundle(AppLanguage::en);
    }

    // The two menu-bar switches show the setting, write it at once, and follow a change made
    // elsewhere.
    void menuBarSwitchesBindBothWays_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("property");
        QTest::newRow("remaining time") << "settings.general.remainingTime.switch" << "showRemainingTime";
        QTest::newRow("battery estimate") << "settings.general.batteryEstimate.switch" << "showBatteryEstimate";
    }

    void menuBarSwitchesBindBothWays()
    {
        QFETCH(QString, name);
        QFETCH(QString, property);
        // The estimate's row is there only on a machine with a battery, so without this its data
        // row would find no shown switch.
        m_fixture->setBattery(100, true);
        auto view = loadPage();
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
        AppState& state = m_fixture->state();
        // One name serves twice: as the property of the state object and as the key in the stored
        // defaults.
        const QByteArray key = property.toLatin1();
        QQuickItem* toggle = view->find(name);
        QVERIFY(QmlHarness::isShown(toggle));
        // The starting value is read, not assumed, so the test holds whichever way the setting
        // begins.
        const bool before = state.property(key).toBool();
        QCOMPARE(toggle->property("checked").toBool(), before);
        view->click(toggle);
        QCOMPARE(state.property(key).toBool(), !before);
        // Compared as an optional, so an empty one fails as well as a wrong value.
        QCOMPARE(m_fixture->defaults.boolValue(property), std::optional(!before));
        // The click left the opposite value, so putting `before` back is a real change for the
        // switch to follow.
        const QString fault = view->liveUpdateFault(toggle, "checked", [&] { state.setProperty(key, before); }, before);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // A machine without a battery is not offered a battery estimate: the row leaves as the battery
    // goes and comes back with it, and the stored choice stays as it was.
    void batteryEstimateFollowsTheBattery()
    {
        // The helper gets a way to load the page, not a loaded page, so it can arrange the battery
        // before loading.
        const QString fault = test::batteryEstimateRowFault(*m_fixture, [this] { return loadPage(); }, QStringLiteral("settings.general"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The pop-up offers the system's language and each language named in itself; choosing Czech
    // switches the whole content at once and stays on General.
    void languagePopupSwitchesTheLanguage()
    {
        auto view = loadPage();
        QQuickItem* picker = view->find(QStringLiteral("settings.general.language.picker"));
        QCOMPARE(picker->property("count").toInt(), 3);
        QCOMPARE((QStringList{comboText(picker, 0), comboText(picker, 1), comboText(picker, 2)}),
                 (QStringList{L(QStringLiteral("language.system")), QStringLiteral("English"), QStringLiteral("Čeština")}));
        QCOMPARE(picker->property("currentIndex").toInt(), 0);

        // Sends the signal that a user's choice sends; index 2 is Čeština in the list checked
        // above.
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 2));
        QCOMPARE(m_fixture->state().language(), AppLanguage::cs);
        view->settle();
        QCOMPARE(m_navigation->tab(), SettingsTab::general);
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("settings.general.title"))), QStringLiteral("Obecné"));
        // Looked up again, since the switch of language may have replaced the item that `picker`
        // points to.
        QQuickItem* rebuilt = view->find(QStringLiteral("settings.general.language.picker"));
        QCOMPARE(rebuilt->property("displayText").toString(), QStringLiteral("Čeština"));
        QCOMPARE(comboText(rebuilt, 0), QStringLiteral("Jazyk systému"));
    }

    // Nine tiles in style order, the stored one checked; a click stores the style and a change
    // made elsewhere moves the check.
    void iconPickerBindsBothWays()
    {
        auto view = loadPage();
        QStringList checked;
        // Below any possible position, so a first tile at 0,0 still passes the order check.
        qreal previous = -1;
        for (const MenuBarIconStyle& style : MenuBarIconStyle::allCases()) {
            const QString tile = QStringLiteral("settings.general.icon.tile.") + style.rawValue();
            QQuickItem* item = view->find(tile);
            QVERIFY2(item, qPrintable(tile));
            const QRectF area = QmlHarness::sceneRect(item);
            QVERIFY(area.width() >= 115);
            // Top counts before left: a tile at top 100, left 0 gives 1000000 and follows one at
            // top 0, left 800, which gives 800. This holds while the page is narrower than 10000.
            QVERIFY2(area.top() * 10000 + area.left() > previous, qPrintable(tile));
            previous = area.top() * 10000 + area.left();
            QCOMPARE(QAccessible::queryAccessibleInterface(item)->text(QAccessible::Name), style.displayName());
            if (QmlHarness::isShown(view->find(tile + QStringLiteral(".check"))))
                checked.append(style.rawValue());
        }
        // The whole list is compared, so a second checked tile fails just as a missing one does.
        QCOMPARE(checked, QStringList{QStringLiteral("thumb")});

        view->click(view->find(QStringLiteral("settings.general.icon.tile.coffee")));
        QCOMPARE(m_fixture->state().menuBarIconStyle(), MenuBarIconStyle(MenuBarIconStyle::coffee));
        QVERIFY(QmlHarness::isShown(view->find(QStringLiteral("settings.general.icon.tile.coffee.check"))));
        QQuickItem* mug = view->find(QStringLiteral("settings.general.icon.tile.mug.check"));
        const QString fault = view->liveUpdateFault(mug, "visible", [&] { m_fixture->state().setMenuBarIconStyle(MenuBarIconStyle::mug); }, true);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The new choice must also clear the old one, not merely add a second check.
        QVERIFY(!QmlHarness::isShown(view->find(QStringLiteral("settings.general.icon.tile.coffee.check"))));
    }

    // As many columns of at least 115 as fit, at least one; the badge only when new.
    void iconPickerColumnsAndBadge_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<int>("columns");
        // Five tiles of 115 take 575 of the 640; a sixth would need 690.
        QTest::newRow("wide, new") << 640 << true << 5;
        // Two tiles take 230, which leaves 8 for the space between them.
        QTest::newRow("exactly two") << 238 << false << 2;
        // No whole tile fits into 90, so this row checks the lower limit of one.
        QTest::newRow("narrower than a tile") << 90 << false << 1;
    }

    void iconPickerColumnsAndBadge()
    {
        QFETCH(int, width);
        QFETCH(bool, isNew);
        QFETCH(int, columns);
        QmlHarness view;
        // The row's flag goes in as the root's `fresh` property, which the picker's `isNew` is
        // bound to. The filler item takes the height left over, so the picker is not stretched.
        QQuickItem* root = view.loadSource(QByteArrayLiteral(R"(
            import QtQuick
            import QtQuick.Layouts
            import Quelvar
            ColumnLayout {
                property bool fresh
                MenuBarIconPicker { objectName: "picker"; selection: "ring"; isNew: parent.fresh }
                Item { Layout.fillHeight: true }
            })"),
                                           {{QStringLiteral("fresh"), isNew}}, {width, 900});
        // Checked before the lookups below, so a QML error is reported with its text.
        QVERIFY2(root, qPrintable(view.errors().join(u'\n')));
        QCOMPARE(view.find(QStringLiteral("picker.grid"))->property("columns").toInt(), columns);
        QCOMPARE(QmlHarness::isShown(view.find(QStringLiteral("picker.badge"))), isNew);
    }

    // The switch shows the registration read when the window was built. A change that succeeds
    // sticks; a refused one springs back, is logged with what was asked and why it failed, and is
    // announced once (as the menu's status line when notifications are not allowed).
    void launchAtLogin_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("authorized");
        QTest::newRow("turned on") << false << false << true;
        QTest::newRow("turned off") << true << false << true;
        QTest::newRow("off refused") << true << true << true;
        QTest::newRow("on refused") << false << true << true;
        QTest::newRow("refused, notifications not allowed") << true << true << false;
    }

    void launchAtLogin()
    {
        QFETCH(bool, registered);
        QFETCH(bool, refused);
        QFETCH(bool, authorized);
        // Must be in place before loadPage(), because the switch takes its first state from here.
        m_loginItem.registered = registered;
        if (refused)
            m_loginItem.refusal = QStringLiteral("Operation not permitted");
        m_fixture->sim.notifications.setAuthorization(authorized);
        // The fixture's own service was built in init(), before this row's authorization was set,
        // so the row sets up one of its own.
        NotificationService notifications(m_fixture->sim.platform());
        notifications.setup();
        m_fixture->settle();
        auto view = loadPage(&notifications);
        QQuickItem* toggle = view->find(QStringLiteral("settings.general.launchAtLogin.switch"));
        QCOMPARE(toggle->property("checked").toBool(), registered);

        test::LogCapture log;
        // Requests sent during setup and loading are left out of the count.
        const qsizetype sentBefore = m_fixture->sim.notifications.requests().size();
        view->click(toggle);
        m_fixture->settle();
        // Springing back after a refusal must not itself ask for another change, which would make
        // this 2.
        QCOMPARE(m_loginItem.changes, 1);
        // With "off refused" the item starts registered and stays so; with "turned on" it goes
        // from false to true. The switch on the page, its object and the system must all agree on
        // this.
        const bool expected = refused ? registered : !registered;
        QCOMPARE(toggle->property("checked").toBool(), expected);
        QCOMPARE(m_launchAtLogin->isOn(), expected);
        QCOMPARE(m_loginItem.registered, expected);

        // The click asks for the opposite of the starting state, so a registered item gives
        // "disable".
        const QString line = QStringLiteral("Login item %1 failed: Operation not permitted")
                                 .arg(registered ? QStringLiteral("disable") : QStringLiteral("enable"));
        // Compared with `refused`, so a change that succeeds must not log the line.
        QCOMPARE(log.contains(line, LogLevel::error), refused);
        const QList<NotificationRequest> sent = m_fixture->sim.notifications.requests().mid(sentBefore);
        // One request in the two refused rows with authorization, none in the other three.
        QCOMPARE(sent.size(), refused && authorized ? 1 : 0);
        if (!sent.isEmpty()) {
            QCOMPARE(sent[0].identifier, QStringLiteral("login-blocked"));
            QCOMPARE(sent[0].title, QStringLiteral("Quelvar"));
            QCOMPARE(sent[0].body, L(QStringLiteral("notification.login_blocked")));
        }
        // The status line stays empty whenever the notification could be sent or nothing was
        // refused.
        QCOMPARE(notifications.lastStatusMessageText(),
                 refused && !authorized ? L(QStringLiteral("notification.login_blocked")) : QString());
    }
};

QUELVAR_TEST(SettingsGeneralPageTest);
#include "SettingsGeneralPageTest.moc"
