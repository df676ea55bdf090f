#include "LookCheck.h"
#include "core/AppState.h"
#include "core/Localization.h"
#include "core/WelcomeTourModel.h"
#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "views/LaunchAtLoginToggle.h"
#include "views/SettingsNavigation.h"
#include "views/TourSleepControl.h"
#include "views/TourStyle.h"
#include "views/ViewPalette.h"
#include "windows/CustomDurationPanel.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

const QUrl kSettingsView(QStringLiteral("qrc:/qt/qml/Quelvar/SettingsView.qml"));
const QUrl kTourView(QStringLiteral("qrc:/qt/qml/Quelvar/WelcomeTourView.qml"));

// A way into one state of a window: what to click or trigger after it loaded.
struct Scene {
    QString name;
    SettingsTab tab;
    std::function<void(QmlHarness&)> open;
};

void trigger(QmlHarness& view, const char* name)
{
    QMetaObject::invokeMethod(view.find(QLatin1String(name)), "triggered");
    view.settle();
}

void clickNamed(QmlHarness& view, const char* name)
{
    view.click(view.find(QLatin1String(name)));
    view.settle();
}

// Opens the list of the first picker on the page.
void openFirstPicker(QmlHarness& view)
{
    QList<QQuickItem*> items;
    look::collectItems(view.window()->contentItem(), items);
    for (QQuickItem* item : std::as_const(items)) {
        if (item->inherits("QQuickComboBox") && QmlHarness::isShown(item)) {
            QMetaObject::invokeMethod(item->property("popup").value<QObject*>(), "open");
            view.settle();
            return;
        }
    }
    QFAIL("no picker on the page");
}

} // namespace

// Every window, page, sheet, menu and tour step drawn in a light and in a dark application
// palette, in English and Czech: every visible text stands out from what is drawn behind it (4.5:1,
// large titles 3:1), since the controls and the views' own colours come from one palette. The
// accent fills stay the accent under white. Pictures of each for review.
class ViewContrastTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStateFixture> m_fixture;
    std::unique_ptr<SettingsNavigation> m_navigation;
    std::unique_ptr<LaunchAtLoginToggle> m_launchAtLogin;
    std::unique_ptr<ScopedApplicationPalette> m_palette;
    QString m_look;

    AppState& state() { return m_fixture->state(); }

    // The palette and language of the row, and a machine with something on every page.
    void prepare()
    {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        m_palette = std::make_unique<ScopedApplicationPalette>(dark ? darkApplicationPalette() : ViewPalette::lightPalette());
        m_look = QStringLiteral("%1-%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), language);
        state().setLanguage(language == QLatin1String("cs") ? AppLanguage::cs : AppLanguage::en);
        m_fixture->setBattery(64, false);
        QList<Profile> profiles = Profile::defaultProfiles();
        profiles[0].overrides.guardianHours = 3;
        state().setProfiles(profiles);
        m_fixture->startProfileSession(profiles[0]);
        profiles[0].overrides.heartbeatPipEnabled = false;
        state().setProfiles(profiles);
        m_navigation->setSelectedProfileID(profiles[0].id);
        state().setTrustedNetworkActivationEnabled(true);
        state().addTrustedSSID(QStringLiteral("Home"));
        state().addTrustedSSID(QStringLiteral("Office"));
        state().handleWiFiStateChanged(WiFiNetworkState{true, QStringLiteral("Home"), WiFiAuthorizationStatus::authorized});
        state().setProcessTriggerEnabled(true);
        state().setWatchedApps({WatchedApp{QUuid::createUuid(), QStringLiteral("org.example.editor"), QStringLiteral("Editor"), Date()}});
        state().setAgentTriggerEnabled(true);
        state().setCustomAgentNames({QStringLiteral("mytool")});
    }

    // Checks the window as drawn now and keeps its picture.
    void check(QmlHarness& view, const QString& scene)
    {
        view.settle();
        const QStringList faults = textContrastFaults(view.window());
        QVERIFY(QFileInfo::exists(view.screenshot(QStringLiteral("look-%1-%2").arg(m_look, scene))));
        QVERIFY2(faults.isEmpty(), qPrintable(scene + QStringLiteral(":\n") + faults.join(u'\n')));
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<AppStateFixture>();
        m_fixture->build();
        m_navigation = std::make_unique<SettingsNavigation>();
        m_launchAtLogin = std::make_unique<LaunchAtLoginToggle>(LaunchAtLoginToggle::LoginItem{}, nullptr);
    }

    void cleanup()
    {
        m_launchAtLogin.reset();
        m_navigation.reset();
        m_fixture.reset();
        m_palette.reset();
        Localization::updateBundle(AppLanguage::en);
    }

    void settingsWindow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        for (bool dark : {false, true}) {
            for (const char* language : {"en", "cs"})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(dark ? "dark" : "light", language)))
                    << dark << QString::fromLatin1(language);
        }
    }

    // The four pages, the Manage menu and an open picker, and each sheet and question.
    void settingsWindow()
    {
        prepare();
        const QList<Scene> scenes{
            {QStringLiteral("general"), SettingsTab::general, {}},
            {QStringLiteral("profiles"), SettingsTab::profiles, {}},
            {QStringLiteral("activation"), SettingsTab::activation, {}},
            {QStringLiteral("protection"), SettingsTab::protection, {}},
            {QStringLiteral("profiles-manage"), SettingsTab::profiles, [](QmlHarness& view) { clickNamed(view, "settings.profiles.manage"); }},
            {QStringLiteral("profiles-picker"), SettingsTab::profiles, openFirstPicker},
            {QStringLiteral("profiles-compare"), SettingsTab::profiles, [](QmlHarness& view) { clickNamed(view, "settings.profiles.dock.compare"); }},
            {QStringLiteral("profiles-new"), SettingsTab::profiles, [](QmlHarness& view) { trigger(view, "settings.profiles.manage.new"); }},
            {QStringLiteral("profiles-rename"), SettingsTab::profiles, [](QmlHarness& view) { trigger(view, "settings.profiles.manage.rename"); }},
            {QStringLiteral("profiles-delete"), SettingsTab::profiles, [](QmlHarness& view) { trigger(view, "settings.profiles.manage.delete"); }},
            {QStringLiteral("activation-network"), SettingsTab::activation, [](QmlHarness& view) { clickNamed(view, "settings.wifi.addManual"); }},
            {QStringLiteral("activation-remove"), SettingsTab::activation, [](QmlHarness& view) { clickNamed(view, "settings.wifi.list.row.1.button"); }},
        };
        for (const Scene& scene : scenes) {
            m_navigation->setTab(scene.tab);
            QmlHarness view;
            view.load(kSettingsView,
                      {{QStringLiteral("appState"), QVariant::fromValue<QObject*>(&state())},
                       {QStringLiteral("navigation"), QVariant::fromValue(m_navigation.get())},
                       {QStringLiteral("launchAtLogin"), QVariant::fromValue(m_launchAtLogin.get())},
                       {QStringLiteral("version"), QStringLiteral("1.11.2")}},
                      {960, 1400});
            QVERIFY2(view.warnings().isEmpty(), qPrintable(view.warnings().join(u'\n')));
            if (scene.open)
                scene.open(view);
            check(view, QStringLiteral("settings-") + scene.name);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void tour_data() { settingsWindow_data(); }

    // The greeting of a first launch and of an update, and every step of the update's tour.
    void tour()
    {
        prepare();
        for (const bool update : {false, true}) {
            WelcomeTourModel model(update ? WelcomeTour::Occasion::update(QStringLiteral("1.8")) : WelcomeTour::Occasion::firstLaunch(),
                                   QStringLiteral("1.11.2"), true);
            TourSleepControl sleepControl(&state(), TourSleepControl::Access{[] { return false; }, [] {}, [] { return false; }});
            QmlHarness view;
            view.load(kTourView,
                      {{QStringLiteral("appState"), QVariant::fromValue<QObject*>(&state())},
                       {QStringLiteral("tour"), QVariant::fromValue<QObject*>(&model)},
                       {QStringLiteral("launchAtLogin"), QVariant::fromValue(m_launchAtLogin.get())},
                       {QStringLiteral("sleepControl"), QVariant::fromValue(&sleepControl)}},
                      {720, 1000});
            QVERIFY2(view.warnings().isEmpty(), qPrintable(view.warnings().join(u'\n')));
            check(view, update ? QStringLiteral("tour-welcome-update") : QStringLiteral("tour-welcome-first"));
            if (!update || QTest::currentTestFailed())
                continue;
            for (const char* step : {"whatsNew", "basics", "closedLid", "activation", "battery", "done"}) {
                model.setCurrentName(QLatin1String(step));
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                check(view, QStringLiteral("tour-") + QLatin1String(step));
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    void customDuration_data() { settingsWindow_data(); }

    // The custom-duration panel in both of its modes.
    void customDuration()
    {
        prepare();
        QmlHarness harness;
        ManualClock clock(Date::fromQDateTime(QDateTime(QDate(2024, 6, 10), QTime(12, 0), QTimeZone("Europe/Prague"))));
        CustomDurationPanel panel([&harness] { return &harness.engine(); }, clock, [](const Duration&) {}, QTimeZone("Europe/Prague"));
        NotificationCenter::shared().post(QString::fromLatin1(CustomDurationPanel::showRequest));
        QQuickWindow* window = panel.customDurationWindow();
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        for (const char* mode : {"customDuration.mode.until", "customDuration.mode.duration"}) {
            QQuickItem* button = QmlHarness::find(window, QLatin1String(mode));
            QVERIFY2(button, mode);
            QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
            QCoreApplication::processEvents();
            const QStringList faults = textContrastFaults(window);
            const QString scene = QStringLiteral("custom-") + QLatin1String(mode).mid(20);
            window->grabWindow().save(QDir(QmlHarness::artifactsFolder()).filePath(QStringLiteral("look-%1-%2.png").arg(m_look, scene)));
            QVERIFY2(faults.isEmpty(), qPrintable(scene + QStringLiteral(":\n") + faults.join(u'\n')));
        }
    }

    // A dark desktop preference turns the views dark even where the application's palette is the
    // light default, and a light preference light again: windows, their controls and the views'
    // own inks all follow at once.
    void desktopPreferenceDecides()
    {
        ScopedApplicationPalette light(ViewPalette::lightPalette());
        ViewPalette& palette = ViewPalette::shared();
        QmlHarness view;
        view.load(kSettingsView,
                  {{QStringLiteral("appState"), QVariant::fromValue<QObject*>(&state())},
                   {QStringLiteral("navigation"), QVariant::fromValue(m_navigation.get())},
                   {QStringLiteral("launchAtLogin"), QVariant::fromValue(m_launchAtLogin.get())},
                   {QStringLiteral("version"), QStringLiteral("1.11.2")}});
        const auto windowColour = [&view] {
            return view.window()->property("palette").value<QObject*>()->property("window").value<QColor>();
        };
        QVERIFY(!TourStyle::isDark());
        palette.setDesktopPreference(ViewPalette::Preference::dark);
        QVERIFY(TourStyle::isDark());
        QCOMPARE(windowColour(), ViewPalette::darkPalette().color(QPalette::Window));
        QCOMPARE(view.root()->property("color").value<QColor>(), ViewPalette::darkPalette().color(QPalette::Window));
        const QStringList faults = textContrastFaults(view.window());
        view.screenshot(QStringLiteral("look-portal-dark-general"));
        palette.setDesktopPreference(ViewPalette::Preference::none);
        QVERIFY(!TourStyle::isDark());
        QCOMPARE(windowColour(), ViewPalette::lightPalette().color(QPalette::Window));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

QUELVAR_TEST(ViewContrastTest);
#include "ViewContrastTest.moc"
