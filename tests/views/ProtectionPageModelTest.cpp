#include "core/AppState.h"
#include "core/EmergencyPowerController.h"
#include "core/EmergencyWorkRunner.h"
#include "models/BatteryZone.h"
#include "monitors/SleepBlockerMonitorProtocol.h"
#include "platform/SystemSleep.h"
#include "platform/sim/SimApplicationActivation.h"
#include "services/BlockerTerminating.h"
#include "services/EmergencySleepService.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "views/DavivUzadaduCardModel.h"
#include "views/ProtectionPageModel.h"

#include <QTest>

using namespace quelvar;
using quelvar::test::AppStateFixture;
using quelvar::test::PseudoLocalization;

namespace {

struct NoBlockers final : SleepBlockerMonitorProtocol {
    QList<SleepBlocker> currentBlockers() const override { return {}; }
};

struct NoTermination final : BlockerTerminating {
    QList<qint32> terminate(const QList<SleepBlocker>&) override { return {}; }
};

using Zone = std::tuple<QString, qint64, qint64>;

} // namespace

Q_DECLARE_METATYPE(QList<Zone>)

// The Protection page's logic over the real state object, with the emergency's sleep service on
// the simulated machine and its consent read at once: the battery zones, the consent prompt and
// when it is read again, the terminate switch, and the sleep-control card around an installation.
class ProtectionPageModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStateFixture> m_fixture;
    std::unique_ptr<EmergencySleepService> m_sleep;
    NoBlockers m_blockers;
    NoTermination m_terminator;
    std::unique_ptr<ProtectionPageModel> m_page;
    std::unique_ptr<PseudoLocalization> m_pseudo;

    AppState& state() { return m_fixture->state(); }
    void setConsent(qint32 status) { m_fixture->sim.systemSleep.setConsentStatus(status); }
    QList<Zone> bands() const
    {
        QList<Zone> list;
        for (const BatteryZone& zone : m_page->zones())
            list.append({rawValue(zone.kind), zone.lower, zone.upper});
        return list;
    }

private Q_SLOTS:
    void init()
    {
        m_pseudo = std::make_unique<PseudoLocalization>();
        m_fixture = std::make_unique<AppStateFixture>();
        m_fixture->build();
        m_fixture->setBattery(80, false);
        state().emergencyPower().consentWork = EmergencyWorkRunner::inlined();
        // A system with a settings page where the consent is given.
        EmergencySleepSettings settings;
        settings.automationSettingsAddress = QStringLiteral("x-test:consent");
        m_sleep = std::make_unique<EmergencySleepService>(m_fixture->sim.platform(), settings);
        state().attachEmergencyPower(m_blockers, *m_sleep, m_terminator);
        m_page = std::make_unique<ProtectionPageModel>();
        m_page->setState(&state());
    }

    void cleanup()
    {
        m_page.reset();
        m_fixture.reset();
        m_sleep.reset();
        m_pseudo.reset();
    }

    // The bands from the limit in force and the force-sleep level, which counts only while the
    // emergency is on, consented and above 0; it is shown within 0…20.
    void zones_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("force");
        QTest::addColumn<bool>("emergency");
        QTest::addColumn<qint32>("consent");
        QTest::addColumn<QList<Zone>>("expected");
        const qint32 granted = SystemSleep::kConsentGranted;
        QTest::newRow("defaults") << qint64(20) << qint64(5) << true << granted
                                  << QList<Zone>{{"forcedSleep", 0, 5}, {"hardStop", 5, 10}, {"userLimit", 10, 20}, {"awake", 20, 100}};
        QTest::newRow("not asked") << qint64(20) << qint64(5) << true << SystemSleep::kConsentNotAsked
                                   << QList<Zone>{{"hardStop", 0, 10}, {"userLimit", 10, 20}, {"awake", 20, 100}};
        QTest::newRow("denied") << qint64(20) << qint64(5) << true << SystemSleep::kConsentDenied
                                << QList<Zone>{{"hardStop", 0, 10}, {"userLimit", 10, 20}, {"awake", 20, 100}};
        QTest::newRow("emergency off") << qint64(20) << qint64(5) << false << granted
                                       << QList<Zone>{{"hardStop", 0, 10}, {"userLimit", 10, 20}, {"awake", 20, 100}};
        QTest::newRow("force 15") << qint64(20) << qint64(15) << true << granted
                                  << QList<Zone>{{"forcedSleep", 0, 15}, {"userLimit", 15, 20}, {"awake", 20, 100}};
        QTest::newRow("force 10") << qint64(20) << qint64(10) << true << granted
                                  << QList<Zone>{{"forcedSleep", 0, 10}, {"userLimit", 10, 20}, {"awake", 20, 100}};
        QTest::newRow("force above 20") << qint64(20) << qint64(35) << true << granted
                                        << QList<Zone>{{"forcedSleep", 0, 20}, {"awake", 20, 100}};
        QTest::newRow("force negative") << qint64(20) << qint64(-3) << true << granted
                                        << QList<Zone>{{"hardStop", 0, 10}, {"userLimit", 10, 20}, {"awake", 20, 100}};
        QTest::newRow("limit off") << qint64(0) << qint64(5) << true << granted
                                   << QList<Zone>{{"forcedSleep", 0, 5}, {"hardStop", 5, 10}, {"awake", 10, 100}};
        QTest::newRow("limit off, force 15") << qint64(0) << qint64(15) << true << granted
                                             << QList<Zone>{{"forcedSleep", 0, 15}, {"awake", 15, 100}};
        QTest::newRow("limit above 50") << qint64(70) << qint64(5) << true << granted
                                        << QList<Zone>{{"forcedSleep", 0, 5}, {"hardStop", 5, 10}, {"userLimit", 10, 50}, {"awake", 50, 100}};
        QTest::newRow("limit 5") << qint64(5) << qint64(5) << true << granted
                                 << QList<Zone>{{"forcedSleep", 0, 5}, {"hardStop", 5, 10}, {"awake", 10, 100}};
    }

    void zones()
    {
        QFETCH(qint64, limit);
        QFETCH(qint64, force);
        QFETCH(bool, emergency);
        QFETCH(qint32, consent);
        QFETCH(QList<Zone>, expected);
        SessionSettings defaults = state().defaultSessionSettings();
        defaults.batteryLimitPercent = limit;
        state().setDefaultSessionSettings(defaults);
        state().setEmergencyForceSleepPercent(force);
        setConsent(consent);
        state().setEmergencyPowerEnabled(emergency);
        state().refreshAutomationConsent();
        QCOMPARE(bands(), expected);
        QCOMPARE(m_page->zoneList().size(), expected.size());
        QCOMPARE(m_page->emergencyNote(), QStringLiteral("settings.emergency_note(%1)").arg(std::clamp<qint64>(force, 0, 20)));
    }

    // A running session with its own limit moves the limit zone; its end moves it back.
    void runningSessionLimit()
    {
        ProfileOverrides overrides;
        overrides.batteryLimitPercent = 35;
        m_fixture->setBattery(80, true);
        m_fixture->startProfileSession(Profile{QUuid::createUuid(), QStringLiteral("P"), overrides, std::nullopt});
        QCOMPARE(std::get<2>(bands().at(2)), 35);
        state().toggle();
        QCOMPARE(std::get<2>(bands().at(2)), 20);
    }

    // The prompt and its button by consent; the consent is read again when the page appears and
    // whenever the program becomes active, so a grant made meanwhile removes the prompt.
    void consentPrompt()
    {
        SimApplicationActivation activation;
        m_page->setActivation(&activation);
        QVERIFY(!m_page->consentPromptShown());

        setConsent(SystemSleep::kConsentNotAsked);
        m_page->appeared();
        QVERIFY(m_page->consentPromptShown());
        QCOMPARE(m_page->consentNote(), QStringLiteral("settings.emergency_consent.not_asked"));
        QCOMPARE(m_page->consentButton(), QStringLiteral("settings.emergency_consent.ask"));

        setConsent(SystemSleep::kConsentDenied);
        activation.becomeActive();
        QCOMPARE(state().automationConsent(), AutomationConsent::denied);
        QVERIFY(m_page->consentNote().startsWith(QStringLiteral("settings.emergency_consent.denied(")));
        QCOMPARE(m_page->consentButton(), QStringLiteral("settings.emergency_consent.open_settings"));
        QCOMPARE(bands().first(), Zone(QStringLiteral("hardStop"), 0, 10));

        setConsent(SystemSleep::kConsentGranted);
        activation.becomeActive();
        QVERIFY(!m_page->consentPromptShown());
        QCOMPARE(bands().first(), Zone(QStringLiteral("forcedSleep"), 0, 5));
    }

    // Where the system does not report the computer's heat, the kill switch's note says so and the
    // switch still writes its setting.
    void thermalNote_data()
    {
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("note");
        QTest::newRow("reported") << true << "settings.thermal_killswitch_note";
        QTest::newRow("not reported") << false << "settings.thermal_killswitch_unreported";
    }

    void thermalNote()
    {
        QFETCH(bool, reported);
        QFETCH(QString, note);
        m_fixture->sim.thermalState.setReported(reported);
        QCOMPARE(m_page->thermalReported(), reported);
        QCOMPARE(m_page->thermalNote(), note);
        m_page->setThermalKillSwitch(false);
        QVERIFY(!state().thermalKillSwitchEnabled());
        m_page->setThermalKillSwitch(true);
        QVERIFY(state().thermalKillSwitchEnabled());
    }

    // Where no settings page changes the consent (logind decides it), a refusal names who refused
    // and offers no button; a press of the consent control reads again and opens nothing.
    void refusedConsentWithoutSettingsPage()
    {
        EmergencySleepService withoutPage(m_fixture->sim.platform());
        state().attachEmergencyPower(m_blockers, withoutPage, m_terminator);
        setConsent(SystemSleep::kConsentDenied);
        m_page->appeared();
        QCOMPARE(state().automationConsent(), AutomationConsent::denied);
        QVERIFY(m_page->consentPromptShown());
        QCOMPARE(m_page->consentNote(), QStringLiteral("settings.emergency_consent.denied_by_system"));
        QVERIFY(m_page->consentButton().isEmpty());
        m_page->resolveConsent();
        QVERIFY(m_fixture->sim.urlOpener.opened().isEmpty());
        state().attachEmergencyPower(m_blockers, *m_sleep, m_terminator);
    }

    // On stores 3 and off 0; the title always names 3; a stored 7 reads as on.
    void terminateSwitch()
    {
        QCOMPARE(m_page->terminateTitle(), QStringLiteral("settings.emergency_terminate(3)"));
        m_page->setTerminateBlockers(true);
        QCOMPARE(state().emergencyTerminateBlockersPercent(), 3);
        m_page->setTerminateBlockers(false);
        QCOMPARE(state().emergencyTerminateBlockersPercent(), 0);
        state().setEmergencyTerminateBlockersPercent(7);
        QVERIFY(m_page->terminateBlockers());
    }

    // Before, during and after an installation, for each outcome: the card follows the state
    // object, a second press while one runs starts nothing, and only a success (with the
    // component in place) switches it to installed.
    void sleepControlCard_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        const QString prefix = QStringLiteral("settings.trusted_networks.davivuzadadu_install_");
        QTest::newRow("success") << int(DavivUzadaduInstallResult::Kind::success) << "" << prefix + "success";
        QTest::newRow("cancelled") << int(DavivUzadaduInstallResult::Kind::userCancelled) << "" << prefix + "cancelled";
        QTest::newRow("invalid") << int(DavivUzadaduInstallResult::Kind::validationFailed) << "visudo: parse error" << prefix + "validation_failed(visudo: parse error)";
        QTest::newRow("failed") << int(DavivUzadaduInstallResult::Kind::installFailed) << "unknown" << prefix + "failed(unknown)";
        QTest::newRow("missing") << int(DavivUzadaduInstallResult::Kind::bundleResourceMissing) << "" << prefix + "missing_resource";
    }

    void sleepControlCard()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QString, text);
        const auto resultKind = DavivUzadaduInstallResult::Kind(kind);
        DavivUzadaduCardModel card;
        card.setState(&state());
        QVERIFY(!card.installed());
        QVERIFY(!card.installing());
        QCOMPARE(card.resultText(), QString());

        card.install();
        card.install();
        QCOMPARE(m_fixture->davivUzadadu->pendingInstalls.size(), 1);
        QVERIFY(card.installing());

        DavivUzadaduInstallResult result = DavivUzadaduInstallResult::success();
        switch (resultKind) {
        case DavivUzadaduInstallResult::Kind::success:
            m_fixture->davivUzadadu->installed = true;
            break;
        case DavivUzadaduInstallResult::Kind::userCancelled:
            result = DavivUzadaduInstallResult::userCancelled();
            break;
        case DavivUzadaduInstallResult::Kind::validationFailed:
            result = DavivUzadaduInstallResult::validationFailed(message);
            break;
        case DavivUzadaduInstallResult::Kind::installFailed:
            result = DavivUzadaduInstallResult::installFailed(message);
            break;
        case DavivUzadaduInstallResult::Kind::bundleResourceMissing:
            result = DavivUzadaduInstallResult::bundleResourceMissing();
            break;
        }
        m_fixture->davivUzadadu->pendingInstalls.takeFirst()(result);
        m_fixture->settle();
        QVERIFY(!card.installing());
        QCOMPARE(card.resultText(), text);
        QCOMPARE(card.resultIsSuccess(), resultKind == DavivUzadaduInstallResult::Kind::success);
        QCOMPARE(card.installed(), resultKind == DavivUzadaduInstallResult::Kind::success);

        // The next attempt clears the line while it runs.
        if (!card.installed()) {
            card.install();
            QCOMPARE(card.resultText(), QString());
        }
    }

    // A success the service does not confirm (the component still missing) is no success: the
    // card keeps offering the installation, with the failure line, not a green one.
    void successWithoutTheComponent()
    {
        DavivUzadaduCardModel card;
        card.setState(&state());
        card.install();
        m_fixture->davivUzadadu->pendingInstalls.takeFirst()(DavivUzadaduInstallResult::success());
        m_fixture->settle();
        QVERIFY(!card.installed());
        QVERIFY(!card.resultIsSuccess());
        QVERIFY(card.resultText().startsWith(QStringLiteral("settings.trusted_networks.davivuzadadu_install_failed(")));
    }
};

QUELVAR_TEST(ProtectionPageModelTest);
#include "ProtectionPageModelTest.moc"
