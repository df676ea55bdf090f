/*
 * Builds an AppState over an in-memory settings store and a simulated platform, then checks how
 * stored values become live settings and how assignments go back to the store. The tests put raw
 * values under their keys before the build, and a second build over the same store plays the part
 * of a restart. Assignments are followed in two ways: by the store's change signal, and by the
 * calls a decision makes to the privileged service once that is marked installed. The later tests
 * look at the snapshot handed to the priority chain, which is where settings, latch, Wi-Fi,
 * session and work phase meet. Time is the fixture's own clock, so nothing here waits.
 */
#include "core/AppState.h"
#include "core/TimerManager.h"
#include "foundation/Json.h"
#include "support/AppStateFixture.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// The built-in AI profile is recognised by this identifier alone: one test takes it out of the
// list by it and then expects it back under the same one.
const QString aiProfileID = QStringLiteral("A7D20001-0000-0000-0000-000000000004");

// Copies the whole store into a hash, so that two moments can be compared key by key, types
// included. Dereferencing the lookup relies on every listed key holding a value.
QHash<QString, UserDefaults::Value> snapshot(const UserDefaults& defaults)
{
    QHash<QString, UserDefaults::Value> values;
    for (const QString& key : defaults.keys())
        values.insert(key, *defaults.value(key));
    return values;
}

// Counts the recorded change signals whose first argument is the given key. The spy sees every
// write to the store, so writes of other keys have to be left out here.
int writesOf(QSignalSpy& spy, const QString& key)
{
    int count = 0;
    for (const QList<QVariant>& call : spy)
        count += call.at(0).toString() == key ? 1 : 0;
    return count;
}

} // namespace

// Each slot, and each row of a data slot, builds its own fixture, so no setting survives from one
// case to the next.
class AppStateSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The values an empty store yields are fixed here one by one, because other tests take them
    // for granted, such as the limit of 20 percent.
    void freshDomainGivesTheDefaultsAndWritesTheBuiltInProfiles()
    {
        AppStateFixture f;
        AppState& s = f.build();
        QCOMPARE(s.defaultDuration(), Duration::indefinite());
        QVERIFY(!s.autoActivateOnExternalDisplay());
        QVERIFY(s.batteryLimitEnabled());
        QCOMPARE(s.batteryLimitPercent(), 20);
        QCOMPARE(s.predictiveBatteryMinutes(), 15);
        QVERIFY(s.showRemainingTime());
        QVERIFY(!s.showBatteryEstimate());
        QCOMPARE(s.menuBarIconStyle(), MenuBarIconStyle::thumb);
        QCOMPARE(s.lidCloseSoundVolume(), 1.0f);
        QCOMPARE(s.heartbeatPipVolume(), 0.4f);
        QCOMPARE(s.guardianHours(), 8);
        QCOMPARE(s.trustedNetworkAssertionType(), AssertionType::noSystemSleep);
        QCOMPARE(s.processTriggerAssertionType(), AssertionType::noIdleSleep);
        QVERIFY(s.preferDavivUzadaduClamshellDefeat());
        QCOMPARE(s.workTriggerGraceMinutes(), 5);
        QVERIFY(s.emergencyPowerEnabled());
        QCOMPARE(s.emergencyForceSleepPercent(), 5);
        QCOMPARE(s.emergencyTerminateBlockersPercent(), 0);
        QCOMPARE(s.language(), AppLanguage::system);
        QCOMPARE(s.automationConsent(), AutomationConsent::granted);

        QCOMPARE(s.profiles(), Profile::defaultProfiles());
        // The list is decoded from the stored bytes, which shows that the first build saved it and
        // did not merely hold it in memory.
        QCOMPARE(Json::decode<QList<Profile>>(*f.defaults.data(QStringLiteral("profiles"))), Profile::defaultProfiles());
        QCOMPARE(f.defaults.boolValue(QStringLiteral("aiProfileSeeded")), true);
        // A list written fresh needs no migration, so the migration waits for a stored list.
        QVERIFY(!f.defaults.contains(QStringLiteral("profilesMigratedToV2")));
        // The two keys are the profile list and the flag for the AI profile. None of the defaults
        // read above was therefore written back, which would pin it in the store.
        QCOMPARE(f.defaults.keys().size(), 2);

        // Built again over the same store, the program now finds a stored list, so this time the
        // migration runs and leaves its flag.
        f.build();
        QCOMPARE(f.defaults.boolValue(QStringLiteral("profilesMigratedToV2")), true);
        QCOMPARE(f->profiles(), Profile::defaultProfiles());
    }

    // The AI profile is added to a stored list that lacks it, but only as long as the flag for
    // having done so is missing.
    void storedProfilesGainTheAIProfileOnce()
    {
        AppStateFixture f;
        QList<Profile> stored = Profile::defaultProfiles();
        stored.removeIf([](const Profile& p) { return p.id == QUuid::fromString(aiProfileID); });
        f.defaults.setData(QStringLiteral("profiles"), Json::encode(stored));
        // With the migration marked as done, a change to the list can come only from adding the AI
        // profile. Its own flag, aiProfileSeeded, stays unset, and that is what lets the addition
        // happen.
        f.defaults.setBool(QStringLiteral("profilesMigratedToV2"), true);
        LogCapture log;
        f.build();
        QCOMPARE(f->profiles().size(), stored.size() + 1);
        // The new profile goes to the end, so the order of the profiles already stored does not
        // change.
        QCOMPARE(f->profiles().last().id, QUuid::fromString(aiProfileID));
        QVERIFY(log.contains(QStringLiteral("Seeded built-in AI profile into existing profile list")));

        // A user who deleted it later does not get it back.
        f->setProfiles(stored);
        // The first build has left the flag set, so this one takes the shortened list as it
        // stands, though the AI profile is missing just as before.
        f.build();
        QCOMPARE(f->profiles(), stored);
    }

    // Bytes the program cannot read may be a newer version's; they are kept rather than lost.
    void unreadableProfilesAreKeptAsideAndReplacedByTheBuiltIns()
    {
        AppStateFixture f;
        // This is well-formed JSON whose id is no UUID, so the decoding fails on the content and
        // not on the syntax.
        const QByteArray unreadable = R"([{"id":"not a uuid","future":true}])";
        f.defaults.setData(QStringLiteral("profiles"), unreadable);
        LogCapture log;
        f.build();
        QCOMPARE(f->profiles(), Profile::defaultProfiles());
        // The copy must equal the original byte for byte. It has its own key because the built-in
        // profiles take over the old one.
        QCOMPARE(f.defaults.data(QStringLiteral("profiles.unreadable")), unreadable);
        QCOMPARE(log.startingWith(QStringLiteral("Failed to decode profiles, resetting to defaults: ")).size(), 1);
        QVERIFY(log.contains(QStringLiteral("The unreadable profile list is kept under \"profiles.unreadable\"")));
    }

    // Built as at start-up, the privileged service's clean-up reads the standard domain and runs
    // its probe through the platform only: no process, and nothing written to the user's domain.
    void ownPrivilegedServicesStayOnThePlatform()
    {
        AppStateFixture f;
        // The user's real domain is in play here, not the fixture's store, so the test only reads
        // its keys and compares them before and after.
        const QStringList before = UserDefaults::standard().keys();
        f.buildWithOwnPrivilegedServices();
        QCOMPARE(UserDefaults::standard().keys(), before);
        QVERIFY(f.sim.powerSwitches.calls().isEmpty());
    }

    // A stored value can be unusable in two ways: its type is not the one the setting reads, or
    // the type fits but the content is not understood. Both kinds have rows here.
    void wrongTypesReadAsTheDefaultAndAreNotRewritten_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<UserDefaults::Value>("stored");
        QTest::newRow("limit as text") << "batteryLimitPercent" << UserDefaults::Value::fromString(QStringLiteral("30"));
        // A Boolean is not taken for the number 1: the limit must come out as in an empty store.
        QTest::newRow("limit as a Boolean") << "batteryLimitPercent" << UserDefaults::Value::fromBool(true);
        QTest::newRow("volume as text") << "lidCloseSoundVolume" << UserDefaults::Value::fromString(QStringLiteral("0.5"));
        QTest::newRow("switch as a number") << "resumeOnCharger" << UserDefaults::Value::fromInteger(0);
        QTest::newRow("unknown icon style") << "menuBarIconStyle" << UserDefaults::Value::fromString(QStringLiteral("Thumb"));
        QTest::newRow("unknown language") << "language" << UserDefaults::Value::fromString(QStringLiteral("de"));
        QTest::newRow("corrupt trusted networks") << "trustedNetworks" << UserDefaults::Value::fromData("[{");
        QTest::newRow("corrupt watched apps") << "watchedApps" << UserDefaults::Value::fromString(QStringLiteral("[]"));
        QTest::newRow("duration not JSON") << "defaultSessionDuration" << UserDefaults::Value::fromData("{\"sixty\":{}}");
    }
    // The state built over one bad value is compared with one built over an empty store, property
    // by property. This also catches a bad value that disturbs some other setting.
    void wrongTypesReadAsTheDefaultAndAreNotRewritten()
    {
        QFETCH(QString, key);
        QFETCH(UserDefaults::Value, stored);
        AppStateFixture fresh;
        fresh.build();
        AppStateFixture f;
        f.defaults.setValue(key, stored);
        f.build();
        const QMetaObject& meta = AppState::staticMetaObject;
        // Starting at the class's own offset leaves out what QObject brings along, such as
        // objectName. A writable property added to AppState later is compared without any change
        // here.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            // The icon style and the duration have no empty value for a variant to hold; they are
            // compared below.
            const QLatin1String name(property.name());
            if (property.isWritable() && name != QLatin1String("menuBarIconStyle") && name != QLatin1String("defaultDuration"))
                QCOMPARE(property.read(&f.state()), property.read(&fresh.state()));
        }
        QCOMPARE(f->menuBarIconStyle(), fresh->menuBarIconStyle());
        QCOMPARE(f->defaultDuration(), fresh->defaultDuration());
        // The bad value stays under its key as it was, so falling back to the default costs the
        // user nothing that was stored.
        QCOMPARE(f.defaults.value(key), stored);
    }

    // Numbers are the exception to strict types: a double of 35.0 serves as the whole number 35,
    // and an integer 1 as the volume 1.0. Text holding a number does not convert, as the rows
    // above show.
    void anIntegralNumberOfAnotherKindConverts()
    {
        AppStateFixture f;
        f.defaults.setDouble(QStringLiteral("batteryLimitPercent"), 35.0);
        f.defaults.setInteger(QStringLiteral("heartbeatPipVolume"), 1);
        f.build();
        QCOMPARE(f->batteryLimitPercent(), 35);
        QCOMPARE(f->heartbeatPipVolume(), 1.0f);
    }

    // Reading the settings writes nothing back: only the profile list, its two flags and a past
    // pause are written at construction.
    void constructionWritesOnlyTheProfileKeysAndRemovesAPastPause()
    {
        AppStateFixture f;
        f.defaults.setInteger(QStringLiteral("batteryLimitPercent"), 40);
        f.defaults.setString(QStringLiteral("trustedNetworkAssertionType"), QStringLiteral("noDisplaySleep"));
        f.defaults.setData(QStringLiteral("trustedNetworks"), "not json");
        f.defaults.setData(QStringLiteral("profiles"), Json::encode(Profile::defaultProfiles()));
        f.defaults.setBool(QStringLiteral("aiProfileSeeded"), true);
        // One second before the simulated now, so the pause has already run out when the state is
        // built.
        f.defaults.setDouble(QStringLiteral("automationPausedUntil"), f.sim.clock.now().timeIntervalSinceReferenceDate() - 1);
        QHash<QString, UserDefaults::Value> before = snapshot(f.defaults);
        f.build();
        QHash<QString, UserDefaults::Value> after = snapshot(f.defaults);
        // Taking the flag out checks it and also removes the one key that the build adds, so the
        // rest can be compared as a whole.
        QCOMPARE(after.take(QStringLiteral("profilesMigratedToV2")), UserDefaults::Value::fromBool(true));
        // The list may be encoded anew by the migration, so its bytes are not compared. Only its
        // type is checked, and the key is then left out on both sides.
        QCOMPARE(after.value(QStringLiteral("profiles")).type(), UserDefaults::Type::data);
        before.remove(QStringLiteral("profiles"));
        after.remove(QStringLiteral("profiles"));
        // The removal succeeds only if the pause was there before the build. The comparison below
        // then holds only if the build has deleted it.
        QVERIFY(before.remove(QStringLiteral("automationPausedUntil")));
        QCOMPARE(after, before);
        QCOMPARE(f->batteryLimitPercent(), 40);
        QCOMPARE(f->trustedNetworkAssertionType(), AssertionType::noDisplaySleep);
        // Unreadable networks give an empty list, while their bytes are still in the store, as the
        // comparison of the snapshots has just shown.
        QVERIFY(f->trustedNetworks().isEmpty());
    }

    // A pause is restored only if its end lies strictly ahead, so one that ends exactly now is
    // already over. An open-ended pause is restored too, but needs no timer.
    void storedPauseIsRestoredOnlyWhileInForce_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("timer");
        QTest::newRow("past") << -60.0 << false << false;
        QTest::newRow("exactly now") << 0.0 << false << false;
        QTest::newRow("one hour") << 3600.0 << true << true;
        // NaN marks the open-ended pause, which is stored as the distant future and not as an
        // offset from now.
        QTest::newRow("until resumed") << qQNaN() << true << false;
    }
    void storedPauseIsRestoredOnlyWhileInForce()
    {
        QFETCH(double, offset);
        QFETCH(bool, restored);
        QFETCH(bool, timer);
        AppStateFixture f;
        const Date until = qIsNaN(offset) ? Date::distantFuture() : f.sim.clock.now() + offset;
        f.defaults.setDouble(QStringLiteral("automationPausedUntil"), until.timeIntervalSinceReferenceDate());
        // Each decision with the privileged service installed sets the flag: a count of decisions.
        f.davivUzadadu->installed = true;
        f.build();
        // A restored pause causes exactly one decision during the build. Without one, construction
        // decides nothing.
        QCOMPARE(f.davivUzadadu->disableSleepCalls.size(), restored ? 1 : 0);
        QCOMPARE(f->automationPausedUntil().has_value(), restored);
        QCOMPARE(f.defaults.contains(QStringLiteral("automationPausedUntil")), restored);
        QCOMPARE(f.sim.scheduler.pendingCount(), timer ? 1 : 0);
        if (timer) {
            // The timer fires at the end of the hour and must clear both the live pause and its
            // key. A key left behind would be read again at the next start.
            f.advance(3600);
            QVERIFY(!f->automationPausedUntil());
            QVERIFY(!f.defaults.contains(QStringLiteral("automationPausedUntil")));
        }
    }

    // Setters do not compare with the old value: setting false over false still writes, and still
    // decides where that setting takes part in decisions.
    void everyAssignmentWritesAndRepeatsItsEffect()
    {
        AppStateFixture f;
        // Each decision with the privileged service installed sets the flag: a count of decisions.
        f.davivUzadadu->installed = true;
        f.build();
        f.startManualSession(Duration::indefinite());
        // The build and the session start may have decided already, so the checks below count from
        // here.
        const qsizetype decided = f.davivUzadadu->disableSleepCalls.size();
        QSignalSpy writes(&f.defaults, &UserDefaults::valueChanged);
        f->setAutoActivateOnExternalDisplay(false);
        f->setAutoActivateOnExternalDisplay(false);
        QCOMPARE(writesOf(writes, QStringLiteral("autoActivateOnExternalDisplay")), 2);
        // Each assignment decided again.
        QCOMPARE(f.davivUzadadu->disableSleepCalls.size(), decided + 2);

        f->setShowRemainingTime(true);
        QCOMPARE(writesOf(writes, QStringLiteral("showRemainingTime")), 1);
        // Showing the remaining time is display only: the assignment is written, but the count of
        // decisions stays where it was.
        QCOMPARE(f.davivUzadadu->disableSleepCalls.size(), decided + 2);

        f->setMenuBarIconStyle(MenuBarIconStyle::coffee);
        f->setLanguage(AppLanguage::cs);
        f->setLidCloseSoundVolume(0.25f);
        // Enumerations are stored by name and not by number, so these spellings are part of the
        // stored format.
        QCOMPARE(f.defaults.string(QStringLiteral("menuBarIconStyle")), QStringLiteral("coffee"));
        QCOMPARE(f.defaults.string(QStringLiteral("language")), QStringLiteral("cs"));
        QCOMPARE(f.defaults.value(QStringLiteral("lidCloseSoundVolume")), UserDefaults::Value::fromFloat(0.25f));
        f->setLanguage(AppLanguage::system);
    }

    // While the lid is closed, the latch stands in for the network, here for 300 seconds. Removing
    // that network from the trusted list has to end this at once.
    void removingTheLatchedNetworkDropsTheLatchBeforeDeciding()
    {
        AppStateFixture f;
        f.build();
        const TrustedNetwork home{QUuid::createUuid(), QStringLiteral("Home"), Date(0)};
        const TrustedNetwork office{QUuid::createUuid(), QStringLiteral("Office"), Date(0)};
        f->setTrustedNetworks({home, office});
        f->setTrustedNetworkActivationEnabled(true);
        f.latchTrustedNetwork(QStringLiteral("Home"), 300);
        f.setLidClosed(true);
        f->reevaluateState();
        QVERIFY(f->activeReasons().contains(ActivationReason::trustedNetwork));

        // The setter must drop the latch first and decide afterwards. The other way round, the
        // decision would still see the latch, and the session would stay active, since nothing
        // here asks for another decision.
        f->setTrustedNetworks({office});
        QVERIFY(!f->trustedNetworkLatchedWhileLidClosed());
        QVERIFY(!f->trustedNetworkLatchSSID());
        QVERIFY(!f->isActive());
    }

    // The depth is spread over a text key and the display setting. noSystemSleep stores its name
    // with the display setting off; noDisplaySleep removes the key and turns the display setting
    // on; noIdleSleep is what remains when the key is missing and the display setting is off.
    void defaultSettingsKeepThreeDepthsInTwoKeysAndDecideOnce()
    {
        AppStateFixture f;
        // Each decision with the privileged service installed sets the flag: a count of decisions.
        f.davivUzadadu->installed = true;
        f.build();
        f.startManualSession(Duration::indefinite());
        const QString typeKey = QStringLiteral("defaultSessionAssertionType");
        SessionSettings settings = f->defaultSessionSettings();

        settings.assertionType = AssertionType::noSystemSleep;
        // In the session settings, 0 stands for no limit. It is kept as a switch of its own, so
        // the stored percentage is not overwritten with 0.
        settings.batteryLimitPercent = 0;
        const qsizetype decided = f.davivUzadadu->disableSleepCalls.size();
        f->setDefaultSessionSettings(settings);
        // Several settings change in this call, yet there is one decision for all of them, so no
        // decision is made on a half-applied set.
        QCOMPARE(f.davivUzadadu->disableSleepCalls.size(), decided + 1);
        QCOMPARE(f.defaults.string(typeKey), QStringLiteral("noSystemSleep"));
        QVERIFY(!f->preventDisplaySleep());
        // Switching the limit off keeps the last percentage for later.
        QVERIFY(!f->batteryLimitEnabled());
        QCOMPARE(f->batteryLimitPercent(), 20);
        QCOMPARE(f->defaultSessionSettings(), settings);

        settings.assertionType = AssertionType::noDisplaySleep;
        f->setDefaultSessionSettings(settings);
        // The key has to go. Left in place, it would bring noSystemSleep back as soon as the
        // display setting is switched off.
        QVERIFY(!f.defaults.contains(typeKey));
        QVERIFY(f->preventDisplaySleep());
        QCOMPARE(f->defaultSessionSettings().assertionType, AssertionType::noDisplaySleep);

        settings.assertionType = AssertionType::noIdleSleep;
        f->setDefaultSessionSettings(settings);
        QVERIFY(!f.defaults.contains(typeKey));
        QVERIFY(!f->preventDisplaySleep());
        QCOMPARE(f->defaultSessionSettings().assertionType, AssertionType::noIdleSleep);

        // The display setting wins over whatever the key holds.
        f.defaults.setString(typeKey, QStringLiteral("noSystemSleep"));
        // The key is written behind the state's back to create the conflict: it says
        // noSystemSleep, the display setting says on, and the display setting decides.
        f->setPreventDisplaySleep(true);
        QCOMPARE(f->defaultSessionSettings().assertionType, AssertionType::noDisplaySleep);
    }

    // Permission comes before the name: a connected "Home" still reports the missing permission
    // and is not trusted. With permission, the name must match exactly, including case and spaces,
    // and an empty name counts as no name.
    void trustedWiFiStatus_data()
    {
        QTest::addColumn<WiFiAuthorizationStatus>("authorization");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("ssid"); // "<nil>": none
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("trusted");
        using K = TrustedWiFiStatus::Kind;
        QTest::newRow("trusted") << WiFiAuthorizationStatus::authorized << true << "Home" << int(K::connected) << true;
        QTest::newRow("case differs") << WiFiAuthorizationStatus::authorized << true << "home" << int(K::connected) << false;
        QTest::newRow("trailing space") << WiFiAuthorizationStatus::authorized << true << "Home " << int(K::connected) << false;
        QTest::newRow("empty name") << WiFiAuthorizationStatus::authorized << true << "" << int(K::ssidUnavailable) << false;
        QTest::newRow("no name") << WiFiAuthorizationStatus::authorized << true << "<nil>" << int(K::ssidUnavailable) << false;
        QTest::newRow("off") << WiFiAuthorizationStatus::authorized << false << "<nil>" << int(K::wifiOff) << false;
        QTest::newRow("denied") << WiFiAuthorizationStatus::denied << true << "Home" << int(K::locationDenied) << false;
        QTest::newRow("not asked") << WiFiAuthorizationStatus::notDetermined << true << "Home" << int(K::locationNotDetermined) << false;
        QTest::newRow("unsupported") << WiFiAuthorizationStatus::unsupported << true << "Home" << int(K::locationUnsupported) << false;
    }
    void trustedWiFiStatus()
    {
        QFETCH(WiFiAuthorizationStatus, authorization);
        QFETCH(bool, connected);
        QFETCH(QString, ssid);
        QFETCH(int, kind);
        QFETCH(bool, trusted);
        AppStateFixture f;
        f.build();
        f->setTrustedNetworks({TrustedNetwork{QUuid::createUuid(), QStringLiteral("Home"), Date(0)}});
        // The marker text becomes an absent name here, which keeps the row without a name apart
        // from the row with an empty one.
        f.setWiFi(connected, ssid == QLatin1String("<nil>") ? std::nullopt : std::optional<QString>(ssid), authorization);
        const TrustedWiFiStatus status = f->trustedWiFiStatus();
        QCOMPARE(int(status.kind()), kind);
        QCOMPARE(status.trusted(), trusted);
        // The decision matches the name whatever the location permission says.
        QCOMPARE(f->makePriorityChainInput(f.sim.clock.now()).isOnTrustedNetwork, ssid == QLatin1String("Home"));
    }

    // Dates in the snapshot count only while strictly ahead of now.
    void snapshotDatesAreStrict()
    {
        // Pause and latch both end exactly at now. Asked for now, neither counts; asked for a
        // millisecond earlier, both do. The time passed in decides this, not the clock.
        AppStateFixture f;
        f.build();
        const Date now = f.sim.clock.now();
        f.setPause(now);
        f.latchTrustedNetwork(QStringLiteral("Home"), 0);
        PriorityChainInput input = f->makePriorityChainInput(now);
        QVERIFY(!input.isAutomationPaused);
        QVERIFY(!input.isTrustedNetworkLatchPending);
        input = f->makePriorityChainInput(now - 0.001);
        QVERIFY(input.isAutomationPaused);
        QVERIFY(input.isTrustedNetworkLatchPending);
    }

    // Shows which source each field of the snapshot uses: the global settings without a session,
    // the session's own depth in a manual one, and the profile's values in a profile session.
    void snapshotFollowsTheUserSession()
    {
        AppStateFixture f;
        f.build();
        f->setPreventDisplaySleep(true);
        PriorityChainInput input = f->makePriorityChainInput(f.sim.clock.now());
        QVERIFY(input.preventDisplaySleep);
        QCOMPARE(input.profileAssertionType, std::nullopt);
        QCOMPARE(input.sessionAssertionType, std::nullopt);
        QCOMPARE(input.batteryLimit, 20);

        // A manual session: its own depth, no profile depth, and the global display setting off.
        f->setPreventDisplaySleep(false);
        f.startManualSession(Duration::oneHour());
        f->setPreventDisplaySleep(true);
        input = f->makePriorityChainInput(f.sim.clock.now());
        QVERIFY(!input.preventDisplaySleep);
        QCOMPARE(input.profileAssertionType, std::nullopt);
        QCOMPARE(input.sessionAssertionType, AssertionType::noIdleSleep);
        QVERIFY(input.isTimerRunning);

        // A profile session carries its own limit and screen-saver choice.
        AppStateFixture g;
        // A second fixture keeps the manual session and the changed display setting out of the
        // profile case.
        g.build();
        Profile profile = Profile::defaultProfiles().first();
        profile.overrides.batteryLimitPercent = 35;
        profile.overrides.preventScreenSaver = true;
        // The depth in the overrides differs from the one expected below on purpose: the snapshot
        // must report noDisplaySleep, so this override does not set the depth of a profile
        // session. The limit in the overrides does count, with 35 in place of the global 20.
        profile.overrides.assertionType = AssertionType::noIdleSleep;
        g.startProfileSession(profile);
        input = g->makePriorityChainInput(g.sim.clock.now());
        QCOMPARE(input.profileAssertionType, AssertionType::noDisplaySleep);
        QCOMPARE(input.sessionAssertionType, AssertionType::noDisplaySleep);
        QCOMPARE(input.batteryLimit, 35);
        QCOMPARE(g->effectiveBatteryLimit(), 35);

        // Without the global limit and without a user session there is no limit.
        g->deactivateAll();
        // With the session gone, its limit of 35 goes too, and the global limit is switched off,
        // so the effective limit is 0, which means none.
        g->setBatteryLimitEnabled(false);
        QCOMPARE(g->effectiveBatteryLimit(), 0);
    }

    // Grace counts as work, so a short break does not end the activation. Waiting does not count,
    // because no work has been seen yet.
    void workCountsWhileWorkingOrInGrace_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("working");
        QTest::newRow("off") << 0 << false;
        QTest::newRow("waiting") << 1 << false;
        QTest::newRow("working") << 2 << true;
        QTest::newRow("grace") << 3 << true;
    }
    void workCountsWhileWorkingOrInGrace()
    {
        QFETCH(int, phase);
        QFETCH(bool, working);
        AppStateFixture f;
        f.build();
        // The phase column is an index into this array, so its order must match the rows. The
        // grace phase ends 60 seconds ahead of the simulated clock and is therefore still running
        // when the snapshot is taken.
        const WorkPhase phases[] = {WorkPhase::off(), WorkPhase::waiting(), WorkPhase::working(),
                                    WorkPhase::grace(f.sim.clock.now() + 60)};
        f.setWorkStatus({phases[phase], WorkSample::idle()});
        QCOMPARE(f->makePriorityChainInput(f.sim.clock.now()).isWorking, working);
    }
};

QUELVAR_TEST(AppStateSettingsTest);
#include "AppStateSettingsTest.moc"
