/*
 * Drives the application state with battery, temperature, lid and Wi-Fi readings and checks what
 * each does to the running session, the saved suspended session, the notices and the log. A stop
 * by low battery or heat writes the session to persistence, and a later charger or cooling reading
 * takes it out again, so some tests plant such a record directly instead of running a session
 * first. Order matters in all of them: the baseline reading comes before the one under test,
 * counters and log captures start after the set-up, and the simulated clock has to be moved for
 * the charger wait to pass.
 */
#include "core/AppState.h"
#include "monitors/BatteryMonitor.h"
#include "services/SessionPersistence.h"
#include "support/AppStateFixture.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// Compared as whole strings with the identifiers the fixture collects, so they have to match the
// posted ones exactly.
const QString kBatteryResumed = QStringLiteral("battery-resumed");
const QString kThermalResumed = QStringLiteral("thermal-resumed");
const QString kThermalThrottle = QStringLiteral("thermal-throttle");

// An empty result means no session waits to be restored, which is how the tests tell a consumed
// record from a kept one. The four keys must be the ones saveSuspendedRecord() uses, or a planted
// record would not be found here.
std::optional<SessionPersistence::SavedSession> suspendedRecord(AppStateFixture& f)
{
    return f.persistence->load(QString(SessionPersistence::suspendedTimestampKey), QString(SessionPersistence::suspendedDurationKey),
                               QString(SessionPersistence::suspendedReasonsKey), QString(SessionPersistence::suspendedProfileKey));
}

// Leaves a record as an earlier stop would, so a test can choose its age, length and settings
// without running a session. An indefinite session and one that ended an hour ago are equally easy
// to plant.
void saveSuspendedRecord(AppStateFixture& f, const SessionPersistence::SavedSession& record)
{
    f.persistence->save(record, QString(SessionPersistence::suspendedTimestampKey), QString(SessionPersistence::suspendedDurationKey),
                        QString(SessionPersistence::suspendedReasonsKey), QString(SessionPersistence::suspendedProfileKey));
}

// A manual session of `duration` suspended at `savedAt`.
SessionPersistence::SavedSession manualRecord(Date savedAt, const Duration& duration, std::optional<SessionSettings> settings)
{
    // Passing std::nullopt as settings leaves the record without any of its own, and the program's
    // setting then decides about a resume. The reason is manual alone, so no automatic reason
    // takes part in the restoration.
    SessionPersistence::SavedSession record;
    record.timestamp = savedAt;
    record.duration = duration;
    record.reasons = {ActivationReason::manual};
    record.settings = std::move(settings);
    return record;
}

// Lists one network and switches on activation by trusted networks. The name is compared exactly,
// so a reading of "home" does not match this entry.
void trustHome(AppStateFixture& f)
{
    f->setTrustedNetworks({TrustedNetwork{QUuid::createUuid(), QStringLiteral("Home"), Date(0)}});
    f->setTrustedNetworkActivationEnabled(true);
}

// Each decision ends by sending the sleep-disable flag to an installed privileged service, so the
// calls count the decisions.
void countDecisions(AppStateFixture& f)
{
    // Without an installed service a decision would leave no trace to count. The list is cleared
    // last, so calls from the set-up do not count; call this after the baseline readings and right
    // before the reading under test.
    f.davivUzadadu->installed = true;
    f.davivUzadadu->disableSleepCalls.clear();
}

int decisions(AppStateFixture& f)
{
    // Counts from the last countDecisions(), so a test can ask for exactly one decision, or for
    // none after a repeated lid reading.
    return static_cast<int>(f.davivUzadadu->disableSleepCalls.size());
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table instead, and the
// slot of the same name without the suffix then runs once for each row.
class AppStateHandlersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Follows one session through the whole circle: stopped at 9 % off the charger, kept as a
    // record, and restored once the charger has stayed.
    void aBatteryStopComesBackOnTheCharger()
    {
        AppStateFixture f;
        f.build();
        // A healthy reading off the charger comes first, so that the session can start and the
        // later plug-in is a real step from battery to mains.
        f.receiveBattery(50, false);
        f.startManualSession(Duration::indefinite());
        f.receiveBattery(9, false);
        QVERIFY(!f->isActive());
        QVERIFY(suspendedRecord(f));

        // Plugging in only starts the wait. The session is still stopped after settle() and comes
        // back when the charger has been in for kSettleSeconds.
        f.receiveBattery(10, true);
        f.settle();
        QVERIFY(!f->isActive());
        f.advance(ChargerResumeGate::kSettleSeconds);
        QVERIFY(f->isActive());
        QVERIFY(f->isManuallyActivated());
        // The resume takes the record out, so the next charger reading finds nothing to restore.
        QVERIFY(!suspendedRecord(f));
        QCOMPARE(f.notificationIDs().count(kBatteryResumed), 1);

        // Staying on the charger brings nothing back a second time.
        f.receiveBattery(11, true);
        f.settle();
        QCOMPARE(f.notificationIDs().count(kBatteryResumed), 1);
    }

    // A loose plug below the hard limit: 300 power-source changes in 30 s stop the session once and
    // bring it back once, when the charger has stayed, with one notice each and a short log.
    void aFlappingChargerStopsAndResumesOnce()
    {
        AppStateFixture f;
        f.build();
        // Readings come from a BatteryMonitor over the simulated power sources here, so its part
        // in damping the changes is covered as well. It is declared after the fixture and
        // therefore destroyed first, and the callback's reference to f stays valid for as long as
        // the monitor can call it.
        BatteryMonitor monitor(f.sim.powerSources, f.sim.clock);
        monitor.setOnStateChanged([&f](const BatteryMonitor::State& reading) { f->handleBatteryStateChanged(reading); });
        // The values are set before they are announced, so the monitor finds the new ones when it
        // is told of a change.
        f.sim.powerSources.setBattery(50, false, false);
        f.sim.powerSources.notifyChanged();
        f.startManualSession(Duration::indefinite());
        QVERIFY(f->isActive());
        // Drops the calls made for the first start. The single create call expected at the end
        // then belongs to the resume.
        f.sim.powerAssertions.clearCalls();
        LogCapture capture;

        // Even steps report no charger and odd ones report it, 0.1 s apart, which makes 300 × 0.1
        // = 30 s. Step 0 stops the session at 9 %. Step 299 is odd, so the loop ends plugged in,
        // and until then no spell on the charger has lasted long enough to resume.
        for (int step = 0; step < 300; ++step) {
            const bool charger = step % 2 == 1;
            f.sim.powerSources.setBattery(9, charger, charger);
            f.sim.powerSources.notifyChanged();
            f.advance(0.1);
        }
        // Ends on the charger, which now stays.
        QVERIFY(!f->isActive());
        // From the last plug-in the charger stays for the full wait, which no spell in the loop
        // did.
        f.advance(ChargerResumeGate::kSettleSeconds);
        f.settle();
        QVERIFY(f->isActive());

        QCOMPARE(f.notificationIDs().count(QStringLiteral("battery-hard-limit")), 1);
        QCOMPARE(f.notificationIDs().count(kBatteryResumed), 1);
        QCOMPARE(f.sim.powerAssertions.calls(SimPowerAssertions::Call::create).size(), 1);
        // Debug lines do not count. The others may number ten at most, so a line for each of the
        // 300 changes would fail, and the joined text then shows which lines they were.
        QStringList lines;
        for (const LogRecord& record : capture.records()) {
            if (record.level != LogLevel::debug)
                lines.append(record.text);
        }
        QVERIFY2(lines.size() <= 10, qPrintable(lines.join(u'\n')));
        // Half of the steps report no charger, yet the disconnection is logged once.
        QCOMPARE(capture.startingWith(QStringLiteral("Charger: disconnected")).size(), 1);
    }

    // A plug that stays in long enough each time resumes the session each time. The same notice
    // is not repeated within a minute, but a change of news always goes out: the last notice the
    // user saw says what the session does, also when it stops again a few seconds after a resume.
    void aSlowlyFlappingChargerLeavesTheTrueNoticeLast()
    {
        AppStateFixture f;
        f.build();
        f.receiveBattery(50, false);
        f.startManualSession(Duration::indefinite());
        const QString stopped = QStringLiteral("battery-hard-limit");
        // One cycle takes the charger away at 9 % for a second, which stops the session, and then
        // leaves it in for a second longer than the wait, which brings it back. The level stays
        // the same, so the charger alone makes the difference.
        const auto flap = [&f] {
            f.receiveBattery(9, false);
            f.advance(1);
            f.receiveBattery(9, true);
            f.advance(ChargerResumeGate::kSettleSeconds + 1);
        };
        for (int cycle = 0; cycle < 3; ++cycle) {
            flap();
            QVERIFY(f->isActive());
            f.settle();
            QCOMPARE(f.notificationIDs().constLast(), kBatteryResumed);
        }
        // Three cycles give three stops and three resumes. None is swallowed as a repeat, because
        // a notice of the other kind lies between two of the same kind.
        QCOMPARE(f.notificationIDs().count(stopped), 3);
        QCOMPARE(f.notificationIDs().count(kBatteryResumed), 3);

        // This stop comes about a second after the third resume, the shortest gap between two
        // opposite notices in this test. It is the fourth stop notice and has to be the last one.
        f.receiveBattery(8, false);
        QVERIFY(!f->isActive());
        f.settle();
        QCOMPARE(f.notificationIDs().constLast(), stopped);
        QCOMPARE(f.notificationIDs().count(stopped), 4);
        // The resume before it is no longer on the screen to contradict it.
        QCOMPARE(f.sim.notifications.shown().size(), 1);
        QCOMPARE(f.sim.notifications.shown().constFirst().identifier, stopped);
    }

    // Only the step from battery to mains resumes, and the record's own setting wins over the
    // program's; a record without settings follows the program's.
    void chargerResumeFollowsTheSavedSetting_data()
    {
        // The reading before the charger comes is "battery", "mains" or "none" for no reading at
        // all. An empty recordResumes stands for a record without settings, which is not the same
        // as one that says no.
        QTest::addColumn<QString>("previous");
        QTest::addColumn<std::optional<bool>>("recordResumes");
        QTest::addColumn<bool>("appResumes");
        QTest::addColumn<bool>("resumed");
        // In this row and the next the two settings disagree, so the result shows which of them
        // won: the record's.
        QTest::newRow("battery to mains, record says resume") << "battery" << std::optional<bool>(true) << false << true;
        QTest::newRow("record says no") << "battery" << std::optional<bool>(false) << true << false;
        QTest::newRow("no settings, program says no") << "battery" << std::optional<bool>() << false << false;
        QTest::newRow("no settings, program says resume") << "battery" << std::optional<bool>() << true << true;
        // Here and in the row below both settings ask for a resume. Only the missing step from
        // battery to mains keeps the session down.
        QTest::newRow("first reading at start-up") << "none" << std::optional<bool>(true) << true << false;
        QTest::newRow("already on mains") << "mains" << std::optional<bool>(true) << true << false;
    }
    void chargerResumeFollowsTheSavedSetting()
    {
        QFETCH(QString, previous);
        QFETCH(std::optional<bool>, recordResumes);
        QFETCH(bool, appResumes);
        QFETCH(bool, resumed);
        AppStateFixture f;
        f.build();
        f->setResumeOnCharger(appResumes);
        std::optional<SessionSettings> settings;
        if (recordResumes) {
            settings = f->defaultSessionSettings();
            // Set after the defaults are copied, so the record's value holds whatever the
            // program's setting put there.
            settings->resumeOnCharger = *recordResumes;
        }
        // Saved at the present time and without an end, so the record cannot run out while the
        // charger settles.
        saveSuspendedRecord(f, manualRecord(f.sim.clock.now(), Duration::indefinite(), settings));
        // With "none" the mains reading below is the first one the state gets, and there is no
        // earlier battery reading to step from.
        if (previous != QLatin1String("none"))
            f.receiveBattery(60, previous == QLatin1String("mains"));

        f.receiveBattery(60, true);
        f.advance(ChargerResumeGate::kSettleSeconds);
        // One expected value covers three effects that must agree: a resume activates the session,
        // consumes the record and posts the notice, and without a resume none of the three
        // happens.
        QCOMPARE(f->isActive(), resumed);
        QCOMPARE(!suspendedRecord(f), resumed);
        QCOMPARE(f.notificationIDs().contains(kBatteryResumed), resumed);
    }

    // A record that ran out while the machine was on battery restores nothing: the user is not
    // told a session resumed, and the state is decided once all the same.
    void aRunOutRecordOnTheChargerIsDecidedWithoutANotice()
    {
        AppStateFixture f;
        f.build();
        // Saved 7200 s ago with a length of 3600 s, so the session's time ended an hour before the
        // test begins.
        saveSuspendedRecord(f, manualRecord(f.sim.clock.now() - 7200, Duration::oneHour(), std::nullopt));
        f.receiveBattery(60, false);
        countDecisions(f);

        f.receiveBattery(60, true);
        f.advance(ChargerResumeGate::kSettleSeconds);
        // The plug-in and the wait after it lead to one decision together, even though nothing can
        // be restored.
        QCOMPARE(decisions(f), 1);
        QVERIFY(!f->isActive());
        // The spent record is removed as well, so a later charger step does not try it again.
        QVERIFY(!suspendedRecord(f));
        QVERIFY(!f.notificationIDs().contains(kBatteryResumed));
    }

    // The charger brings the record back while the machine is too hot to run it. A notice about
    // the resume would be untrue at once, so none may go out.
    void aResumeThatTheHeatStopsAgainPostsNoNotice()
    {
        AppStateFixture f;
        f.build();
        saveSuspendedRecord(f, manualRecord(f.sim.clock.now(), Duration::indefinite(), std::nullopt));
        f.receiveBattery(60, false);
        // Critical before the charger comes, so the heat already applies when the session is
        // restored.
        f.setThermalState(ThermalState::critical);

        f.receiveBattery(60, true);
        f.advance(ChargerResumeGate::kSettleSeconds);
        QVERIFY(!f->isActive());
        QVERIFY(!f.notificationIDs().contains(kBatteryResumed));
        // The heat's stop keeps the session for when it cools down.
        QVERIFY(suspendedRecord(f));
    }

    // Every hot reading warns, also a repeated one; cooling down from critical does not.
    void thermalReadings_data()
    {
        QTest::addColumn<ThermalState>("previous");
        QTest::addColumn<ThermalState>("next");
        QTest::addColumn<bool>("throttles");
        QTest::newRow("nominal to serious") << ThermalState::nominal << ThermalState::serious << true;
        // A repeated hot reading warns and decides again but writes no log line, since the state
        // has not changed.
        QTest::newRow("serious again") << ThermalState::serious << ThermalState::serious << true;
        QTest::newRow("serious to critical") << ThermalState::serious << ThermalState::critical << true;
        QTest::newRow("critical again") << ThermalState::critical << ThermalState::critical << true;
        QTest::newRow("nominal to fair") << ThermalState::nominal << ThermalState::fair << false;
        QTest::newRow("critical to serious") << ThermalState::critical << ThermalState::serious << false;
        QTest::newRow("critical to nominal") << ThermalState::critical << ThermalState::nominal << false;
    }
    void thermalReadings()
    {
        QFETCH(ThermalState, previous);
        QFETCH(ThermalState, next);
        QFETCH(bool, throttles);
        AppStateFixture f;
        f.build();
        // The earlier state is in place before the counter and the log capture start, so only the
        // reading under test is measured.
        f.setThermalState(previous);
        countDecisions(f);
        LogCapture log;

        f->handleThermalStateChanged(next);
        f.settle();
        QCOMPARE(f->thermalState(), next);
        QCOMPARE(f.notificationIDs().count(kThermalThrottle), throttles ? 1 : 0);
        // The line names both states and is written only for a change, so equal states expect
        // none.
        const QStringList expectedLines = previous == next
            ? QStringList()
            : QStringList{QStringLiteral("AppState: thermal %1 → %2").arg(rawValue(previous), rawValue(next))};
        QCOMPARE(log.startingWith(QStringLiteral("AppState: thermal")), expectedLines);
        // One decision in each row, also where the reading repeats the state or does not warn.
        QCOMPARE(decisions(f), 1);
    }

    // The session is stopped by heat in both rows. They differ in whether the battery allows it to
    // return when the heat is gone.
    void coolingDownRestoresTheSession_data()
    {
        QTest::addColumn<bool>("batteryLow");
        QTest::newRow("kept awake again") << false;
        QTest::newRow("battery too low to keep awake") << true;
    }
    void coolingDownRestoresTheSession()
    {
        QFETCH(bool, batteryLow);
        AppStateFixture f;
        f.build();
        f.startManualSession(Duration::indefinite());
        f->handleThermalStateChanged(ThermalState::critical);
        QVERIFY(!f->isActive());
        QVERIFY(suspendedRecord(f));
        // Lowered only after the heat has stopped the session, so the record comes from the heat
        // and the battery then stands in the way of restoring it.
        if (batteryLow)
            f.setBattery(5, false);

        // Leaving critical is enough to bring the session back, although serious is still a hot
        // state.
        f->handleThermalStateChanged(ThermalState::serious);
        f.settle();
        QCOMPARE(f->isActive(), !batteryLow);
        QCOMPARE(f.notificationIDs().contains(kThermalResumed), !batteryLow);
        // Only the critical reading warned.
        QCOMPARE(f.notificationIDs().count(kThermalThrottle), 1);
    }

    // A lid close plays the cue for a running session, latches a trusted network for five minutes
    // and tells the low-power mode; a repeated reading does nothing; opening clears the latch.
    void lidClose_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<bool>("soundEnabled");
        QTest::addColumn<bool>("sounds");
        QTest::addColumn<bool>("latched");
        // A lid found closed when the program starts was not closed on anything running.
        QTest::addColumn<bool>("foundAtStart");
        // The only row that latches: it takes both a session held by a trusted network and a lid
        // that is closed while the program runs. It is also the only one with a cue, which needs a
        // running session, the sound switched on and a real close.
        QTest::newRow("trusted network") << "trusted" << true << true << true << false;
        QTest::newRow("manual, sound off") << "manual" << false << false << false << false;
        QTest::newRow("nothing running") << "none" << true << false << false << false;
        QTest::newRow("trusted network, found at start") << "trusted" << true << false << false << true;
        QTest::newRow("manual, found at start") << "manual" << true << false << false << true;
    }
    void lidClose()
    {
        QFETCH(QString, session);
        QFETCH(bool, soundEnabled);
        QFETCH(bool, sounds);
        QFETCH(bool, latched);
        QFETCH(bool, foundAtStart);
        AppStateFixture f;
        f.build();
        f->setLidCloseSoundEnabled(soundEnabled);
        // 0.25 is exact in binary, so the float can be compared for equality below.
        f->setLidCloseSoundVolume(0.25f);
        if (session == QLatin1String("trusted")) {
            trustHome(f);
            // The latch depends on the trusted network being an active reason at the moment of
            // closing, so this is checked before the lid moves.
            f->handleWiFiStateChanged({true, QStringLiteral("Home"), WiFiAuthorizationStatus::authorized});
            QVERIFY(f->activeReasons().contains(ActivationReason::trustedNetwork));
        } else if (session == QLatin1String("manual")) {
            f.startManualSession(Duration::indefinite());
        }
        LogCapture log;

        // Both calls leave the lid closed and tell the low-power mode. Only a change seen while
        // running may play the cue or set the latch.
        if (foundAtStart)
            f->learnLidState(true);
        else
            f->handleLidStateChanged(true);
        QVERIFY(f->isLidClosed());
        QCOMPARE(f.audio->lidCloseVolumes, sounds ? QList<float>{0.25f} : QList<float>{});
        QCOMPARE(f->trustedNetworkLatchedWhileLidClosed(), latched);
        QCOMPARE(f->trustedNetworkLatchSSID(), latched ? std::optional<QString>(QStringLiteral("Home")) : std::nullopt);
        // The clock has not moved since the close, so the deadline is exactly 300 s after the
        // present time.
        QCOMPARE(f->trustedNetworkLatchDeadline(), latched ? std::optional<Date>(f.sim.clock.now() + 300) : std::nullopt);
        // The call is compared with the setting in force, while the log line below spells out
        // autoLPM=true. The test therefore also relies on that setting being on in a new fixture.
        const bool autoLPM = f->settingsInForce().autoEnableLowPowerModeOnLidClose;
        QCOMPARE(f.lowPowerMode->lidClosedCalls, (QList<FakeLowPowerModeController::LidClosedCall>{{latched, autoLPM}}));
        QCOMPARE(log.startingWith(QStringLiteral("AppState: lid")),
                 QStringList{QStringLiteral("AppState: lid %1 trustedActive=%2 autoLPM=true ppInstalled=false")
                                 .arg(foundAtStart ? QStringLiteral("found CLOSED") : QStringLiteral("CLOSED"),
                                      latched ? QStringLiteral("true") : QStringLiteral("false"))});

        // The second closed reading changes nothing, so both lists keep the sizes the first one
        // gave them.
        log.clear();
        countDecisions(f);
        f->handleLidStateChanged(true);
        QVERIFY(log.startingWith(QStringLiteral("AppState: lid")).isEmpty());
        QCOMPARE(decisions(f), 0);
        QCOMPARE(f.audio->lidCloseVolumes.size(), sounds ? 1 : 0);
        QCOMPARE(f.lowPowerMode->lidClosedCalls.size(), 1);

        f->handleLidStateChanged(false);
        QVERIFY(!f->trustedNetworkLatchedWhileLidClosed());
        QVERIFY(!f->trustedNetworkLatchSSID());
        QVERIFY(!f->trustedNetworkLatchDeadline());
        QCOMPARE(f.lowPowerMode->lidOpenedCalls, 1);
        // The count still runs from before the repeated reading, which added nothing, so this one
        // decision belongs to the opening.
        QCOMPARE(decisions(f), 1);
    }

    // A new network name is logged (the name compared exactly); every reading decides once.
    void wifiReadings_data()
    {
        QTest::addColumn<std::optional<QString>>("from");
        QTest::addColumn<std::optional<QString>>("to");
        QTest::addColumn<QString>("line");
        // An empty line in the table means that nothing is logged, and an empty name means that no
        // network is joined.
        const std::optional<QString> home = QStringLiteral("Home");
        QTest::newRow("unchanged") << home << home << QString();
        QTest::newRow("joined") << std::optional<QString>() << home
                                << "AppState: SSID=Home trusted=true connected=true auth=authorized";
        QTest::newRow("left") << home << std::optional<QString>()
                              << "AppState: SSID=<nil> trusted=false connected=false auth=authorized";
        // A name that differs only in case is a new name and is logged, but it is not the trusted
        // one.
        QTest::newRow("other case") << home << std::optional<QString>(QStringLiteral("home"))
                                    << "AppState: SSID=home trusted=false connected=true auth=authorized";
    }
    void wifiReadings()
    {
        QFETCH(std::optional<QString>, from);
        QFETCH(std::optional<QString>, to);
        QFETCH(QString, line);
        AppStateFixture f;
        f.build();
        trustHome(f);
        // The connected flag follows from the name here and in the reading below, so no row has a
        // connection without a name.
        f.setWiFi(from.has_value(), from);
        countDecisions(f);
        LogCapture log;

        f->handleWiFiStateChanged({to.has_value(), to, WiFiAuthorizationStatus::authorized});
        QCOMPARE(f->currentSSID(), to);
        QCOMPARE(f->isWiFiConnected(), to.has_value());
        QCOMPARE(log.startingWith(QStringLiteral("AppState: SSID=")), line.isEmpty() ? QStringList() : QStringList{line});
        QCOMPARE(decisions(f), 1);
        // Two optionals are compared: an empty one never equals the name, and "home" does not
        // either. The reason is expected only in the rows that end on "Home".
        QCOMPARE(f->activeReasons().contains(ActivationReason::trustedNetwork), to == home());
    }

private:
    // An ordinary private function, not a slot, so Qt Test does not run it as a test.
    static std::optional<QString> home() { return QStringLiteral("Home"); }
};

// The .moc file included below holds the meta-object code of a Q_OBJECT class defined in a source
// file; without it the test would not link.
QUELVAR_TEST(AppStateHandlersTest);
#include "AppStateHandlersTest.moc"
