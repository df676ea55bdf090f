#include "core/AppState.h"
#include "core/Localization.h"
#include "foundation/LocalizedText.h"
#include "services/DavivUzadaduServiceProtocol.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "views/DavivUzadaduCardModel.h"
#include "views/LaunchAtLoginToggle.h"
#include "views/SettingsNavigation.h"
#include "views/TourSleepControl.h"
#include "views/UiStyle.h"

#include <QFileInfo>
#include <QtMath>
#include <QTest>

using namespace quelvar;
using quelvar::test::AppStateFixture;
using quelvar::test::QmlHarness;

namespace {

const QUrl kSettingsView(QStringLiteral("qrc:/qt/qml/Quelvar/SettingsView.qml"));

const QByteArray kClosedLidStep = R"(
    import QtQuick
    import Quelvar
    TourClosedLidStep {
        property QtObject tourState
        property TourSleepControl tourControl
        appState: tourState
        sleepControl: tourControl
    })";

QString key(const char* name)
{
    return L(QStringLiteral("settings.trusted_networks.") + QLatin1StringView(name));
}

} // namespace

// The sleep-control card and the tour's closed-lid step on a system that grants the closed-lid hold
// to the session itself (logind's lid-switch lock) and on one that needs the installed grant, over
// the real privileged service on the simulated switches: what each says, that nothing offers an
// installation where none exists, and pictures of both languages and looks for review.
class SleepControlViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStateFixture> m_fixture;
    std::unique_ptr<SettingsNavigation> m_navigation;
    std::unique_ptr<LaunchAtLoginToggle> m_launchAtLogin;
    std::unique_ptr<TourSleepControl> m_tourControl;

    // The state object with its own privileged service; `needsGrant` and `answers` are the
    // switches' platform facts.
    AppState& build(bool needsGrant, bool answers)
    {
        m_fixture->sim.powerSwitches.setNeedsInstalledGrant(needsGrant);
        if (!answers)
            m_fixture->sim.powerSwitches.setProbeOutcome({std::nullopt, QStringLiteral("no reply from logind")});
        AppState& state = m_fixture->buildWithOwnPrivilegedServices();
        // A laptop: the sleep control serves a closed lid.
        m_fixture->setBattery(80, true);
        m_tourControl = std::make_unique<TourSleepControl>(
            &state, TourSleepControl::Access{[&state] { return state.davivUzadadu().isInstalled(); },
                                             [&state] { state.installDavivUzadadu(); },
                                             [&state] { return state.davivUzadadu().needsInstallation(); }});
        return state;
    }

    std::unique_ptr<QmlHarness> loadCard(AppState& state)
    {
        m_navigation->setTab(SettingsTab::protection);
        auto view = std::make_unique<QmlHarness>();
        view->load(kSettingsView,
                   {{QStringLiteral("appState"), QVariant::fromValue<QObject*>(&state)},
                    {QStringLiteral("navigation"), QVariant::fromValue(m_navigation.get())},
                    {QStringLiteral("launchAtLogin"), QVariant::fromValue(m_launchAtLogin.get())},
                    {QStringLiteral("version"), QStringLiteral("1.11.2")}},
                   {960, 1400});
        view->settle();
        return view;
    }

    std::unique_ptr<QmlHarness> loadTourStep(AppState& state)
    {
        auto view = std::make_unique<QmlHarness>();
        view->loadSource(kClosedLidStep,
                         {{QStringLiteral("tourState"), QVariant::fromValue<QObject*>(&state)},
                          {QStringLiteral("tourControl"), QVariant::fromValue(m_tourControl.get())}},
                         {488, 640});
        // As tall as the step, as the tour's scrolling page shows it.
        view->resize({488, qCeil(view->root()->implicitHeight())});
        view->settle();
        return view;
    }

private Q_SLOTS:
    void init()
    {
        Localization::updateBundle(AppLanguage::en);
        m_fixture = std::make_unique<AppStateFixture>();
        m_navigation = std::make_unique<SettingsNavigation>();
        m_launchAtLogin = std::make_unique<LaunchAtLoginToggle>(LaunchAtLoginToggle::LoginItem{}, nullptr);
    }

    void cleanup()
    {
        m_tourControl.reset();
        m_launchAtLogin.reset();
        m_navigation.reset();
        m_fixture.reset();
        UiStyle::setDefaultModern(true);
        Localization::updateBundle(AppLanguage::en);
    }

    void looks_data()
    {
        QTest::addColumn<bool>("needsGrant");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("modern");
        struct Machine {
            const char* name;
            bool needsGrant;
            bool answers;
        };
        for (const Machine machine : {Machine{"ready", false, true}, Machine{"unavailable", false, false},
                                      Machine{"grant-missing", true, false}, Machine{"grant-installed", true, true}}) {
            for (const char* language : {"en", "cs"}) {
                for (bool modern : {true, false})
                    QTest::newRow(qPrintable(QStringLiteral("%1-%2-%3").arg(QLatin1String(machine.name), QLatin1String(language),
                                                                            modern ? "modern" : "classic")))
                        << machine.needsGrant << machine.answers << QString::fromLatin1(language) << modern;
            }
        }
    }

    // Where nothing is installed the card and the step say ready (or unavailable, with the reason)
    // and explain what holds the lid, with no install button or progress anywhere, and the step's
    // keep-awake switch asks for no helper; where the grant
    // is needed they say whether it is installed and offer it while it is not. The step's state
    // never repeats its title beside it.
    void looks()
    {
        QFETCH(bool, needsGrant);
        QFETCH(bool, answers);
        QFETCH(QString, language);
        QFETCH(bool, modern);
        UiStyle::setDefaultModern(modern);
        AppState& state = build(needsGrant, answers);
        state.setLanguage(language == QLatin1String("cs") ? AppLanguage::cs : AppLanguage::en);
        const QString status = needsGrant ? key(answers ? "davivuzadadu_status_installed" : "davivuzadadu_status_missing")
                                          : key(answers ? "davivuzadadu_status_ready" : "davivuzadadu_status_unavailable");
        const QString explainer = key(needsGrant ? "davivuzadadu_explainer" : "davivuzadadu_explainer_no_install");
        const QString icon = answers ? QStringLiteral("checkmark.shield.fill") : QStringLiteral("shield.slash");
        const bool offersInstall = needsGrant && !answers;
        const QString name = QStringLiteral("%1-%2-%3-%4")
                                 .arg(needsGrant ? QStringLiteral("grant") : QStringLiteral("nogrant"),
                                      answers ? QStringLiteral("on") : QStringLiteral("off"), language,
                                      modern ? QStringLiteral("modern") : QStringLiteral("classic"));

        auto card = loadCard(state);
        QVERIFY2(card->warnings().isEmpty(), qPrintable(card->warnings().join(u'\n')));
        QCOMPARE(QmlHarness::text(card->find(QStringLiteral("settings.davivUzadadu.status.text"))), status);
        QCOMPARE(card->find(QStringLiteral("settings.davivUzadadu.status.icon"))->property("name").toString(), icon);
        QCOMPARE(QmlHarness::text(card->find(QStringLiteral("settings.davivUzadadu.explainer"))), explainer);
        QCOMPARE(QmlHarness::isShown(card->find(QStringLiteral("settings.davivUzadadu.install"))), offersInstall);
        QVERIFY(!QmlHarness::isShown(card->find(QStringLiteral("settings.davivUzadadu.progress"))));
        QQuickItem* note = card->find(QStringLiteral("settings.davivUzadadu.honesty"));
        QCOMPARE(QmlHarness::isShown(note), !answers);
        if (!answers)
            QCOMPARE(QmlHarness::text(note), key(needsGrant ? "honesty_note" : "honesty_note_no_install"));
        QVERIFY(QFileInfo::exists(card->screenshot(QStringLiteral("sleep-control-card-") + name,
                                                   card->find(QStringLiteral("settings.davivUzadadu")))));

        auto step = loadTourStep(state);
        QVERIFY2(step->warnings().isEmpty(), qPrintable(step->warnings().join(u'\n')));
        const QString title = QmlHarness::text(step->find(QStringLiteral("tour.closedLid.control.name")));
        const QString stepStatus = QmlHarness::text(step->find(QStringLiteral("tour.closedLid.control.status")));
        QCOMPARE(stepStatus, status);
        QVERIFY2(!stepStatus.contains(title, Qt::CaseInsensitive), qPrintable(title + u' ' + stepStatus));
        QCOMPARE(step->find(QStringLiteral("tour.closedLid.control.icon"))->property("name").toString(), icon);
        QCOMPARE(QmlHarness::text(step->find(QStringLiteral("tour.closedLid.control.explainer"))), explainer);
        // The switch above the card says what the card shows: a helper to install, or none.
        QCOMPARE(QmlHarness::text(step->find(QStringLiteral("tour.closedLid.keepAwake.caption"))),
                 L(needsGrant ? QStringLiteral("settings.keep_awake_lid_closed_note")
                              : QStringLiteral("settings.keep_awake_lid_closed_note_no_install")));
        QCOMPARE(QmlHarness::isShown(step->find(QStringLiteral("tour.closedLid.control.install"))), offersInstall);
        QVERIFY(!QmlHarness::isShown(step->find(QStringLiteral("tour.closedLid.control.progress"))));
        QVERIFY(QFileInfo::exists(step->screenshot(QStringLiteral("sleep-control-tour-") + name)));
    }

    // A machine without a lid is told that it has no use for the sleep control, installed or not,
    // and warned of nothing, as nothing is lost there; whether the control is in place still shows.
    void aMachineWithoutALidNeedsNoSleepControl_data()
    {
        QTest::addColumn<bool>("needsGrant");
        QTest::addColumn<bool>("answers");
        QTest::newRow("ready") << false << true;
        QTest::newRow("unavailable") << false << false;
        QTest::newRow("grant missing") << true << false;
    }
    void aMachineWithoutALidNeedsNoSleepControl()
    {
        QFETCH(bool, needsGrant);
        QFETCH(bool, answers);
        AppState& state = build(needsGrant, answers);
        m_fixture->receiveBattery(100, true, false);
        auto card = loadCard(state);
        QVERIFY2(card->warnings().isEmpty(), qPrintable(card->warnings().join(u'\n')));
        QCOMPARE(QmlHarness::text(card->find(QStringLiteral("settings.davivUzadadu.explainer"))), key("davivuzadadu_explainer_no_lid"));
        QVERIFY(!QmlHarness::isShown(card->find(QStringLiteral("settings.davivUzadadu.honesty"))));
        QVERIFY(QmlHarness::isShown(card->find(QStringLiteral("settings.davivUzadadu.status.text"))));
    }

    // Where nothing is installed, neither the card nor the step starts an installation, even when
    // asked directly: there is nothing that one could put in place.
    void nothingToInstallStartsNothing()
    {
        AppState& state = build(false, false);
        DavivUzadaduCardModel card;
        card.setState(&state);
        QVERIFY(!card.offersInstall());
        card.install();
        m_tourControl->install();
        QVERIFY(!state.isDavivUzadaduInstallInProgress());
        m_fixture->settle();
        QCOMPARE(state.lastDavivUzadaduInstallResult(), std::nullopt);
    }
};

QUELVAR_TEST(SleepControlViewTest);
#include "SleepControlViewTest.moc"
