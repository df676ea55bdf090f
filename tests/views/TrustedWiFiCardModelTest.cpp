#include "core/AppState.h"
#include "monitors/WiFiNetworkMonitorProtocol.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "views/TrustedWiFiCardModel.h"

#include <QTest>

using namespace quelvar;
using quelvar::test::AppStateFixture;
using quelvar::test::PseudoLocalization;

namespace {

// The Wi-Fi monitor as the card reaches it: counts the re-reads and permission requests.
struct FakeWiFiMonitor final : WiFiNetworkMonitorProtocol {
    WiFiNetworkState currentState() const override { return {}; }
    void setOnStateChanged(std::function<void(const WiFiNetworkState&)>) override {}
    void requestLocationPermission() override { ++permissionRequests; }
    void refresh() override { ++refreshes; }
    int permissionRequests = 0;
    int refreshes = 0;
};

} // namespace

// The trusted Wi-Fi card's logic over the real state object: the status line for each reading,
// trusting the current network or a typed one, and removal after the question.
class TrustedWiFiCardModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStateFixture> m_fixture;
    std::unique_ptr<TrustedWiFiCardModel> m_card;
    std::unique_ptr<PseudoLocalization> m_pseudo;

    AppState& state() { return m_fixture->state(); }
    void wifi(bool connected, std::optional<QString> ssid, WiFiAuthorizationStatus authorization = WiFiAuthorizationStatus::authorized)
    {
        state().handleWiFiStateChanged(WiFiNetworkState{connected, std::move(ssid), authorization});
    }
    QStringList ssids() const
    {
        QStringList list;
        for (const TrustedNetwork& network : m_fixture->state().trustedNetworks())
            list.append(network.ssid);
        return list;
    }

private Q_SLOTS:
    void init()
    {
        m_pseudo = std::make_unique<PseudoLocalization>();
        m_fixture = std::make_unique<AppStateFixture>();
        m_fixture->build();
        m_card = std::make_unique<TrustedWiFiCardModel>();
        m_card->setState(&state());
    }

    void cleanup()
    {
        m_card.reset();
        m_fixture.reset();
        m_pseudo.reset();
    }

    // Symbol, tone, sentence, the permission prompt and whether the current network can be
    // trusted, for each reading; a disabled add button explains itself with the sentence.
    void statusLine_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("authorization");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("canAdd");
        QTest::addColumn<bool>("readable");
        const QString prefix = QStringLiteral("settings.trusted_networks.");
        QTest::newRow("trusted") << true << "Home" << "authorized" << "wifi" << "success" << prefix + "status_current_trusted(Home)" << "" << false << true;
        QTest::newRow("untrusted") << true << "Cafe" << "authorized" << "wifi" << "secondary" << prefix + "status_current_untrusted(Cafe)" << "" << true << true;
        QTest::newRow("other case is untrusted") << true << "home" << "authorized" << "wifi" << "secondary" << prefix + "status_current_untrusted(home)" << "" << true << true;
        QTest::newRow("name unreadable") << true << "" << "authorized" << "wifi.slash" << "secondary" << prefix + "status_ssid_unavailable" << "" << false << true;
        QTest::newRow("off") << false << "" << "authorized" << "wifi.slash" << "secondary" << prefix + "status_wifi_off" << "" << false << true;
        QTest::newRow("denied") << true << "" << "denied" << "location.slash" << "warning"
                                << prefix + "status_location_denied(%NAME%)" << prefix + "open_location_settings" << false << true;
        QTest::newRow("not asked") << true << "" << "notDetermined" << "location.slash" << "warning" << prefix + "status_location_not_determined"
                                   << prefix + "grant_permission" << false << true;
        // Nothing reports Wi-Fi: that is said, not "not connected".
        QTest::newRow("unreadable") << false << "" << "authorized" << "wifi.slash" << "secondary" << prefix + "status_wifi_unreadable" << "" << false << false;
        QTest::newRow("unsupported") << true << "" << "unsupported" << "questionmark.circle" << "secondary" << prefix + "status_location_unsupported" << "" << false << true;
    }

    void statusLine()
    {
        QFETCH(bool, connected);
        QFETCH(QString, ssid);
        QFETCH(QString, authorization);
        QFETCH(QString, symbol);
        QFETCH(QString, tone);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(bool, canAdd);
        QFETCH(bool, readable);
        text.replace(QStringLiteral("%NAME%"), TrustedWiFiCardModel::systemListedName());
        QVERIFY(state().addTrustedSSID(QStringLiteral("Home")));
        state().handleWiFiStateChanged(WiFiNetworkState{connected, ssid.isEmpty() ? std::nullopt : std::optional(ssid),
                                                         *fromRawValue<WiFiAuthorizationStatus>(authorization), readable});
        QCOMPARE(m_card->statusSymbol(), symbol);
        QCOMPARE(m_card->statusTone(), tone);
        QCOMPARE(m_card->statusText(), text);
        QCOMPARE(m_card->permissionNeeded(), !button.isEmpty());
        if (!button.isEmpty())
            QCOMPARE(m_card->permissionButtonTitle(), button);
        QCOMPARE(m_card->canAddCurrent(), canAdd);
        QCOMPARE(m_card->addCurrentHelp(), canAdd ? QStringLiteral("settings.trusted_networks.add_current") : text);
    }

    // Trusting the current network appends it; the card then reads it as trusted, and its row is
    // tagged as the one connected now (exactly: "cafe" is another network).
    void trustingTheCurrentNetwork()
    {
        QVERIFY(state().addTrustedSSID(QStringLiteral("cafe")));
        wifi(true, QStringLiteral("Cafe"));
        m_card->addCurrent();
        QCOMPARE(ssids(), (QStringList{"cafe", "Cafe"}));
        QCOMPARE(m_card->statusTone(), QStringLiteral("success"));
        QVERIFY(!m_card->canAddCurrent());
        const QVariantList rows = m_card->networks();
        QCOMPARE(rows.at(0).toMap().value(QStringLiteral("tag")).toString(), QString());
        QCOMPARE(rows.at(1).toMap().value(QStringLiteral("tag")).toString(), QStringLiteral("settings.trusted_networks.connected_now"));
    }

    // The typed name is trimmed of spaces and line breaks; a name already trusted (exactly) keeps
    // the sheet open with the error until the text changes; a blank one cannot be submitted.
    void typingANetwork()
    {
        QVERIFY(state().addTrustedSSID(QStringLiteral("Home")));
        m_card->openManualSheet();
        QVERIFY(m_card->manualSheetShown());
        m_card->setManualInput(QStringLiteral("   \n"));
        QVERIFY(!m_card->canSubmitManual());
        m_card->submitManual();
        QVERIFY(m_card->manualSheetShown());
        QCOMPARE(m_card->manualError(), QString());

        m_card->setManualInput(QStringLiteral("Home"));
        m_card->submitManual();
        QVERIFY(m_card->manualSheetShown());
        QCOMPARE(m_card->manualError(), QStringLiteral("settings.trusted_networks.manual_sheet_duplicate"));
        m_card->setManualInput(QStringLiteral("Home "));
        QCOMPARE(m_card->manualError(), QString());
        m_card->setManualInput(QStringLiteral("  home \n"));
        m_card->submitManual();
        QVERIFY(!m_card->manualSheetShown());
        QCOMPARE(ssids(), (QStringList{"Home", "home"}));

        m_card->openManualSheet();
        QCOMPARE(m_card->manualInput(), QString());
        m_card->setManualInput(QStringLiteral("Office"));
        m_card->cancelManual();
        QVERIFY(!m_card->manualSheetShown());
        QCOMPARE(ssids(), (QStringList{"Home", "home"}));
    }

    // A row's remove button only asks; Cancel keeps the list, Delete removes that entry alone.
    void removalIsConfirmed()
    {
        for (const char* ssid : {"A", "B", "C"})
            QVERIFY(state().addTrustedSSID(QString::fromLatin1(ssid)));
        const QString second = m_card->networks().at(1).toMap().value(QStringLiteral("id")).toString();
        m_card->askRemove(second);
        QVERIFY(m_card->removalPending());
        QCOMPARE(m_card->removalMessage(), QStringLiteral("settings.trusted_networks.remove_message(B)"));
        m_card->cancelRemove();
        QVERIFY(!m_card->removalPending());
        QCOMPARE(ssids(), (QStringList{"A", "B", "C"}));
        m_card->askRemove(second);
        m_card->confirmRemove();
        QCOMPARE(ssids(), (QStringList{"A", "C"}));
        QVERIFY(!m_card->removalPending());
    }

    // Appearing re-reads the Wi-Fi only while the switch is on; the refresh and permission buttons
    // reach the monitor once it is attached and do nothing before.
    void refreshAndPermissionReachTheMonitor()
    {
        m_card->refresh();
        m_card->requestPermission();
        FakeWiFiMonitor monitor;
        state().attachWiFiMonitor(monitor);
        m_card->appeared();
        QCOMPARE(monitor.refreshes, 0);
        m_card->setEnabled(true);
        QCOMPARE(monitor.refreshes, 1);
        m_card->appeared();
        QCOMPARE(monitor.refreshes, 2);
        m_card->refresh();
        m_card->requestPermission();
        QCOMPARE(monitor.refreshes, 3);
        QCOMPARE(monitor.permissionRequests, 1);
    }

    // Power saving at a closed lid is offered only on a machine with a battery, as in the
    // profiles; the stored choice stays as it is either way.
    void lowPowerModeOnlyWhereTheLidCounts()
    {
        m_card->setLowPowerMode(true);
        m_fixture->setBattery(80, true);
        QVERIFY(m_card->offersLowPowerMode());
        m_fixture->setBattery(100, true, false);
        QVERIFY(!m_card->offersLowPowerMode());
        QVERIFY(state().autoEnableLowPowerModeOnLidClose());
    }
};

QUELVAR_TEST(TrustedWiFiCardModelTest);
#include "TrustedWiFiCardModelTest.moc"
