/*
 * Checks who owns the system-wide sleep-disable flag and when the service may set or clear it,
 * using simulated switches and a watchdog that counts calls. The constructor already probes the
 * grant and cleans up after an earlier run, so a test arranges its world first and then builds the
 * service. Ownership lives in two places that have to agree: what the service holds in memory and
 * a record in the settings. The record goes in before the switch is thrown and comes out once the
 * flag has been cleared. Parsing, low-power mode and the installation of the grant are covered as
 * well.
 */
#include "foundation/UserDefaults.h"
#include "platform/sim/SimPlatform.h"
#include "services/DavivUzadaduInstallScript.h"
#include "services/DavivUzadaduService.h"
#include "services/PmsetPowerManagerSwitches.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TemporaryUserDefaults.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <memory>
#include <optional>

using namespace quelvar;

namespace {

// Both keys make up the record: a marker that the flag is ours and the process that set it.
const QString owned = QString(DavivUzadaduService::ownedKey);
const QString ownerPID = QString(DavivUzadaduService::ownerPIDKey);
const QString category = QStringLiteral("DavivUzadadu");
using Call = SimPowerManagerSwitches::Call;
using Run = PowerManagerSwitches::Run;

const Call flagOn{QStringLiteral("-a"), QStringLiteral("disablesleep"), true};
const Call flagOff{QStringLiteral("-a"), QStringLiteral("disablesleep"), false};

// arm() counts every attempt, also a failing one, but armed turns true only when armSucceeds
// allows it. A test can thus tell that arming was tried from whether it worked.
class FakeWatchdog final : public DisableSleepWatchdogProtocol {
public:
    bool arm() override
    {
        ++arms;
        armed = armSucceeds;
        return armSucceeds;
    }
    void disarm() override
    {
        ++disarms;
        armed = false;
    }

    bool armSucceeds = true;
    bool armed = false;
    int arms = 0;
    int disarms = 0;
};

// The simulated machine with the grant in place, an empty settings domain and a watchdog that
// arms; each test changes what it needs before `start()` builds the service.
struct Fixture {
    // The service is declared last, so it is destroyed before the simulated machine, the defaults
    // and the watchdog it works with.
    SimPlatform sim;
    UserDefaults defaults;
    FakeWatchdog watchdog;
    std::unique_ptr<DavivUzadaduService> service;

    // Construction does the start-up work at once: it probes for the grant and handles a record
    // left in the defaults. Whatever should influence that has to be set before this call, as a
    // later change is seen only by later switch calls and probes. The reference returned stays
    // valid until service is replaced or reset.
    DavivUzadaduService& start()
    {
        service = std::make_unique<DavivUzadaduService>(sim.platform(), defaults, watchdog);
        return *service;
    }
    qint32 pid() const { return static_cast<qint32>(sim.identity.pid()); }
    void writeRecord(qint64 pid)
    {
        defaults.setBool(owned, true);
        defaults.setInteger(ownerPID, pid);
    }
    // One leftover key is enough, so a negative result proves that both were removed.
    bool hasRecord() const { return defaults.contains(owned) || defaults.contains(ownerPID); }
    // Both keys have to match: the marker alone, or a pid under a missing marker, does not count.
    bool recordNames(qint64 pid) const
    {
        return defaults.boolValue(owned) == true && defaults.integer(ownerPID) == pid;
    }
};

} // namespace

// addColumn() and QFETCH carry these types through QVariant, which has to know them; the macro
// must stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(PowerManagerSwitches::Run)
Q_DECLARE_METATYPE(std::optional<AdministratorScripts::Error>)
Q_DECLARE_METATYPE(DavivUzadaduInstallResult::Kind)

// Ownership of the sleep-disable flag, the start-up clean-up, the settings report, the low-power
// mode and the installation, on the simulated switches.
class DavivUzadaduServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseSleepDisabled_data()
    {
        // Three answers are possible. A missing line or a 0 means the flag is off, a 1 or the 2 of
        // the last row means it is on, and the bare word means unknown, written as an empty
        // optional.
        QTest::addColumn<QString>("report");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("no report") << QString() << std::optional<bool>(false);
        QTest::newRow("no SleepDisabled line") << QStringLiteral("System-wide power settings:\n standby\t1\n") << std::optional<bool>(false);
        QTest::newRow("word alone") << QStringLiteral(" sleep 1\n SleepDisabled\n") << std::optional<bool>();
        QTest::newRow("tabs and 1") << QStringLiteral("System-wide power settings:\n SleepDisabled\t\t1\n") << std::optional<bool>(true);
        QTest::newRow("0") << QStringLiteral(" SleepDisabled 0\n hibernatemode 3\n") << std::optional<bool>(false);
        QTest::newRow("other value") << QStringLiteral("SleepDisabled  2") << std::optional<bool>(true);
    }

    void parseSleepDisabled()
    {
        QFETCH(QString, report);
        QFETCH(std::optional<bool>, expected);
        test::LogCapture log;
        QCOMPARE(DavivUzadaduService::parseSleepDisabled(report), expected);
        // The error is expected exactly when the answer is unknown; a missing line is normal and
        // stays silent.
        QCOMPARE(log.contains(QStringLiteral("SleepDisabled line carries no value — treating the veto as unknown"), LogLevel::error),
            !expected.has_value());
    }

    void settingWritesTheRecordBeforeTheSwitchAndArmsTheLifeline()
    {
        Fixture f;
        auto& service = f.start();
        QList<bool> recordAtSwitch;
        // Runs while the switch is being thrown, so it sees the record as it stands at that
        // moment. A process that dies right after the switch thus leaves a record the next start
        // can act on. The list compared below also shows that one call was made.
        f.sim.powerSwitches.setOnSet([&](const Call&) { recordAtSwitch.append(f.recordNames(f.pid())); });
        test::LogCapture log;

        QVERIFY(service.setDisableSleep(true, false));
        QCOMPARE(recordAtSwitch, QList<bool>{true});
        QVERIFY(f.watchdog.armed);
        QVERIFY(service.holdsDisableSleep());
        QCOMPARE(log.texts(category), (QStringList{QStringLiteral("pmset -a disablesleep 1 — invoking via sudo -n"),
                                          QStringLiteral("pmset -a disablesleep 1 OK")}));

        // Asking again makes no call; forcing calls again and arms again.
        QVERIFY(service.setDisableSleep(true, false));
        // Still one call: the second request found the flag held and, unforced, left the switch
        // alone.
        QCOMPARE(f.sim.powerSwitches.calls(), QList<Call>{flagOn});
        QVERIFY(service.setDisableSleep(true, true));
        QCOMPARE(f.sim.powerSwitches.calls(), (QList<Call>{flagOn, flagOn}));
        QCOMPARE(f.watchdog.arms, 2);

        QVERIFY(service.setDisableSleep(false, false));
        QCOMPARE(f.sim.powerSwitches.calls().last(), flagOff);
        QCOMPARE(f.watchdog.disarms, 1);
        QVERIFY(!service.holdsDisableSleep());
        QVERIFY(!f.hasRecord());
    }

    // Settings are written at the end of an event-loop turn; this record cannot wait for that.
    void theRecordIsOnDiskWhenTheSwitchIsThrown()
    {
        SimPlatform sim;
        test::TemporaryUserDefaults store;
        FakeWatchdog watchdog;
        DavivUzadaduService service(sim.platform(), store.defaults(), watchdog);
        const auto pid = static_cast<qint64>(sim.identity.pid());
        QList<bool> recordOnDisk;
        // Opens the settings file a second time, inside the callback, so a value that is still
        // only in the memory of store.defaults() does not count.
        sim.powerSwitches.setOnSet([&](const Call&) {
            const UserDefaults onDisk(store.filePath());
            recordOnDisk.append(onDisk.boolValue(owned) == true && onDisk.integer(ownerPID) == pid);
        });

        QVERIFY(service.setDisableSleep(true, false));
        QCOMPARE(recordOnDisk, QList<bool>{true});
    }

    void aFlagThisRunDidNotSetIsNeverCleared()
    {
        Fixture f;
        auto& service = f.start();
        // Even forced, clearing is a no-op that reports success when this run does not hold the
        // flag: no switch, no disarming.
        QVERIFY(service.setDisableSleep(false, true));
        QVERIFY(f.sim.powerSwitches.calls().isEmpty());
        QCOMPARE(f.watchdog.disarms, 0);
    }

    void withoutTheGrantNothingIsSet()
    {
        Fixture f;
        f.sim.powerSwitches.setProbeOutcome(Run{1, {}});
        auto& service = f.start();
        QVERIFY(!service.isInstalled());
        // Forcing does not get past the missing grant, and no record may stay behind, or the next
        // start would try to clear a flag that was not set.
        QVERIFY(!service.setDisableSleep(true, true));
        QVERIFY(f.sim.powerSwitches.calls().isEmpty());
        QVERIFY(!f.hasRecord());
    }

    void aLifelineThatCannotArmRollsTheFlagBack()
    {
        Fixture f;
        f.watchdog.armSucceeds = false;
        auto& service = f.start();
        test::LogCapture log;
        QVERIFY(!service.setDisableSleep(true, false));
        // The flag goes on first and the watchdog is armed after it, so a failed arming has to be
        // answered with a second call that switches the flag off.
        QCOMPARE(f.sim.powerSwitches.calls(), (QList<Call>{flagOn, flagOff}));
        QVERIFY(log.contains(QStringLiteral("no disablesleep watchdog — rolling SleepDisabled back"), LogLevel::error));
        QVERIFY(!service.holdsDisableSleep());
        QVERIFY(!f.hasRecord());
    }

    void aRollbackThatFailsKeepsHoldingTheFlag()
    {
        Fixture f;
        f.watchdog.armSucceeds = false;
        f.sim.powerSwitches.setOutcome(flagOff.scope, flagOff.key, false, Run{1, {}});
        auto& service = f.start();
        QVERIFY(!service.setDisableSleep(true, false));
        // The flag is still on, so the service has to keep the claim and the record; otherwise
        // neither a later release nor the next start would clear it.
        QVERIFY(service.holdsDisableSleep());
        QVERIFY(f.recordNames(f.pid()));
    }

    // A switch that fails, or does not finish, changes nothing of who holds the flag.
    void aFailedSwitchKeepsOwnershipAsItWas_data()
    {
        QTest::addColumn<Run>("failure");
        QTest::addColumn<QString>("failureLine");
        // The %1 takes the word true or false, depending on which switch failed. The line of the
        // second row has none, as it carries just the reason the run gave.
        QTest::newRow("refused") << Run{1, {}} << QStringLiteral("pmset -a disablesleep %1 failed: status 1");
        QTest::newRow("did not finish") << Run{std::nullopt, QStringLiteral("no answer within 10 s")}
                                        << QStringLiteral("pmset exec failed: no answer within 10 s");
    }

    void aFailedSwitchKeepsOwnershipAsItWas()
    {
        QFETCH(Run, failure);
        QFETCH(QString, failureLine);

        Fixture f;
        auto& service = f.start();
        f.sim.powerSwitches.setOutcome(flagOn.scope, flagOn.key, true, failure);
        test::LogCapture log;
        QVERIFY(!service.setDisableSleep(true, false));
        // Fills in the word only where the text has a place for it, as arg() on a text without one
        // would print a warning.
        const auto line = [&](const char* enabled) {
            return failureLine.contains(QStringLiteral("%1")) ? failureLine.arg(QLatin1StringView(enabled)) : failureLine;
        };
        QVERIFY(log.contains(line("true"), LogLevel::error));
        QVERIFY(!service.holdsDisableSleep());
        // The record was written ahead of the switch, so the failure has to take it back.
        QVERIFY(!f.hasRecord());

        // Held already: a failed re-assertion keeps holding.
        f.sim.powerSwitches.setOutcome(flagOn.scope, flagOn.key, true, Run{0, {}});
        QVERIFY(service.setDisableSleep(true, false));
        f.sim.powerSwitches.setOutcome(flagOn.scope, flagOn.key, true, failure);
        // Forced, since a plain repeat would make no call and could not fail.
        QVERIFY(!service.setDisableSleep(true, true));
        QVERIFY(service.holdsDisableSleep());
        QVERIFY(f.recordNames(f.pid()));

        // A failed release keeps holding, the lifeline armed and the record in place.
        f.sim.powerSwitches.setOutcome(flagOff.scope, flagOff.key, false, failure);
        // Nothing may be given up before the switch has succeeded: the flag is still on, so the
        // watchdog and the record are still needed.
        QVERIFY(!service.setDisableSleep(false, false));
        QVERIFY(log.contains(line("false"), LogLevel::error));
        QVERIFY(service.holdsDisableSleep());
        QVERIFY(f.watchdog.armed);
        QVERIFY(f.recordNames(f.pid()));
    }

    void startUpCleanUp_data()
    {
        QTest::addColumn<qint64>("recordedPID");
        QTest::addColumn<QList<RunningApplication>>("applications");
        QTest::addColumn<QByteArray>("executable"); // of the recorded process; empty: no such process
        QTest::addColumn<bool>("cleared");

        const QByteArray ownExecutable = QByteArrayLiteral("/opt/quelvar/bin/quelvar");
        const QList<RunningApplication> none;
        // Puts one application at pid 900, the pid the rows for a live or reused owner record.
        const auto application = [](std::optional<QString> identifier) {
            RunningApplication app;
            app.pid = 900;
            app.bundleIdentifier = std::move(identifier);
            return QList<RunningApplication>{app};
        };
        // This process has the recorded pid itself, so the record must come from an earlier run
        // that had the same one; the matching executable does not count as a live owner.
        QTest::newRow("our own pid") << qint64(4242) << none << ownExecutable << true;
        QTest::newRow("no pid") << qint64(0) << none << QByteArray() << true;
        QTest::newRow("owner gone") << qint64(900) << none << QByteArray() << true;
        QTest::newRow("live copy in the registry") << qint64(900) << application(QStringLiteral("com.mirtel.app")) << QByteArray() << false;
        // The registry is believed over the executable: a foreign identifier settles it, even
        // though the executable is our own.
        QTest::newRow("another application reusing the pid") << qint64(900) << application(QStringLiteral("org.example.editor")) << ownExecutable << true;
        QTest::newRow("application without identifier") << qint64(900) << application(std::nullopt) << QByteArray() << true;
        QTest::newRow("live copy by its executable") << qint64(900) << none << ownExecutable << false;
        QTest::newRow("another process reusing the pid") << qint64(900) << none << QByteArrayLiteral("/usr/bin/bash") << true;
        // Too large for a 32-bit pid: 1 << 40 is 1099511627776, and cutting it to 32 bits would
        // leave 0. No live process can match it, so the flag is cleared.
        QTest::newRow("pid beyond 32 bits") << (qint64(1) << 40) << none << QByteArray() << true;
    }

    void startUpCleanUp()
    {
        QFETCH(qint64, recordedPID);
        QFETCH(QList<RunningApplication>, applications);
        QFETCH(QByteArray, executable);
        QFETCH(bool, cleared);

        Fixture f;
        f.writeRecord(recordedPID);
        f.sim.runningApplications.setApplications(applications);
        if (!executable.isEmpty())
            f.sim.processes.addProcess({static_cast<qint32>(recordedPID & 0xffffffff), "quelvar", executable, std::nullopt});
        test::LogCapture log;
        auto& service = f.start();

        if (cleared) {
            QCOMPARE(f.sim.powerSwitches.calls(), QList<Call>{flagOff});
            QVERIFY(log.contains(QStringLiteral("SleepDisabled left on by a previous run — clearing it"), LogLevel::error));
            QVERIFY(!f.hasRecord());
            QVERIFY(!service.holdsDisableSleep());
        } else {
            QVERIFY(f.sim.powerSwitches.calls().isEmpty());
            QVERIFY(log.contains(QStringLiteral("SleepDisabled belongs to running Mirtel pid 900 — leaving it"), LogLevel::info));
            QVERIFY(f.recordNames(900));
        }
    }

    void aFailedCleanUpTakesTheFlagOver()
    {
        Fixture f;
        f.writeRecord(31337);
        f.sim.powerSwitches.setOutcome(flagOff.scope, flagOff.key, false, Run{1, {}});
        auto& service = f.start();
        QVERIFY(service.holdsDisableSleep());
        QVERIFY(f.recordNames(f.pid()));

        // Its own release tries the clearing again.
        f.sim.powerSwitches.setOutcome(flagOff.scope, flagOff.key, false, Run{0, {}});
        QVERIFY(service.setDisableSleep(false, false));
        QVERIFY(!f.hasRecord());
    }

    void installationStatusIsLoggedOnlyWhenItChanges()
    {
        // Captures before start(), because the first probe runs and logs in the constructor.
        test::LogCapture log;
        {
            Fixture f;
            QVERIFY(f.start().isInstalled());
            QCOMPARE(log.count(QStringLiteral("DavivUzadadu installation status: INSTALLED")), 1);
            f.sim.powerSwitches.setProbeOutcome(Run{1, {}});
            QVERIFY(!f.service->refreshInstallationStatus());
            QVERIFY(log.contains(QStringLiteral("DavivUzadadu installation status: NOT INSTALLED"), LogLevel::info));
        }
        log.clear();
        Fixture unreachable;
        unreachable.sim.powerSwitches.setProbeOutcome(Run{std::nullopt, QStringLiteral("logind is not reachable")});
        QVERIFY(!unreachable.start().isInstalled());
        // The service starts out as not installed, so a probe without an answer changes nothing:
        // the failure is logged, but no status line follows.
        QCOMPARE(log.texts(category), QStringList{QStringLiteral("DavivUzadadu probe failed: logind is not reachable")});
    }

    void sleepDisabledIsReadFromTheSettingsReport()
    {
        Fixture f;
        auto& service = f.start();
        test::LogCapture log;
        f.sim.powerSwitches.setSettingsReport(BoundedProcess::Result{0, QStringLiteral(" SleepDisabled\t\t1\n")});
        QCOMPARE(service.isSleepDisabled(), std::optional<bool>(true));
        // The same text with exit status 1: a report from a failed command is not used, even if it
        // can be parsed.
        f.sim.powerSwitches.setSettingsReport(BoundedProcess::Result{1, QStringLiteral(" SleepDisabled\t\t1\n")});
        QCOMPARE(service.isSleepDisabled(), std::nullopt);
        f.sim.powerSwitches.setSettingsReport(std::nullopt);
        QCOMPARE(service.isSleepDisabled(), std::nullopt);
        QCOMPARE(log.count(QStringLiteral("could not read SleepDisabled from pmset -g")), 2);
    }

    void lowPowerModeSparesRepeatsAndKeepsItsCacheOnFailure()
    {
        Fixture f;
        auto& service = f.start();
        const Call on{QStringLiteral("-b"), QStringLiteral("lowpowermode"), true};
        const Call off{QStringLiteral("-b"), QStringLiteral("lowpowermode"), false};
        QVERIFY(service.setLowPowerMode(true, false));
        QVERIFY(service.setLowPowerMode(true, false));
        QCOMPARE(f.sim.powerSwitches.calls(), QList<Call>{on});
        f.sim.powerSwitches.setOutcome(off.scope, off.key, false, Run{1, {}});
        QVERIFY(!service.setLowPowerMode(false, false));
        // The first failed attempt must not be cached. The cache still says on, so asking for off
        // again makes a new call; had it been updated, the list would end after on, off.
        QVERIFY(!service.setLowPowerMode(false, false));
        QCOMPARE(f.sim.powerSwitches.calls(), (QList<Call>{on, off, off}));
    }

    // The sudo route: every run bounded by 10 s, one that does not finish fails like a refusal.
    void pmsetRunsAreBoundedAndAnOverrunKeepsOwnership()
    {
        Fixture f;
        // Builds the real sudo command lines over a simulated process runner, which answers by
        // program and arguments.
        PmsetPowerManagerSwitches pmset(f.sim.boundedProcess);
        const QString sudo = QStringLiteral("/usr/bin/sudo");
        // With -l sudo only tells whether the command is allowed and does not run it; -n keeps it
        // from asking for a password.
        f.sim.boundedProcess.setResult(sudo, {"-n", "-l", "/usr/bin/pmset", "-a", "disablesleep", "0"}, BoundedProcess::Result{0, {}});
        f.sim.boundedProcess.setResult(sudo, {"-n", "/usr/bin/pmset", "-a", "disablesleep", "1"}, BoundedProcess::Result{0, {}});
        // The release gets no result, as a run the runner ended at its time-out.
        Platform platform = f.sim.platform();
        platform.powerSwitches = &pmset;
        DavivUzadaduService service(platform, f.defaults, f.watchdog);
        QVERIFY(service.isInstalled());
        QVERIFY(service.setDisableSleep(true, false));
        test::LogCapture log;
        QVERIFY(!service.setDisableSleep(false, false));
        QVERIFY(log.contains(QStringLiteral("pmset exec failed: /usr/bin/sudo could not be started or did not finish within 10 s"), LogLevel::error));
        QVERIFY(service.holdsDisableSleep());
        QVERIFY(f.watchdog.armed);
        QVERIFY(f.recordNames(f.pid()));

        const auto calls = f.sim.boundedProcess.calls();
        QCOMPARE(calls.size(), 3);
        for (const auto& call : calls)
            QCOMPARE(call.timeout, 10.0);
        QCOMPARE(calls.last().arguments, (QStringList{"-n", "/usr/bin/pmset", "-a", "disablesleep", "0"}));
        // Reading the settings has no scripted result either. It goes without sudo and with a
        // shorter limit, 3 s instead of 10.
        QCOMPARE(pmset.readSettings(), std::nullopt);
        QCOMPARE(f.sim.boundedProcess.calls().last(), (SimBoundedProcess::Call{QStringLiteral("/usr/bin/pmset"), {"-g"}, 3.0}));
    }

    void performInstallMapsWhatTheScriptReported_data()
    {
        using Error = AdministratorScripts::Error;
        using Kind = DavivUzadaduInstallResult::Kind;
        QTest::addColumn<std::optional<Error>>("error");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logLine"); // empty: none
        QTest::newRow("no error") << std::optional<Error>() << Kind::success << QString() << QString();
        // Cancelling is the user's choice, not a failure: no message and no log line.
        QTest::newRow("cancelled") << std::optional<Error>(Error{-128, QStringLiteral("User canceled.")})
                                   << Kind::userCancelled << QString() << QString();
        QTest::newRow("visudo") << std::optional<Error>(Error{1, QStringLiteral("Visudo: fragment: bad")})
                                << Kind::validationFailed << QStringLiteral("Visudo: fragment: bad")
                                << QStringLiteral("DavivUzadadu install failed: code=1 msg=Visudo: fragment: bad");
        QTest::newRow("parse error") << std::optional<Error>(Error{1, QStringLiteral(">>> PARSE ERROR near line 2 <<<")})
                                     << Kind::validationFailed << QStringLiteral(">>> PARSE ERROR near line 2 <<<")
                                     << QStringLiteral("DavivUzadadu install failed: code=1 msg=>>> PARSE ERROR near line 2 <<<");
        QTest::newRow("other") << std::optional<Error>(Error{-60005, QStringLiteral("install: not permitted")})
                               << Kind::installFailed << QStringLiteral("install: not permitted")
                               << QStringLiteral("DavivUzadadu install failed: code=-60005 msg=install: not permitted");
        // An error is a failure by being there, even with code 0 and no text; the message then
        // reads unknown.
        QTest::newRow("nothing readable") << std::optional<Error>(Error{})
                                          << Kind::installFailed << QStringLiteral("unknown")
                                          << QStringLiteral("DavivUzadadu install failed: code=0 msg=unknown");
    }

    void performInstallMapsWhatTheScriptReported()
    {
        QFETCH(std::optional<AdministratorScripts::Error>, error);
        QFETCH(DavivUzadaduInstallResult::Kind, kind);
        QFETCH(QString, message);
        QFETCH(QString, logLine);
        SimAdministratorScripts scripts;
        scripts.setError(error);
        test::LogCapture log;
        const auto result = DavivUzadaduService::performInstall(scripts, QStringLiteral("/opt/q/fragment.sudoers"));
        QCOMPARE(result.kind(), kind);
        QCOMPARE(result.message(), message);
        QCOMPARE(scripts.sources(),
            QStringList{DavivUzadaduInstallScript::administratorScriptSource(DavivUzadaduInstallScript::buildInstallScript(
                QStringLiteral("/opt/q/fragment.sudoers"), QStringLiteral("/etc/sudoers.d/mirtel-davivuzadadu")))});
        QCOMPARE(log.texts(category), logLine.isEmpty() ? QStringList() : QStringList{logLine});
    }

    void installationReportsOnTheMainThreadAndRefreshesOnSuccess()
    {
        Fixture f;
        f.sim.powerSwitches.setProbeOutcome(Run{1, {}});
        auto& service = f.start();
        std::optional<DavivUzadaduInstallResult> result;
        const auto record = [&](DavivUzadaduInstallResult r) { result = r; };

        service.installBundledFragment(record);
        QVERIFY(!result); // delivered later, never inside the call
        QVERIFY(test::waitUntil([&] { return result.has_value(); }));
        QCOMPARE(*result, DavivUzadaduInstallResult::bundleResourceMissing());

        f.sim.bundleResources.setPath(QStringLiteral("mirtel-davivuzadadu"), QStringLiteral("sudoers"), QStringLiteral("/opt/q/f.sudoers"));
        f.sim.administratorScripts.setError(AdministratorScripts::Error{-128, {}});
        // Emptied before each new request, or the wait would end at once on the previous result.
        result.reset();
        service.installBundledFragment(record);
        QVERIFY(test::waitUntil([&] { return result.has_value(); }));
        QCOMPARE(*result, DavivUzadaduInstallResult::userCancelled());
        // Still the single probe from start(): neither the missing resource nor the cancelled
        // installation asked again.
        QCOMPARE(f.sim.powerSwitches.probeCount(), 1);

        f.sim.administratorScripts.setError(std::nullopt);
        f.sim.powerSwitches.setProbeOutcome(Run{0, {}});
        result.reset();
        service.installBundledFragment(record);
        QVERIFY(test::waitUntil([&] { return result.has_value(); }));
        QCOMPARE(*result, DavivUzadaduInstallResult::success());
        // Nothing here calls refreshInstallationStatus(), so the new status shows that a
        // successful installation probes by itself.
        QVERIFY(service.isInstalled());
    }

    void aServiceThatIsGoneGetsNoInstallationResult()
    {
        Fixture f;
        // With a path in place the installation gets past the resource check, so there is a script
        // result that could be delivered.
        f.sim.bundleResources.setPath(QStringLiteral("mirtel-davivuzadadu"), QStringLiteral("sudoers"), QStringLiteral("/opt/q/f.sudoers"));
        bool called = false;
        f.start().installBundledFragment([&](DavivUzadaduInstallResult) { called = true; });
        // The queue finishes its work before the service goes; what it posted back is delivered
        // here, to nobody.
        f.service.reset();
        // Without this turn of the event loop the callback could not have run anyway, and the
        // check below would prove nothing.
        test::drainPostedEvents();
        QVERIFY(!called);
    }
};

QUELVAR_TEST(DavivUzadaduServiceTest);
#include "DavivUzadaduServiceTest.moc"
