#include "AccentCheck.h"
#include "core/AppState.h"
#include "core/Localization.h"
#include "core/WelcomeTourModel.h"
#include "foundation/LocalizedText.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "views/LaunchAtLoginToggle.h"
#include "views/MenuBarPreview.h"
#include "views/TourSleepControl.h"
#include "views/TourStepsModel.h"
#include "views/TourStyle.h"
#include "views/UiStyle.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace quelvar;
using quelvar::test::AppStateFixture;
using quelvar::test::PseudoLocalization;
using quelvar::test::QmlHarness;
using WelcomeTour::Occasion;

namespace {

const QUrl kView(QStringLiteral("qrc:/qt/qml/Quelvar/WelcomeTourView.qml"));

// The tours the tests walk through: a first launch on a desktop (basics, activation, done) and an
// update from 1.8 on a laptop (all six steps, the release notes of 1.9 to 1.11); and a tour taken
// again on request.
struct TourKind {
    Occasion occasion;
    QString version;
    bool hasBattery;
};
const TourKind kFirstLaunch{Occasion::firstLaunch(), QStringLiteral("1.11.2"), false};
const TourKind kUpdate{Occasion::update(QStringLiteral("1.8")), QStringLiteral("1.11.2"), true};
const TourKind kRequested{Occasion::requested(), QStringLiteral("1.11.2"), true};

} // namespace

// The tour's content over the state object: the welcome screen, the frame of steps with its
// sidebar, counter and footer, the keys, the release notes and the last step.
class WelcomeTourViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStateFixture> m_fixture;
    std::unique_ptr<WelcomeTourModel> m_tour;
    std::unique_ptr<LaunchAtLoginToggle> m_launchAtLogin;
    std::unique_ptr<TourSleepControl> m_sleepControl;
    int m_closes = 0;
    int m_settingsRequests = 0;

    std::unique_ptr<QmlHarness> load(const TourKind& kind, bool modern = true)
    {
        m_tour = std::make_unique<WelcomeTourModel>(kind.occasion, kind.version, kind.hasBattery);
        m_tour->setCloseAction([this] { ++m_closes; });
        m_tour->setOpenSettingsAction([this] { ++m_settingsRequests; });
        m_launchAtLogin = std::make_unique<LaunchAtLoginToggle>(LaunchAtLoginToggle::LoginItem{}, nullptr);
        m_sleepControl = std::make_unique<TourSleepControl>(
            &m_fixture->state(), TourSleepControl::Access{[] { return false; }, [] {}});
        UiStyle::setDefaultModern(modern);
        auto view = std::make_unique<QmlHarness>();
        view->load(kView,
                   {{QStringLiteral("appState"), QVariant::fromValue<QObject*>(&m_fixture->state())},
                    {QStringLiteral("tour"), QVariant::fromValue<QObject*>(m_tour.get())},
                    {QStringLiteral("launchAtLogin"), QVariant::fromValue(m_launchAtLogin.get())},
                    {QStringLiteral("sleepControl"), QVariant::fromValue(m_sleepControl.get())}},
                   {720, 560});
        return view;
    }

    void go(QmlHarness& view, const QString& step)
    {
        m_tour->setCurrentName(step);
        // The event loop deletes what the view let go of (the welcome screen and its keys) before
        // the user can press anything; settling alone leaves it for later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view.settle();
    }

    void press(QmlHarness& view, int key)
    {
        view.window()->requestActivate();
        QTest::keyClick(view.window(), Qt::Key(key));
        view.settle();
    }

    static bool shown(const QmlHarness& view, const QString& name) { return QmlHarness::isShown(view.find(name)); }

private Q_SLOTS:
    void init()
    {
        Localization::updateBundle(AppLanguage::en);
        m_fixture = std::make_unique<AppStateFixture>();
        m_fixture->build();
        m_closes = 0;
        m_settingsRequests = 0;
    }

    void cleanup()
    {
        m_sleepControl.reset();
        m_launchAtLogin.reset();
        m_tour.reset();
        m_fixture.reset();
        UiStyle::setDefaultModern(true);
        Localization::updateBundle(AppLanguage::en);
    }

    // The badge welcomes a new user and names an update as one; a tour taken again on request
    // updated nothing, so it only names the version.
    void welcomeBadgeTellsTheOccasion_data()
    {
        QTest::addColumn<int>("occasion");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("badge");
        QTest::newRow("first launch") << 0 << int(AppLanguage::en) << "Welcome to Quelvar 1.11.2";
        QTest::newRow("update") << 1 << int(AppLanguage::en) << "Updated to 1.11.2";
        QTest::newRow("on request") << 2 << int(AppLanguage::en) << "Version 1.11.2";
        QTest::newRow("first launch, Czech") << 0 << int(AppLanguage::cs) << "Vítejte v Quelvaru 1.11.2";
        QTest::newRow("on request, Czech") << 2 << int(AppLanguage::cs) << "Verze 1.11.2";
    }

    void welcomeBadgeTellsTheOccasion()
    {
        QFETCH(int, occasion);
        QFETCH(int, language);
        QFETCH(QString, badge);
        const TourKind* const kinds[] = {&kFirstLaunch, &kUpdate, &kRequested};
        Localization::updateBundle(AppLanguage(language));
        auto view = load(*kinds[occasion]);
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("tour.welcome.badge"))), badge);
    }

    // The greeting names the occasion and the version, counts this tour's steps, and answers
    // Return by starting at the first step and Escape by closing; Back from the first step brings
    // it back.
    void welcomeScreen_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<int>("key");
        QTest::newRow("first launch, Return") << false << int(Qt::Key_Return);
        QTest::newRow("first launch, Escape") << false << int(Qt::Key_Escape);
        QTest::newRow("update, Return") << true << int(Qt::Key_Return);
        QTest::newRow("update, Escape") << true << int(Qt::Key_Escape);
    }

    void welcomeScreen()
    {
        QFETCH(bool, update);
        QFETCH(int, key);
        PseudoLocalization pseudo;
        auto view = load(update ? kUpdate : kFirstLaunch);
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("tour.welcome.badge"))),
                 update ? QStringLiteral("tour.welcome.badge_update(1.11.2)") : QStringLiteral("tour.welcome.badge_first(1.11.2)"));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("tour.welcome.steps"))),
                 QStringLiteral("tour.welcome.steps(%1)").arg(update ? 6 : 3));
        QVERIFY(!shown(*view, QStringLiteral("tour.footer")));

        press(*view, key);
        if (key == Qt::Key_Escape) {
            QCOMPARE(m_closes, 1);
            QCOMPARE(m_tour->currentName(), QString());
            return;
        }
        QCOMPARE(m_closes, 0);
        const QString first = update ? QStringLiteral("whatsNew") : QStringLiteral("basics");
        QCOMPARE(m_tour->currentName(), first);
        QVERIFY(shown(*view, QStringLiteral("tour.footer")));
        QVERIFY(!view->find(QStringLiteral("tour.welcome.badge")));

        view->click(view->find(QStringLiteral("tour.footer.back")));
        QCOMPARE(m_tour->currentName(), QString());
        view->click(view->find(QStringLiteral("tour.welcome.start")));
        QCOMPARE(m_tour->currentName(), first);
    }

    // Return moves on from every step and closes from the last; Escape closes from every step but
    // the last, which has no way out but its buttons.
    void footerKeys_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("closes");
        const QStringList steps{"whatsNew", "basics", "closedLid", "activation", "battery", "done"};
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const bool last = i == steps.size() - 1;
            QTest::addRow("%s, Return", qPrintable(steps[i]))
                << steps[i] << int(Qt::Key_Return) << (last ? steps[i] : steps[i + 1]) << (last ? 1 : 0);
            QTest::addRow("%s, Escape", qPrintable(steps[i])) << steps[i] << int(Qt::Key_Escape) << steps[i] << (last ? 0 : 1);
        }
    }

    void footerKeys()
    {
        QFETCH(QString, step);
        QFETCH(int, key);
        QFETCH(QString, after);
        QFETCH(int, closes);
        auto view = load(kUpdate);
        go(*view, step);
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
        press(*view, key);
        QCOMPARE(m_tour->currentName(), after);
        QCOMPARE(m_closes, closes);
    }

    // The footer's buttons: skip, back, continue on a step; back, open settings, get started on
    // the last.
    void footerButtons()
    {
        auto view = load(kFirstLaunch);
        go(*view, QStringLiteral("activation"));
        QVERIFY(shown(*view, QStringLiteral("tour.footer.skip")));
        QVERIFY(!shown(*view, QStringLiteral("tour.footer.getStarted")));
        view->click(view->find(QStringLiteral("tour.footer.continue")));
        QCOMPARE(m_tour->currentName(), QStringLiteral("done"));
        QVERIFY(!shown(*view, QStringLiteral("tour.footer.skip")));
        QVERIFY(!shown(*view, QStringLiteral("tour.footer.continue")));
        QVERIFY(!view->find(QStringLiteral("tour.page")));
        view->click(view->find(QStringLiteral("tour.footer.openSettings")));
        QCOMPARE(m_settingsRequests, 1);
        view->click(view->find(QStringLiteral("tour.footer.getStarted")));
        QCOMPARE(m_closes, 1);
        view->click(view->find(QStringLiteral("tour.footer.back")));
        QCOMPARE(m_tour->currentName(), QStringLiteral("activation"));
        go(*view, QStringLiteral("basics"));
        view->click(view->find(QStringLiteral("tour.footer.skip")));
        QCOMPARE(m_closes, 2);
    }

    // Back is drawn alike on every step, the last included: the same fill, lettering and size.
    void backLooksAlikeOnEveryStep()
    {
        auto view = load(kFirstLaunch);
        struct Look {
            QColor fill;
            QColor ink;
            QSizeF size;
        };
        const auto lookOfBack = [&] {
            const QQuickItem* back = view->find(QStringLiteral("tour.footer.back"));
            return Look{test::drawnFill(view->window(), back), test::labelOf(back)->property("color").value<QColor>(), back->size()};
        };
        go(*view, m_tour->stepNames().first());
        const Look first = lookOfBack();
        for (const QString& step : m_tour->stepNames()) {
            go(*view, step);
            const Look here = lookOfBack();
            QVERIFY2(test::sameColour(here.fill, first.fill) && here.ink == first.ink && here.size == first.size,
                     qPrintable(QStringLiteral("%1: filled %2, lettered %3, %4x%5; on the first step %6, %7, %8x%9")
                                    .arg(step, here.fill.name(), here.ink.name())
                                    .arg(here.size.width())
                                    .arg(here.size.height())
                                    .arg(first.fill.name(), first.ink.name())
                                    .arg(first.size.width())
                                    .arg(first.size.height())));
        }
    }

    // The tour's main actions (Start on the welcome screen, Continue, Get started) are filled with
    // the accent and lettered legibly on it; the lesser choices beside them are not.
    void prominentButtonsCarryTheAccent_data() { screenshots_data(); }

    void prominentButtonsCarryTheAccent()
    {
        QFETCH(QString, language);
        QFETCH(bool, modern);
        m_fixture->state().setLanguage(*fromRawValue<AppLanguage>(language));
        auto view = load(kFirstLaunch, modern);
        const auto accented = [&](const char* name) {
            QQuickItem* button = view->find(QLatin1String(name));
            return test::accentFault(view->window(), button, test::labelOf(button));
        };
        QString fault = accented("tour.welcome.start");
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(!test::sameColour(test::drawnFill(view->window(), view->find(QStringLiteral("tour.welcome.notNow"))), TourStyle::accentColor()));
        go(*view, QStringLiteral("basics"));
        fault = accented("tour.footer.continue");
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(!test::sameColour(test::drawnFill(view->window(), view->find(QStringLiteral("tour.footer.back"))), TourStyle::accentColor()));
        go(*view, QStringLiteral("done"));
        fault = accented("tour.footer.getStarted");
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // In a three-step tour the markers read 1 to 3: steps behind the one shown carry a check, the
    // one shown is accented, those ahead are dim. A sidebar entry jumps either way, and the
    // counter follows.
    void sidebarMarkersAndCounter()
    {
        PseudoLocalization pseudo;
        auto view = load(kFirstLaunch);
        go(*view, QStringLiteral("activation"));
        const auto marker = [&](const QString& step) {
            return view->find(QStringLiteral("tour.sidebar.marker.") + step);
        };
        const auto isDone = [&](const QString& step) { return marker(step)->property("isDone").toBool(); };
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("tour.page.counter"))), QStringLiteral("tour.step_counter(2|3)"));
        QVERIFY(isDone(QStringLiteral("basics")));
        QVERIFY(!isDone(QStringLiteral("activation")));
        QVERIFY(marker(QStringLiteral("activation"))->property("isSelected").toBool());
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("tour.sidebar.marker.done.number"))), QStringLiteral("3"));
        QCOMPARE(view->find(QStringLiteral("tour.sidebar.marker.activation.number"))->property("color").value<QColor>(),
                 TourStyle::accentInkColor());
        QVERIFY(view->find(QStringLiteral("tour.sidebar.marker.done.number"))->property("color").value<QColor>()
                != TourStyle::accentInkColor());

        view->click(view->find(QStringLiteral("tour.sidebar.link.done.button")));
        QCOMPARE(m_tour->currentName(), QStringLiteral("done"));
        QVERIFY(isDone(QStringLiteral("basics")) && isDone(QStringLiteral("activation")));
        view->click(view->find(QStringLiteral("tour.sidebar.link.basics.button")));
        QCOMPARE(m_tour->currentName(), QStringLiteral("basics"));
        QVERIFY(!isDone(QStringLiteral("basics")) && !isDone(QStringLiteral("activation")));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("tour.page.counter"))), QStringLiteral("tour.step_counter(1|3)"));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("tour.page.title"))), QStringLiteral("tour.step.basics"));
    }

    // Each step's heading; the release notes' names the release by its major.minor.
    void headings_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("heading");
        QTest::newRow("what's new, 1.11.2") << "1.11.2" << "whatsNew" << "tour.heading.whats_new(1.11)";
        QTest::newRow("what's new, 2") << "2" << "whatsNew" << "tour.heading.whats_new(2.0)";
        QTest::newRow("what's new, 0") << "0" << "whatsNew" << "tour.heading.whats_new(0.0)";
        QTest::newRow("basics") << "1.11" << "basics" << "tour.step.basics";
        QTest::newRow("closed lid") << "1.11" << "closedLid" << "settings.lid_closed";
        QTest::newRow("activation") << "1.11" << "activation" << "tour.heading.activation";
        QTest::newRow("battery") << "1.11" << "battery" << "settings.battery";
        QTest::newRow("done has none") << "1.11" << "done" << "";
    }

    void headings()
    {
        QFETCH(QString, version);
        QFETCH(QString, step);
        QFETCH(QString, heading);
        PseudoLocalization pseudo;
        WelcomeTourModel tour(Occasion::update(QStringLiteral("1.0")), version, true);
        TourStepsModel steps;
        steps.setTour(&tour);
        tour.setCurrentName(step);
        QCOMPARE(steps.heading(), heading);
    }

    // The notes of 1.9 to 1.11, newest first, a divider above every note but the first. The two
    // notes with a set-up step carry the badge and a link to that step's number in this tour; the
    // link moves the tour there.
    void whatsNewLinks_data()
    {
        QTest::addColumn<bool>("hasBattery");
        QTest::addColumn<QString>("agentLink");
        QTest::addColumn<QString>("iconLink");
        QTest::newRow("six steps") << true << "tour.news.set_up_in(4)" << "tour.news.set_up_in(2)";
        QTest::newRow("four steps") << false << "tour.news.set_up_in(3)" << "tour.news.set_up_in(2)";
    }

    void whatsNewLinks()
    {
        QFETCH(bool, hasBattery);
        QFETCH(QString, agentLink);
        QFETCH(QString, iconLink);
        PseudoLocalization pseudo;
        auto view = load({Occasion::update(QStringLiteral("1.8")), QStringLiteral("1.11.2"), hasBattery});
        go(*view, QStringLiteral("whatsNew"));
        const QStringList titles{"app_file_name", "settings_redesign", "profile_inheritance", "icon_and_fixes",
                                 "agent_trigger", "menu_bar_icon", "menu_fixes"};
        for (qsizetype i = 0; i < titles.size(); ++i) {
            const QString index = QString::number(i);
            QCOMPARE(QmlHarness::text(view->find(QStringLiteral("tour.whatsNew.title.") + index)),
                     QStringLiteral("tour.news.%1.title").arg(titles[i]));
            QCOMPARE(shown(*view, QStringLiteral("tour.whatsNew.divider.") + index), i > 0);
            const bool setUp = i == 4 || i == 5;
            QCOMPARE(shown(*view, QStringLiteral("tour.whatsNew.badge.") + index), setUp);
            QCOMPARE(shown(*view, QStringLiteral("tour.whatsNew.link.") + index), setUp);
        }
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("tour.whatsNew.link.4"))), agentLink);
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("tour.whatsNew.link.5"))), iconLink);
        view->click(view->find(QStringLiteral("tour.whatsNew.link.4")));
        QCOMPARE(m_tour->currentName(), QStringLiteral("activation"));
    }

    // A note whose set-up step is not in this tour keeps its badge but offers no link; equal notes
    // are two rows.
    void whatsNewNoteOutsideTheTour()
    {
        QmlHarness view;
        QQuickItem* root = view.loadSource(QByteArrayLiteral(R"(
            import QtQuick
            import Quelvar
            TourWhatsNewStep {
                stepNumber: (step) => step === "basics" ? 2 : 0
                notes: [
                    { symbol: "bolt", titleKey: "tour.news.menu_fixes.title", detailKey: "tour.news.menu_fixes.detail", setUpIn: "battery" },
                    { symbol: "bolt", titleKey: "tour.news.menu_fixes.title", detailKey: "tour.news.menu_fixes.detail", setUpIn: "battery" },
                    { symbol: "bolt", titleKey: "tour.news.app_file_name.title", detailKey: "tour.news.app_file_name.detail", setUpIn: "" }
                ]
            })"),
                                           {}, {560, 400});
        QVERIFY2(root, qPrintable(view.errors().join(u'\n')));
        QVERIFY(QmlHarness::isShown(view.find(QStringLiteral("tour.whatsNew.badge.1"))));
        QVERIFY(!QmlHarness::isShown(view.find(QStringLiteral("tour.whatsNew.link.1"))));
        QVERIFY(!QmlHarness::isShown(view.find(QStringLiteral("tour.whatsNew.badge.2"))));
    }

    // Choosing Czech on the basics step rebuilds the tour in Czech on the same step.
    void languageSwitchKeepsTheStep()
    {
        auto view = load(kFirstLaunch);
        go(*view, QStringLiteral("basics"));
        QQuickItem* picker = view->find(QStringLiteral("tour.basics.language.picker"));
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 2));
        QCOMPARE(m_fixture->state().language(), AppLanguage::cs);
        view->settle();
        QCOMPARE(m_tour->currentName(), QStringLiteral("basics"));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("tour.page.counter"))), QStringLiteral("Krok 1 z 3"));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("tour.footer.continue"))), QStringLiteral("Pokračovat"));
        QCOMPARE(view->find(QStringLiteral("tour.basics.language.picker"))->property("displayText").toString(),
                 QStringLiteral("Čeština"));
    }

    // The last step's picture shows the chosen icon, always in its active look; the clock shows a
    // day-period marker only where the locale uses a 12-hour clock.
    void donePicture()
    {
        MenuBarPreview preview;
        preview.setState(&m_fixture->state());
        QVERIFY(preview.iconSource().contains(QStringLiteral("/thumb/active/")));
        const QString fault = [&] {
            QSignalSpy changes(&preview, &MenuBarPreview::iconSourceChanged);
            m_fixture->state().setMenuBarIconStyle(MenuBarIconStyle::coffee);
            return changes.isEmpty() ? QStringLiteral("no change announced") : QString();
        }();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(preview.iconSource().contains(QStringLiteral("/coffee/active/")));
        m_fixture->startManualSession(Duration::indefinite());
        QVERIFY(preview.iconSource().contains(QStringLiteral("/coffee/active/")));

        const QDateTime afternoon(QDate(2024, 3, 5), QTime(15, 7));
        const QString english = MenuBarPreview::clockText(afternoon, QLocale(QStringLiteral("en_US")));
        const QString czech = MenuBarPreview::clockText(afternoon, QLocale(QStringLiteral("cs_CZ")));
        QVERIFY2(english.startsWith(QStringLiteral("Tue ")) && english.contains(QStringLiteral("3:07")) && english.contains(QStringLiteral("PM")),
                 qPrintable(english));
        QVERIFY2(czech.contains(QStringLiteral("15:07")) && !czech.contains(QStringLiteral("PM")), qPrintable(czech));
    }

    void doneStepFollowsTheTray_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("cs") << "cs";
    }
    // The last step explains the icon's clicks only while a tray shows the icon; without one there
    // is nothing to click, and its words say how Quelvar is reached instead, in either language. A
    // tray that comes or goes while the step shows changes it at once.
    void doneStepFollowsTheTray()
    {
        QFETCH(QString, language);
        m_fixture->state().setLanguage(*fromRawValue<AppLanguage>(language));
        auto view = load(kFirstLaunch);
        m_tour->setTrayShowsIcon(false);
        go(*view, QStringLiteral("done"));
        const QString withoutTray = QmlHarness::text(view->find(QStringLiteral("tour.done.body")));
        QCOMPARE(withoutTray, L(QStringLiteral("tour.done.body_no_tray")));
        QVERIFY2(withoutTray.contains(QStringLiteral("xdg-open 'mirtel://toggle'")), qPrintable(withoutTray));
        QVERIFY(!shown(*view, QStringLiteral("tour.done.card")));
        QVERIFY(!shown(*view, QStringLiteral("tour.done.click")));
        QVERIFY(view->screenshot(QStringLiteral("tour-done-no-tray-") + language).size() > 0);

        m_tour->setTrayShowsIcon(true);
        view->settle();
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("tour.done.body"))), L(QStringLiteral("tour.done.body")));
        QVERIFY(shown(*view, QStringLiteral("tour.done.card")));
        QVERIFY(shown(*view, QStringLiteral("tour.done.rightClick")));
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
    }

    // Every page in both languages and both looks, for people to look at.
    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("modern");
        QTest::newRow("en, modern") << "en" << true;
        QTest::newRow("cs, modern") << "cs" << true;
        QTest::newRow("en, classic") << "en" << false;
        QTest::newRow("cs, classic") << "cs" << false;
    }

    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(bool, modern);
        m_fixture->state().setLanguage(*fromRawValue<AppLanguage>(language));
        auto view = load(kUpdate, modern);
        const QString suffix = language + (modern ? QStringLiteral("-modern") : QStringLiteral("-classic"));
        QVERIFY(QFileInfo::exists(view->screenshot(QStringLiteral("tour-welcome-") + suffix)));
        for (const QString& step : m_tour->stepNames()) {
            go(*view, step);
            QVERIFY(QFileInfo::exists(view->screenshot(QStringLiteral("tour-%1-%2").arg(step, suffix))));
        }
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
    }
};

QUELVAR_TEST(WelcomeTourViewTest);
#include "WelcomeTourViewTest.moc"
