#pragma once

#include "core/AppState.h"
#include "core/WelcomeTourModel.h"
#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "support/AppStateFixture.h"
#include "support/qml/QmlHarness.h"
#include "views/LaunchAtLoginToggle.h"
#include "views/SettingsNavigation.h"
#include "views/TourSleepControl.h"
#include "windows/CustomDurationPanel.h"

#include <QQuickWindow>
#include <QTest>
#include <QTimeZone>

#include <functional>
#include <memory>

namespace quelvar::test {

// A machine with something on every page: a battery, a running profile with edits pending (and
// selected), a trusted network in reach, watched applications and agent names, the emergency not
// consented.
inline void furnishEveryPage(AppStateFixture& fixture, SettingsNavigation& navigation)
{
    AppState& state = fixture.state();
    fixture.setBattery(64, false);
    QList<Profile> edited = Profile::defaultProfiles();
    edited[0].overrides.guardianHours = 3;
    edited[0].overrides.assertionType = AssertionType::noDisplaySleep;
    state.setProfiles(edited);
    fixture.startProfileSession(edited[0]);
    edited[0].overrides.heartbeatPipEnabled = false;
    state.setProfiles(edited);
    navigation.setSelectedProfileID(edited[0].id);

    state.setTrustedNetworkActivationEnabled(true);
    state.addTrustedSSID(QStringLiteral("Home"));
    state.addTrustedSSID(QStringLiteral("Office"));
    state.handleWiFiStateChanged(WiFiNetworkState{true, QStringLiteral("Home"), WiFiAuthorizationStatus::authorized});
    state.setProcessTriggerEnabled(true);
    state.setWatchedApps({WatchedApp{QUuid::createUuid(), QStringLiteral("org.example.editor"), QStringLiteral("Editor"), Date()}});
    state.setAgentTriggerEnabled(true);
    state.setCustomAgentNames({QStringLiteral("mytool")});
    state.setWorkTriggerEnabled(true);
}

// The keys of the texts on screen in `window` (every shown item's "text", read while texts render
// as "key(arguments)"), so a test can say which words a person is shown, popups included.
inline QStringList shownTextKeys(QQuickWindow* window)
{
    QStringList keys;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!QmlHarness::isShown(item))
            return;
        const QString text = item->property("text").toString();
        if (!text.isEmpty())
            keys.append(text.section(u'(', 0, 0));
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(window->contentItem());
    return keys;
}

// The settings window's content over `state`, showing `tab`.
inline std::unique_ptr<QmlHarness> loadSettingsView(AppState& state, SettingsNavigation& navigation, LaunchAtLoginToggle& launchAtLogin,
                                                    SettingsTab tab, QSize size = {960, 700})
{
    navigation.setTab(tab);
    auto view = std::make_unique<QmlHarness>();
    view->load(QUrl(QStringLiteral("qrc:/qt/qml/Quelvar/SettingsView.qml")),
               {{QStringLiteral("appState"), QVariant::fromValue<QObject*>(&state)},
                {QStringLiteral("navigation"), QVariant::fromValue(&navigation)},
                {QStringLiteral("launchAtLogin"), QVariant::fromValue(&launchAtLogin)},
                {QStringLiteral("version"), QStringLiteral("1.11.2")}},
               size);
    view->settle();
    return view;
}

// Shows `tab` in the settings view, then, where the page shows one group of settings at a time (a
// profile's page), each group in turn; `look` is called on each view shown with the group ("" on
// the other pages).
inline void showEachGroup(QmlHarness& settings, SettingsNavigation& navigation, SettingsTab tab, const std::function<void(const QString&)>& look)
{
    navigation.setTab(tab);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settings.settle();
    QQuickItem* const profilesPage = tab == SettingsTab::profiles ? settings.find(QStringLiteral("settings.page.profiles")) : nullptr;
    if (!profilesPage) {
        look(QString());
        return;
    }
    for (const char* group : {"session", "battery", "sound", "reminders"}) {
        profilesPage->setProperty("section", QString::fromLatin1(group));
        settings.settle();
        look(QString::fromLatin1(group));
    }
}

// The program's windows as whole views over one state object, for the tests that look at every
// window: the settings window's content on a page, the tour on a step, and the custom-duration
// panel as its controller opens it.
class WholeViews {
public:
    WholeViews()
        : m_navigation(std::make_unique<SettingsNavigation>())
        , m_launchAtLogin(std::make_unique<LaunchAtLoginToggle>(LaunchAtLoginToggle::LoginItem{}, nullptr))
    {
        m_fixture.build();
    }

    AppStateFixture& fixture() { return m_fixture; }
    AppState& state() { return m_fixture.state(); }
    SettingsNavigation& navigation() { return *m_navigation; }

    void furnish() { furnishEveryPage(m_fixture, *m_navigation); }

    // The settings window's content showing `tab`.
    std::unique_ptr<QmlHarness> settings(SettingsTab tab, QSize size = {960, 700})
    {
        return loadSettingsView(state(), *m_navigation, *m_launchAtLogin, tab, size);
    }

    // The tour of an update from 1.8 on a laptop (every step), or of a first launch, on its
    // welcome screen; `step` moves it.
    std::unique_ptr<QmlHarness> tour(bool update, QSize size = {720, 560})
    {
        m_tour = std::make_unique<WelcomeTourModel>(update ? WelcomeTour::Occasion::update(QStringLiteral("1.8"))
                                                           : WelcomeTour::Occasion::firstLaunch(),
                                                    QStringLiteral("1.11.2"), true);
        m_sleepControl = std::make_unique<TourSleepControl>(
            &state(), TourSleepControl::Access{[] { return false; }, [] {}, [] { return false; }});
        auto view = std::make_unique<QmlHarness>();
        view->load(QUrl(QStringLiteral("qrc:/qt/qml/Quelvar/WelcomeTourView.qml")),
                   {{QStringLiteral("appState"), QVariant::fromValue<QObject*>(&state())},
                    {QStringLiteral("tour"), QVariant::fromValue<QObject*>(m_tour.get())},
                    {QStringLiteral("launchAtLogin"), QVariant::fromValue(m_launchAtLogin.get())},
                    {QStringLiteral("sleepControl"), QVariant::fromValue(m_sleepControl.get())}},
                   size);
        return view;
    }

    // The tour made by the last `tour`.
    const WelcomeTourModel& tourModel() const { return *m_tour; }

    // Shows the tour's `step` ("" for the welcome screen).
    void step(QmlHarness& view, const QString& step)
    {
        m_tour->setCurrentName(step);
        // What the view let go of goes before anything is looked at.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view.settle();
    }

private:
    AppStateFixture m_fixture;
    std::unique_ptr<SettingsNavigation> m_navigation;
    std::unique_ptr<LaunchAtLoginToggle> m_launchAtLogin;
    std::unique_ptr<WelcomeTourModel> m_tour;
    std::unique_ptr<TourSleepControl> m_sleepControl;
};

// The custom-duration panel as the menu opens it, at noon in Prague, starting nothing.
class CustomDurationWindow {
public:
    CustomDurationWindow()
        : m_clock(Date::fromQDateTime(QDateTime(QDate(2024, 6, 10), QTime(12, 0), QTimeZone("Europe/Prague"))))
        , m_panel([this] { return &m_harness.engine(); }, m_clock, [](const Duration&) {}, QTimeZone("Europe/Prague"))
    {
        NotificationCenter::shared().post(QString::fromLatin1(CustomDurationPanel::showRequest));
    }

    // The open panel, drawn; null when it did not open.
    QQuickWindow* window()
    {
        QQuickWindow* window = m_panel.customDurationWindow();
        return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }

private:
    QmlHarness m_harness;
    ManualClock m_clock;
    CustomDurationPanel m_panel;
};

} // namespace quelvar::test
