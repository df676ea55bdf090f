/*
 * Loads the settings view into a QML harness and checks it from outside: by object name, position,
 * clicks, navigation state and posted notifications. QtTest runs init before and cleanup after
 * each test function and each of its data rows, so no test sees another's state, navigation or
 * toggle. A test calls loadView, which hands those three objects to the QML as plain pointers,
 * then acts by clicking or by changing the navigation or state directly. After a direct change it
 * lets the view settle before reading items. The harness is a local of the test, so the view is
 * gone before cleanup frees the objects it points to.
 */
#include "core/AppState.h"
#include "core/Localization.h"
#include "foundation/LocalizedText.h"
#include "foundation/NotificationCenter.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "views/LaunchAtLoginToggle.h"
#include "views/SettingsNavigation.h"
#include "views/SettingsSidebarModel.h"
#include "views/UiStyle.h"

#include <QTest>

using namespace quelvar;
using quelvar::test::AppStateFixture;
using quelvar::test::QmlHarness;

namespace {

const QUrl kView(QStringLiteral("qrc:/qt/qml/Quelvar/SettingsView.qml"));

// A sidebar row by its short name: "link.general", "profile.default", "profile.<n>" for the n-th
// profile, "addProfile" …
QString rowName(const QString& row)
{
    return QStringLiteral("settings.sidebar.") + row;
}

// Counts the posts of one notification name while it lives.
class PostCounter {
public:
    // The observer captures this, so a counter has to stay where it was constructed for as long as
    // it observes.
    explicit PostCounter(const char* name)
        : m_observation(NotificationCenter::shared(),
                        NotificationCenter::shared().addObserver(QString::fromLatin1(name), [this](const Notification&) { ++count; }))
    {
    }
    // Declared before m_observation: it is zero before the observer exists, and it is destroyed
    // after the observation, so a post never counts into a dead member.
    int count = 0;

private:
    NotificationObservation m_observation;
};

} // namespace

// The settings window's content: the sidebar beside the page the navigation shows, over the state
// object.
class SettingsViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStateFixture> m_fixture;
    std::unique_ptr<SettingsNavigation> m_navigation;
    std::unique_ptr<LaunchAtLoginToggle> m_launchAtLogin;

    std::unique_ptr<QmlHarness> loadView(bool modern = true)
    {
        // Set before the load so that the content is built in the wanted look. The default is
        // shared by the whole process, which is why cleanup puts it back.
        UiStyle::setDefaultModern(modern);
        auto view = std::make_unique<QmlHarness>();
        // The window is 700 high, and the sidebar test relies on that when it expects the last
        // button to end below 600. A smaller height here would break it.
        view->load(kView,
                   {{QStringLiteral("appState"), QVariant::fromValue<QObject*>(&m_fixture->state())},
                    {QStringLiteral("navigation"), QVariant::fromValue(m_navigation.get())},
                    {QStringLiteral("launchAtLogin"), QVariant::fromValue(m_launchAtLogin.get())},
                    {QStringLiteral("version"), QStringLiteral("1.11.2")}},
                   {960, 700});
        return view;
    }

    // Ids as text in list order, so index n belongs to the row "profile.<n>". Tests that take
    // at(1) need the fixture to supply at least two profiles.
    QStringList profileIds() const
    {
        QStringList ids;
        for (const Profile& profile : m_fixture->state().profiles())
            ids.append(SettingsNavigation::idText(profile.id));
        return ids;
    }

private Q_SLOTS:
    void init()
    {
        // The language bundle is process-wide, so it is set to English before the state and the
        // view are built on it.
        Localization::updateBundle(AppLanguage::en);
        m_fixture = std::make_unique<AppStateFixture>();
        m_fixture->build();
        m_navigation = std::make_unique<SettingsNavigation>();
        m_launchAtLogin = std::make_unique<LaunchAtLoginToggle>(LaunchAtLoginToggle::LoginItem{}, nullptr);
    }

    void cleanup()
    {
        // QtTest calls cleanup even when a check failed and the test returned early, so resets
        // placed here are not skipped. The objects go in the reverse order of their creation.
        m_launchAtLogin.reset();
        m_navigation.reset();
        m_fixture.reset();
        UiStyle::setDefaultModern(true);
        Localization::updateBundle(AppLanguage::en);
    }

    // Top to bottom: General, the profiles heading, Default, each profile in list order, add
    // profile, the divider, Activation, Protection; the tour and bug-report buttons at the bottom.
    void sidebarListsItsEntriesInOrder_data()
    {
        QTest::addColumn<bool>("withProfiles");
        QTest::newRow("no profiles") << false;
        QTest::newRow("built-in profiles") << true;
    }

    void sidebarListsItsEntriesInOrder()
    {
        QFETCH(bool, withProfiles);
        // The profiles are emptied before the view loads, so this row tests a sidebar built
        // without any, not one that lost them.
        if (!withProfiles)
            m_fixture->state().setProfiles({});
        auto view = loadView();
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
        QStringList order{QStringLiteral("link.general"), QStringLiteral("profilesHeading"), QStringLiteral("profile.default")};
        const QList<Profile> profiles = m_fixture->state().profiles();
        // Guards the data row itself: if the fixture came without profiles, the "built-in
        // profiles" row would repeat the empty case and still pass.
        QCOMPARE(profiles.isEmpty(), !withProfiles);
        for (qsizetype i = 0; i < profiles.size(); ++i)
            order.append(QStringLiteral("profile.%1").arg(i));
        order += {QStringLiteral("addProfile"), QStringLiteral("divider"), QStringLiteral("link.activation"),
                  QStringLiteral("link.protection"), QStringLiteral("tour"), QStringLiteral("reportBug")};
        // Starts below zero so that a first row at the very top, at 0, still counts as lower than
        // the previous one.
        qreal previous = -1;
        for (const QString& row : order) {
            QQuickItem* item = view->find(rowName(row));
            QVERIFY2(item && QmlHarness::isShown(item), qPrintable(row));
            const qreal top = QmlHarness::sceneRect(item).top();
            // Strictly greater, so two entries side by side fail as well: the tour button must
            // stand above the bug-report button.
            QVERIFY2(top > previous, qPrintable(row));
            previous = top;
        }
        // One past the last index must not exist. With two profiles that is profile.2; with none
        // it is profile.0.
        QVERIFY(!view->find(QStringLiteral("settings.sidebar.profile.%1").arg(profiles.size())));
        for (qsizetype i = 0; i < profiles.size(); ++i)
            QCOMPARE(QmlHarness::text(view->find(QStringLiteral("settings.sidebar.profile.%1.title").arg(i))), profiles[i].displayName());
        // The bottom buttons sit at the bottom of the window.
        QVERIFY(QmlHarness::sceneRect(view->find(rowName(QStringLiteral("reportBug")))).bottom() > 600);
    }

    // The highlighted row is what the window shows; closedLid and battery show Profiles and
    // Protection; an id no profile has highlights nothing, not even Default.
    void highlightsTheShownRow_data()
    {
        QTest::addColumn<QString>("tab");
        // Holds a token, not an id: QtTest calls the data function before init, when there is no
        // fixture to take ids from. The test turns "second" and "unknown" into ids, and an empty
        // token leaves the new navigation's selection alone.
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("highlighted");
        QTest::newRow("general") << "general" << "second" << "link.general";
        QTest::newRow("profiles, default") << "profiles" << "" << "profile.default";
        QTest::newRow("profiles, second") << "profiles" << "second" << "profile.1";
        QTest::newRow("profiles, unknown id") << "profiles" << "unknown" << "";
        QTest::newRow("closed lid") << "closedLid" << "" << "profile.default";
        QTest::newRow("activation") << "activation" << "" << "link.activation";
        QTest::newRow("protection") << "protection" << "" << "link.protection";
        QTest::newRow("battery") << "battery" << "second" << "link.protection";
    }

    void highlightsTheShownRow()
    {
        QFETCH(QString, tab);
        QFETCH(QString, profile);
        QFETCH(QString, highlighted);
        auto view = loadView();
        // Tab and selection change after the load, so the highlight has to follow the navigation
        // and not just start out right.
        m_navigation->setTabName(tab);
        if (profile == QLatin1String("second"))
            m_navigation->setSelectedProfileName(profileIds().at(1));
        else if (profile == QLatin1String("unknown"))
            m_navigation->setSelectedProfileName(SettingsNavigation::idText(QUuid::createUuid()));
        view->settle();
        // Every row that could be highlighted is looked at, not just the expected one, so a second
        // highlighted row fails the comparison too.
        QStringList rows{QStringLiteral("link.general"), QStringLiteral("profile.default"), QStringLiteral("link.activation"),
                         QStringLiteral("link.protection")};
        for (qsizetype i = 0; i < m_fixture->state().profiles().size(); ++i)
            rows.append(QStringLiteral("profile.%1").arg(i));
        QStringList selected;
        for (const QString& row : rows) {
            if (view->find(rowName(row))->property("isSelected").toBool())
                selected.append(row);
        }
        // An empty expectation means an empty list: for the unknown id, selected must have no
        // entry. It must not be compared with a list holding one empty string.
        QCOMPARE(selected, highlighted.isEmpty() ? QStringList() : QStringList{highlighted});
    }

    // A profile row selects the profile and shows Profiles; General leaves the selection alone;
    // Default clears it and stays on Profiles.
    void rowsNavigate()
    {
        auto view = loadView();
        // The clicks below build on each other: this selection is what General must keep and what
        // Default must then clear, so their order matters.
        const QString second = profileIds().at(1);
        view->click(view->find(QStringLiteral("settings.sidebar.profile.1")));
        QCOMPARE(m_navigation->tabName(), QStringLiteral("profiles"));
        QCOMPARE(m_navigation->selectedProfileName(), second);
        view->click(view->find(QStringLiteral("settings.sidebar.link.general")));
        QCOMPARE(m_navigation->tabName(), QStringLiteral("general"));
        QCOMPARE(m_navigation->selectedProfileName(), second);
        view->click(view->find(QStringLiteral("settings.sidebar.profile.default")));
        QCOMPARE(m_navigation->tabName(), QStringLiteral("profiles"));
        QCOMPARE(m_navigation->selectedProfileID(), std::nullopt);
        view->click(view->find(QStringLiteral("settings.sidebar.link.protection")));
        QCOMPARE(m_navigation->tabName(), QStringLiteral("protection"));
        QVERIFY(QmlHarness::isShown(view->find(QStringLiteral("settings.page.protection"))));
    }

    // Add profile shows Profiles at once, selection untouched, and asks the page for its sheet one
    // turn of the event loop later, once the page is there to hear it. The footer buttons ask for
    // the tour and the bug report.
    void footerActions()
    {
        auto view = loadView();
        PostCounter newProfile(SettingsSidebarModel::newProfileNotification);
        PostCounter tour(SettingsSidebarModel::showWelcomeTourNotification);
        PostCounter bug(SettingsSidebarModel::reportBugNotification);
        // Filled at the moment of the post, so it shows that the tab had already changed when the
        // request went out. Reading the tab after the click could not tell the two orders apart.
        QString tabWhenAsked;
        const NotificationObservation asked(NotificationCenter::shared(), NotificationCenter::shared().addObserver(
            QString::fromLatin1(SettingsSidebarModel::newProfileNotification), [&](const Notification&) { tabWhenAsked = m_navigation->tabName(); }));
        view->click(view->find(QStringLiteral("settings.sidebar.addProfile")));
        QCOMPARE(m_navigation->tabName(), QStringLiteral("profiles"));
        QCOMPARE(m_navigation->selectedProfileID(), std::nullopt);
        QCOMPARE(newProfile.count, 1);
        QCOMPARE(tabWhenAsked, QStringLiteral("profiles"));
        // The click above let the loop turn; the model alone shows the wait.
        SettingsSidebarModel model;
        // This model has no view but shares the navigation, and the counter hears its posts as
        // well, so the count goes on from 1.
        model.setNavigation(m_navigation.get());
        model.addProfile();
        // Still 1 straight after the call: the post is only queued. It becomes 2 once
        // processEvents has run the loop.
        QCOMPARE(newProfile.count, 1);
        QCoreApplication::processEvents();
        QCOMPARE(newProfile.count, 2);

        view->click(view->find(QStringLiteral("settings.sidebar.tour")));
        view->click(view->find(QStringLiteral("settings.sidebar.reportBug")));
        QCOMPARE(tour.count, 1);
        QCOMPARE(bug.count, 1);
        // Neither footer button may ask for a new profile as a side effect.
        QCOMPARE(newProfile.count, 2);
    }

    // A language switch builds the content anew in the new language; the page and the selected
    // profile survive, and built-in profiles are named in the new language.
    void languageSwitchRebuildsTheContent()
    {
        auto view = loadView();
        const QString first = profileIds().at(0);
        // The profile is selected first and the tab set after it, so General is the page shown
        // even if selecting moves the tab, as a click on a profile row does.
        m_navigation->selectProfile(first);
        m_navigation->setTab(SettingsTab::general);
        view->settle();
        // A QPointer turns null when its object is destroyed. That proves below that the page was
        // built anew; a page whose texts were merely updated would leave it set.
        QPointer<QQuickItem> page = view->find(QStringLiteral("settings.general"));
        QVERIFY(page);

        m_fixture->state().setLanguage(AppLanguage::cs);
        view->settle();
        QVERIFY(page.isNull());
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("settings.general.title"))), QStringLiteral("Obecné"));
        QCOMPARE(m_navigation->tab(), SettingsTab::general);
        QCOMPARE(m_navigation->selectedProfileName(), first);
        const Profile builtIn = m_fixture->state().profiles().at(0);
        // Checked before the key is dereferenced in the next lines; a profile without a key would
        // have no translated name to compare.
        QVERIFY(builtIn.localizationKey);
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("settings.sidebar.profile.0.title"))), L(*builtIn.localizationKey));
        // The translation must differ from the stored name, otherwise the title check above would
        // also pass for a sidebar that shows the untranslated name.
        QVERIFY(L(*builtIn.localizationKey) != builtIn.name);
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
    }

    // Pictures of the window's content for review: each page, both languages, both looks.
    void screenshots_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<bool>("modern");
        // Two languages times two looks make four rows, and with four pages each that is sixteen
        // pictures.
        for (AppLanguage language : {AppLanguage::en, AppLanguage::cs})
            for (bool modern : {true, false})
                QTest::addRow("%s-%s", qPrintable(rawValue(language)), modern ? "modern" : "classic") << language << modern;
    }

    void screenshots()
    {
        QFETCH(AppLanguage, language);
        QFETCH(bool, modern);
        // Set before the view is loaded, so the content is built in this language from the start
        // and needs no rebuild.
        m_fixture->state().setLanguage(language);
        auto view = loadView(modern);
        const QString look = modern ? QStringLiteral("modern") : QStringLiteral("classic");
        for (const char* tab : {"general", "profiles", "activation", "protection"}) {
            m_navigation->setTabName(QString::fromLatin1(tab));
            view->settle();
            // Page, language and look all go into the name, so no picture of one run takes the
            // name of another.
            view->screenshot(QStringLiteral("settings-%1-%2-%3").arg(QString::fromLatin1(tab), rawValue(language), look));
        }
        // Checked after the loop, so it covers warnings from all four pages, including those
        // raised while switching between them.
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
    }
};

// The class has Q_OBJECT but is declared in a .cpp file, so its moc output must be included here,
// after the class definition, or its meta-object code would be missing at link time.
QUELVAR_TEST(SettingsViewTest);
#include "SettingsViewTest.moc"
