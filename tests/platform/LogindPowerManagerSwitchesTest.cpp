#include "foundation/UserDefaults.h"
#include "platform/linux/LogindPowerManagerSwitches.h"
#include "platform/sim/SimPlatform.h"
#include "services/DavivUzadaduService.h"
#include "services/LowPowerModeController.h"
#include "services/NotificationService.h"
#include "support/DBusMockBus.h"
#include "platform/linux/DBusServiceCall.h"
#include "support/EventLoop.h"
#include "support/FullDisk.h"
#include "support/LogCapture.h"
#include "support/SystemBusNames.h"
#include "support/TestRegistry.h"
#include "LinuxLidRig.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>

using namespace quelvar;

namespace {

const QString disableSleep = QStringLiteral("disablesleep");
const QString lowPowerMode = QStringLiteral("lowpowermode");

struct Inhibitor {
    QString what, who, why, mode;

    bool isOurLidSwitchBlock() const
    {
        return what == QStringLiteral("handle-lid-switch:sleep") && who == QStringLiteral("Quelvar") && mode == QStringLiteral("block");
    }
};

// What logind lists, read as any client would.
QList<Inhibitor> listInhibitors(test::DBusMockBus& bus)
{
    QList<Inhibitor> inhibitors;
    const auto reply = bus.call(test::kLogindService, test::kLogindPath, test::kLogindManager, QStringLiteral("ListInhibitors"));
    const auto list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        Inhibitor inhibitor;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> uid >> pid;
        list.endStructure();
        inhibitors.append(inhibitor);
    }
    list.endArray();
    return inhibitors;
}

QString activeProfile(test::DBusMockBus& bus)
{
    const auto reply = bus.call(test::kPowerProfiles, test::kPowerProfilesPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
        {test::kPowerProfiles, QStringLiteral("ActiveProfile")});
    return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
}

void chooseProfile(test::DBusMockBus& bus, const QString& profile)
{
    bus.call(test::kPowerProfiles, test::kPowerProfilesPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
        {test::kPowerProfiles, QStringLiteral("ActiveProfile"), QVariant::fromValue(QDBusVariant(profile))});
}

// power-profiles-daemon as it keeps holds: given up by their holder, or by the daemon when the
// user chooses a profile or the holder leaves the bus. `withHolds` false: an older daemon
// without them.
bool startProfiles(test::DBusMockBus& bus, const QString& active, bool withHolds = true)
{
    return bus.startTemplate(QStringLiteral(QUELVAR_PROFILES_MOCK), test::kPowerProfiles,
        {{QStringLiteral("ActiveProfile"), active}, {QStringLiteral("HoldProfile"), withHolds}});
}

// Another process switches the low-power mode on through the adapter, to be killed.
struct Holder {
    QProcess process;

    // The switch's answer: "0" when the mode is on.
    QString start(test::DBusMockBus& bus, const QString& recordPath)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(QUELVAR_LOW_POWER_MODE_HOLDER), {bus.address(), recordPath});
        if (!process.waitForStarted() || !test::waitUntil([&] { return process.canReadLine(); }, 15000))
            return QStringLiteral("no answer");
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    void kill()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished();
    }
};

using test::LidCloses;
using test::Watchdog;

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::optional<bool> reportedFlag(LogindPowerManagerSwitches& switches)
{
    const auto report = switches.readSettings();
    if (!report || report->status != 0)
        return std::nullopt;
    return DavivUzadaduService::parseSleepDisabled(report->output);
}

// Switches the lid-switch block on, which asks logind without waiting, and waits for its grant.
bool blockLid(LogindPowerManagerSwitches& switches)
{
    const auto run = switches.set(QStringLiteral("-a"), disableSleep, true);
    return run.status == 0 && test::waitUntil([&] { return switches.holdsInhibitor(); });
}

// The flag as a reader that must not wait gets it: nothing before the call returns, then the
// answer; absent when no answer came within the deadline.
std::optional<std::optional<bool>> requestedFlag(LogindPowerManagerSwitches& switches, QObject& reader)
{
    std::optional<std::optional<bool>> answer;
    switches.requestSleepDisabled(&reader, [&answer](std::optional<bool> disabled) { answer = disabled; });
    if (answer.has_value() || !test::waitUntil([&] { return answer.has_value(); }))
        return std::nullopt;
    return answer;
}

} // namespace

// The Linux switches against logind and power-profiles-daemon mocks on a private bus.
class LogindPowerManagerSwitchesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theFlagIsALidSwitchBlockHeldWhileSet()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        LogindPowerManagerSwitches switches(bus.connection());
        QCOMPARE(switches.probe().status, std::optional<qint32>(0));
        QCOMPARE(reportedFlag(switches), std::optional<bool>(false));

        QVERIFY(blockLid(switches));
        QVERIFY(blockLid(switches)); // held once
        auto inhibitors = listInhibitors(bus);
        QCOMPARE(inhibitors.size(), 1);
        QCOMPARE(inhibitors[0].what, QStringLiteral("handle-lid-switch:sleep"));
        QCOMPARE(inhibitors[0].who, QStringLiteral("Quelvar"));
        QCOMPARE(inhibitors[0].mode, QStringLiteral("block"));
        QCOMPARE(reportedFlag(switches), std::optional<bool>(true));

        QCOMPARE(switches.set(QStringLiteral("-a"), disableSleep, false).status, std::optional<qint32>(0));
        QVERIFY(!switches.holdsInhibitor());
        QVERIFY(test::waitUntil([&] { return listInhibitors(bus).isEmpty(); }));
        QCOMPARE(reportedFlag(switches), std::optional<bool>(false));
    }

    void theFlagIsAskedForWithoutWaiting()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        LogindPowerManagerSwitches switches(bus.connection());
        QObject reader;
        QCOMPARE(requestedFlag(switches, reader), std::optional<std::optional<bool>>(false));
        QVERIFY(blockLid(switches));
        QCOMPARE(requestedFlag(switches, reader), std::optional<std::optional<bool>>(true));

        // A reader gone before the answer is not called; a later reader's answer shows that the
        // first one's has come meanwhile.
        bool goneReaderCalled = false;
        {
            QObject gone;
            switches.requestSleepDisabled(&gone, [&](std::optional<bool>) { goneReaderCalled = true; });
        }
        QCOMPARE(requestedFlag(switches, reader), std::optional<std::optional<bool>>(true));
        QVERIFY(!goneReaderCalled);
    }

    void anotherProgramsDelayOrPartialInhibitorIsNoFlag()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        // Held by the test itself, as another program would.
        const auto delay = bus.call(test::kLogindService, test::kLogindPath, test::kLogindManager, QStringLiteral("Inhibit"),
            {QStringLiteral("handle-lid-switch:sleep"), QStringLiteral("other"), QStringLiteral("why"), QStringLiteral("delay")});
        const auto lidOnly = bus.call(test::kLogindService, test::kLogindPath, test::kLogindManager, QStringLiteral("Inhibit"),
            {QStringLiteral("handle-lid-switch"), QStringLiteral("desktop"), QStringLiteral("why"), QStringLiteral("block")});
        QCOMPARE(listInhibitors(bus).size(), 2);
        LogindPowerManagerSwitches switches(bus.connection());
        QCOMPARE(reportedFlag(switches), std::optional<bool>(false));
        const auto sleepBlock = bus.call(test::kLogindService, test::kLogindPath, test::kLogindManager, QStringLiteral("Inhibit"),
            {QStringLiteral("sleep:handle-lid-switch"), QStringLiteral("other"), QStringLiteral("why"), QStringLiteral("block")});
        QCOMPARE(reportedFlag(switches), std::optional<bool>(true));
    }

    void withoutLogindNothingIsReachable()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.isValid());
        LogindPowerManagerSwitches switches(bus.connection());
        const auto probe = switches.probe();
        QVERIFY(!probe.status);
        QVERIFY(probe.error.startsWith(QStringLiteral("logind is not reachable")));
        QVERIFY(!switches.set(QStringLiteral("-a"), disableSleep, true).status);
        test::LogCapture log;
        QCOMPARE(switches.readSettings(), std::nullopt);
        QCOMPARE(log.startingWith(QStringLiteral("Cannot read the lid-switch inhibitors: ")).size(), 1);
        QObject reader;
        QCOMPARE(requestedFlag(switches, reader), std::optional<std::optional<bool>>(std::optional<bool>()));
    }

    void aMalformedInhibitorListIsAReportThatFailed()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startObject(test::kLogindService, test::kLogindPath, test::kLogindManager));
        const auto added = bus.mock(test::kLogindService, test::kLogindPath, QStringLiteral("AddMethod"),
            {test::kLogindManager, QStringLiteral("ListInhibitors"), QString(), QStringLiteral("s"), QStringLiteral("ret = 'none'")});
        QCOMPARE(added.type(), QDBusMessage::ReplyMessage);
        LogindPowerManagerSwitches switches(bus.connection());
        test::LogCapture log;
        QCOMPARE(switches.readSettings(), std::nullopt);
        QCOMPARE(log.texts(QStringLiteral("DavivUzadadu")),
            QStringList{QStringLiteral("Cannot read the lid-switch inhibitors: logind ListInhibitors answered \"s\" instead of a(ssssuu)")});
        // The probe asks only whether logind is on the bus.
        QCOMPARE(switches.probe().status, std::optional<qint32>(0));
    }

    // The service on this platform without logind: not installed, said once.
    void theServiceWithoutLogindIsNotInstalled()
    {
        test::DBusMockBus bus;
        LogindPowerManagerSwitches switches(bus.connection());
        SimPlatform sim;
        Platform platform = sim.platform();
        platform.powerSwitches = &switches;
        UserDefaults defaults;
        Watchdog watchdog;
        test::LogCapture log;
        DavivUzadaduService service(platform, defaults, watchdog);
        QVERIFY(!service.isInstalled());
        const auto lines = log.texts(QStringLiteral("DavivUzadadu"));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith(QStringLiteral("DavivUzadadu probe failed: logind is not reachable")));
    }

    // The daemon holds power-saver for the program and gives it up when the program lets go or
    // dies: the user's profile comes back either way, and the next start finds nothing to do.
    void powerSaverIsHeldAndEndsWithTheHolder_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("switched off") << false;
        QTest::newRow("killed") << true;
    }
    void powerSaverIsHeldAndEndsWithTheHolder()
    {
        QFETCH(bool, killed);
        test::DBusMockBus bus;
        QVERIFY(startProfiles(bus, QStringLiteral("performance")));
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("state/power-profile-before"));
        if (killed) {
            Holder holder;
            QCOMPARE(holder.start(bus, record), QStringLiteral("0"));
            QCOMPARE(activeProfile(bus), QStringLiteral("power-saver"));
            holder.kill();
        } else {
            LogindPowerManagerSwitches switches(bus.connection(), record);
            QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, true).status, std::optional<qint32>(0));
            QVERIFY(switches.holdsPowerSaver());
            QCOMPARE(switches.lowPowerMode(), std::optional<bool>(true));
            QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, false).status, std::optional<qint32>(0));
            QVERIFY(!switches.holdsPowerSaver());
        }
        QVERIFY(test::waitUntil([&] { return activeProfile(bus) == QStringLiteral("performance"); }, 15000));
        QVERIFY(!QFile::exists(record));
        QCOMPARE(bus.methodCalls(test::kPowerProfiles, test::kPowerProfilesPath, QStringLiteral("HoldProfile")).value(0),
                 (QVariantList{QStringLiteral("power-saver"), QStringLiteral("Saving power while the lid is closed"),
                               QStringLiteral("com.mirtel.app")}));

        LogindPowerManagerSwitches nextStart(bus.connection(), record);
        nextStart.restoreProfileLeftBehind();
        QCOMPARE(activeProfile(bus), QStringLiteral("performance"));
    }

    // A profile the user chose while the hold was on is theirs: switching off leaves it.
    void aProfileChosenWhileHeldStays_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("another") << QStringLiteral("balanced");
        QTest::newRow("power-saver itself") << QStringLiteral("power-saver");
    }
    void aProfileChosenWhileHeldStays()
    {
        QFETCH(QString, chosen);
        test::DBusMockBus bus;
        QVERIFY(startProfiles(bus, QStringLiteral("performance")));
        LogindPowerManagerSwitches switches(bus.connection());
        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, true).status, std::optional<qint32>(0));
        chooseProfile(bus, chosen);
        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, false).status, std::optional<qint32>(0));
        QVERIFY(!switches.holdsPowerSaver());
        QCOMPARE(activeProfile(bus), chosen);
    }

    // An older daemon cannot hold a profile: it is set, and the one before is recorded on disk
    // first, so a start after a crash puts it back. A profile someone chose since stays, and
    // becomes the one to go back to should the dead run's change to power-saver still land.
    void withoutHoldsTheProfileBeforeIsRecordedForTheNextStart_data()
    {
        QTest::addColumn<QString>("chosenSince"); // empty: none
        QTest::addColumn<QString>("afterStart");
        QTest::newRow("left in power-saver") << QString() << QStringLiteral("performance");
        QTest::newRow("chosen since") << QStringLiteral("balanced") << QStringLiteral("balanced");
    }
    void withoutHoldsTheProfileBeforeIsRecordedForTheNextStart()
    {
        QFETCH(QString, chosenSince);
        QFETCH(QString, afterStart);
        test::DBusMockBus bus;
        QVERIFY(startProfiles(bus, QStringLiteral("performance"), false));
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("state/power-profile-before"));
        Holder holder;
        QCOMPARE(holder.start(bus, record), QStringLiteral("0"));
        QCOMPARE(activeProfile(bus), QStringLiteral("power-saver"));
        QVERIFY(fileText(record).startsWith(QStringLiteral("performance\n")));
        holder.kill();
        QCOMPARE(activeProfile(bus), QStringLiteral("power-saver"));
        if (!chosenSince.isEmpty())
            chooseProfile(bus, chosenSince);

        test::LogCapture log;
        LogindPowerManagerSwitches nextStart(bus.connection(), record);
        nextStart.restoreProfileLeftBehind();
        if (chosenSince.isEmpty())
            QVERIFY(test::waitUntil([&] { return !QFile::exists(record); }));
        else
            QVERIFY(test::waitUntil([&] { return fileText(record).startsWith(chosenSince + u'\n'); }));
        QCOMPARE(activeProfile(bus), afterStart);
        QCOMPARE(log.texts(QStringLiteral("DavivUzadadu")),
                 chosenSince.isEmpty() ? QStringList{QStringLiteral("Put back the power profile performance that an earlier run left in power-saver")}
                                       : QStringList());
    }

    // Switched off in the same run: the profile before comes back; a profile someone chose
    // meanwhile stays, power-saver included.
    void withoutHoldsSwitchingOffRestoresTheOneBefore()
    {
        test::DBusMockBus bus;
        QVERIFY(startProfiles(bus, QStringLiteral("performance"), false));
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("power-profile-before"));
        LogindPowerManagerSwitches switches(bus.connection(), record);
        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, true).status, std::optional<qint32>(0));
        QVERIFY(!switches.holdsPowerSaver());
        QCOMPARE(activeProfile(bus), QStringLiteral("power-saver"));
        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, false).status, std::optional<qint32>(0));
        QCOMPARE(activeProfile(bus), QStringLiteral("performance"));
        QVERIFY(!QFile::exists(record));

        chooseProfile(bus, QStringLiteral("power-saver"));
        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, false).status, std::optional<qint32>(0));
        QCOMPARE(activeProfile(bus), QStringLiteral("power-saver"));
        chooseProfile(bus, QStringLiteral("balanced"));
        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, true).status, std::optional<qint32>(0));
        chooseProfile(bus, QStringLiteral("performance"));
        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, false).status, std::optional<qint32>(0));
        QCOMPARE(activeProfile(bus), QStringLiteral("performance"));
        QVERIFY(!QFile::exists(record));
    }

    // A record that cannot be a profile is removed with a line; one that cannot be acted on now
    // waits for a start that can.
    void aDamagedOrUnusableRecordChangesNoProfile()
    {
        test::DBusMockBus bus;
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("power-profile-before"));
        QVERIFY(writeFile(record, "performance\n"));
        test::LogCapture log;
        LogindPowerManagerSwitches switches(bus.connection(), record);
        switches.restoreProfileLeftBehind();
        QVERIFY(test::waitUntil([&] {
            return log.startingWith(QStringLiteral("Cannot put back the power profile performance an earlier run left: "
                                                   "power-profiles-daemon is not running")).size() == 1;
        }));
        QVERIFY(QFile::exists(record));

        QVERIFY(startProfiles(bus, QStringLiteral("power-saver")));
        QVERIFY(writeFile(record, "\xff\xfe not a profile\n"));
        switches.restoreProfileLeftBehind();
        QVERIFY(!QFile::exists(record));
        QCOMPARE(activeProfile(bus), QStringLiteral("power-saver"));
        QCOMPARE(log.startingWith(QStringLiteral("The power profile record ")).size(), 1);
    }

    void aProfileThatIsNotTextOrNoDaemonFailsTheSwitch()
    {
        test::DBusMockBus bus;
        LogindPowerManagerSwitches switches(bus.connection());
        auto run = switches.set(QStringLiteral("-b"), lowPowerMode, true);
        QVERIFY(!run.status);
        QVERIFY2(run.error.startsWith(QStringLiteral("power-profiles-daemon is not running")), qPrintable(run.error));

        QVERIFY(bus.startTemplate(QStringLiteral("power_profiles_daemon"), test::kPowerProfiles));
        const auto set = bus.mock(test::kPowerProfiles, test::kPowerProfilesPath, QStringLiteral("UpdateProperties"),
            {test::kPowerProfiles, QVariantMap{{QStringLiteral("ActiveProfile"), 7u}}});
        QCOMPARE(set.type(), QDBusMessage::ReplyMessage);
        run = switches.set(QStringLiteral("-b"), lowPowerMode, true);
        QVERIFY(!run.status);
        QVERIFY2(run.error.contains(QStringLiteral("is not text")), qPrintable(run.error));
    }

    // Whoever chose the profile; without the daemon there is none, said once per outage.
    void theLowPowerReadingIsThePowerSaverProfile()
    {
        test::DBusMockBus bus;
        LogindPowerManagerSwitches switches(bus.connection());
        test::LogCapture log;
        QCOMPARE(switches.lowPowerMode(), std::nullopt);
        QVERIFY(!switches.isLowPowerModeEnabled());
        QCOMPARE(log.texts(QStringLiteral("DavivUzadadu")),
                 QStringList{QStringLiteral("No low-power mode to switch: power-profiles-daemon is not running "
                                            "(org.freedesktop.DBus.Error.ServiceUnknown)")});

        QVERIFY(bus.startTemplate(QStringLiteral("power_profiles_daemon"), test::kPowerProfiles, {{QStringLiteral("ActiveProfile"), QStringLiteral("power-saver")}}));
        QVERIFY(switches.isLowPowerModeEnabled());
        bus.call(test::kPowerProfiles, test::kPowerProfilesPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
            {test::kPowerProfiles, QStringLiteral("ActiveProfile"), QVariant::fromValue(QDBusVariant(QStringLiteral("balanced")))});
        QVERIFY(!switches.isLowPowerModeEnabled());

        bus.stopService(test::kPowerProfiles);
        QCOMPARE(switches.lowPowerMode(), std::nullopt);
        QCOMPARE(log.startingWith(QStringLiteral("No low-power mode to switch: ")).size(), 2);
    }

    // With logind but without power-profiles-daemon, lid closes on a trusted network switch
    // nothing and leave one line in the log however many there are.
    void withoutTheDaemonLidClosesSayItOnce()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        LogindPowerManagerSwitches switches(bus.connection());
        LidCloses rig(switches);
        QVERIFY(rig.service.isInstalled());
        test::LogCapture log;
        for (int close = 0; close < 3; ++close)
            rig.controller.handleLidClosed(true, true);
        QVERIFY(test::waitUntil([&] { return !log.texts().isEmpty(); }));
        test::drainPostedEvents();
        QVERIFY(!rig.controller.enabledByUs());
        QCOMPARE(log.texts(), QStringList{QStringLiteral("No low-power mode to switch: power-profiles-daemon is not running "
                                                         "(org.freedesktop.DBus.Error.ServiceUnknown)")});
        QVERIFY(rig.sim.notifications.requests().isEmpty());
    }

    // A daemon that owns its name but does not answer holds neither the start's putting back of a
    // profile left behind nor a lid close: both ask without waiting, and what the daemon answers
    // once it is free is carried out then.
    void aHungDaemonIsNeverWaitedFor()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        QVERIFY(startProfiles(bus, QStringLiteral("power-saver")));
        const auto hang = [&] { return bus.hang(test::kPowerProfiles, test::kPowerProfilesPath, test::kPowerProfiles, 2); };
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("power-profile-before"));
        QVERIFY(writeFile(record, "performance\n"));
        LogindPowerManagerSwitches switches(bus.connection(), record);
        LidCloses rig(switches);
        LowPowerModeController& controller = rig.controller;

        std::optional<QDBusPendingCall> busy = hang();
        QVERIFY(busy);
        QElapsedTimer timer;
        timer.start();
        switches.restoreProfileLeftBehind();
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(test::waitUntil([&] { return !QFile::exists(record); }, 15000));
        QCOMPARE(activeProfile(bus), QStringLiteral("performance"));

        busy = hang();
        QVERIFY(busy);
        timer.restart();
        controller.handleLidClosed(true, true);
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!controller.enabledByUs());
        QVERIFY(test::waitUntil([&] { return controller.enabledByUs(); }, 15000));
        QVERIFY(switches.holdsPowerSaver());
        QCOMPARE(activeProfile(bus), QStringLiteral("power-saver"));

        busy = hang();
        QVERIFY(busy);
        timer.restart();
        controller.handleLidOpened();
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(test::waitUntil([&] { return !switches.holdsPowerSaver(); }, 15000));
        QCOMPARE(activeProfile(bus), QStringLiteral("performance"));
    }

    // logind restarting drops every lock it handed out. The lid-switch block is taken again as
    // soon as logind is back, and a switch asked for before the program heard of the restart
    // takes a new block rather than trusting the descriptor of the old one.
    void theLidSwitchBlockOutlivesALogindRestart_data()
    {
        QTest::addColumn<bool>("switchedAgainAtOnce");
        QTest::newRow("taken again when logind is back") << false;
        QTest::newRow("a switch before the restart is heard") << true;
    }
    void theLidSwitchBlockOutlivesALogindRestart()
    {
        QFETCH(bool, switchedAgainAtOnce);
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        LogindPowerManagerSwitches switches(bus.connection());
        QVERIFY(blockLid(switches));
        QVERIFY(switches.isFollowing());
        test::LogCapture log;

        bus.stopService(test::kLogindService);
        if (switchedAgainAtOnce) {
            QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService, {}, test::DBusMockBus::Waiting::withoutTheEventLoop));
            QVERIFY(blockLid(switches));
            // A second grant, should the restart's news bring one, goes when logind hears its
            // descriptor close: one block listed, and still one a while later.
            QVERIFY(test::waitUntil([&] { return listInhibitors(bus).size() == 1; }));
            QVERIFY(!test::waitUntil([&] { return listInhibitors(bus).size() != 1; }, 300));
        } else {
            QVERIFY(test::waitUntil([&] { return !switches.holdsInhibitor(); }));
            QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
            QVERIFY(test::waitUntil([&] { return listInhibitors(bus).size() == 1; }));
            QVERIFY(test::waitUntil([&] { return switches.holdsInhibitor(); }));
            QCOMPARE(log.texts(QStringLiteral("DavivUzadadu")),
                     (QStringList{QStringLiteral("logind has left the bus: the lid-switch block (handle-lid-switch:sleep) is gone until it is back"),
                                  QStringLiteral("logind is back: the lid-switch block (handle-lid-switch:sleep) is taken again")}));
        }
        QVERIFY(listInhibitors(bus).value(0).isOurLidSwitchBlock());
        QObject reader;
        QCOMPARE(requestedFlag(switches, reader), std::optional<std::optional<bool>>(true));

        // Switched off: nothing is taken again at the next return.
        QCOMPARE(switches.set(QStringLiteral("-a"), disableSleep, false).status, std::optional<qint32>(0));
        bus.stopService(test::kLogindService);
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        QCOMPARE(requestedFlag(switches, reader), std::optional<std::optional<bool>>(false));
        // A block taken on hearing the return would come a moment later: watched for a while.
        QVERIFY(test::holdsThroughout([&] { return listInhibitors(bus).isEmpty(); }));
    }

    // While the program holds its block, the reading that does not wait asks whether logind
    // lists that block: another program's block does not stand in for a lost one.
    void theHeartbeatReadingIsTheProgramsOwnBlock()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        LogindPowerManagerSwitches switches(bus.connection());
        QVERIFY(blockLid(switches));
        bus.stopService(test::kLogindService);
        // Back, and another program's block is listed before the program has heard of it.
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService, {}, test::DBusMockBus::Waiting::withoutTheEventLoop));
        const auto other = bus.call(test::kLogindService, test::kLogindPath, test::kLogindManager, QStringLiteral("Inhibit"),
            {QStringLiteral("handle-lid-switch:sleep"), QStringLiteral("other"), QStringLiteral("why"), QStringLiteral("block")});
        QCOMPARE(other.type(), QDBusMessage::ReplyMessage);
        QObject reader;
        QCOMPARE(requestedFlag(switches, reader), std::optional<std::optional<bool>>(false));
        QCOMPARE(reportedFlag(switches), std::optional<bool>(true)); // the machine's own flag is set all the same
        QVERIFY(test::waitUntil([&] { return listInhibitors(bus).size() == 2; }));
        QCOMPARE(requestedFlag(switches, reader), std::optional<std::optional<bool>>(true));
    }

    // The daemon keeps no hold across its own restart: the program asks for it again.
    void thePowerSaverHoldOutlivesADaemonRestart()
    {
        test::DBusMockBus bus;
        QVERIFY(startProfiles(bus, QStringLiteral("performance")));
        LogindPowerManagerSwitches switches(bus.connection());
        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, true).status, std::optional<qint32>(0));
        test::LogCapture log;
        bus.stopService(test::kPowerProfiles);
        QVERIFY(test::waitUntil([&] { return !switches.holdsPowerSaver(); }));
        QVERIFY(startProfiles(bus, QStringLiteral("performance")));
        QVERIFY(test::waitUntil([&] { return switches.holdsPowerSaver(); }));
        QCOMPARE(activeProfile(bus), QStringLiteral("power-saver"));
        QCOMPARE(log.texts(QStringLiteral("DavivUzadadu")),
                 (QStringList{QStringLiteral("power-profiles-daemon has left the bus: the power-saver hold is gone until it is back"),
                              QStringLiteral("power-profiles-daemon is back: power-saver is held again")}));

        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, false).status, std::optional<qint32>(0));
        QCOMPARE(activeProfile(bus), QStringLiteral("performance"));
        // Gone while switched on, switched off while gone: nothing is held when it is back.
        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, true).status, std::optional<qint32>(0));
        bus.stopService(test::kPowerProfiles);
        QVERIFY(test::waitUntil([&] { return !switches.holdsPowerSaver(); }));
        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, false).status, std::optional<qint32>(0));
        QVERIFY(startProfiles(bus, QStringLiteral("performance")));
        QVERIFY(test::waitUntil([&] { return bus.methodCalls(test::kPowerProfiles, test::kPowerProfilesPath, QStringLiteral("HoldProfile")).isEmpty(); }));
        QCOMPARE(activeProfile(bus), QStringLiteral("performance"));
    }

    // Without a record on disk there is no switch: a death would leave power-saver on for good.
    // A pipe at the record's place blocks nothing and is left alone.
    void aRecordThatCannotBeWrittenSwitchesNothing_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("full disk") << true;
        QTest::newRow("pipe at the record's place") << false;
    }
    void aRecordThatCannotBeWrittenSwitchesNothing()
    {
        QFETCH(bool, fullDisk);
        test::DBusMockBus bus;
        QVERIFY(startProfiles(bus, QStringLiteral("performance"), false));
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("power-profile-before"));
        if (!fullDisk)
            QCOMPARE(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
        LogindPowerManagerSwitches switches(bus.connection(), record,
                                            fullDisk ? AtomicFileWriter(test::fullDiskAfter(0)) : AtomicFileWriter());
        test::LogCapture log;
        const auto run = switches.set(QStringLiteral("-b"), lowPowerMode, true);
        QVERIFY(!run.status);
        QVERIFY2(run.error.startsWith(QStringLiteral("cannot record the power profile before power-saver")), qPrintable(run.error));
        QCOMPARE(activeProfile(bus), QStringLiteral("performance"));
        QCOMPARE(log.startingWith(QStringLiteral("Cannot write the power profile record ")).size(), 1);
        QCOMPARE(QFileInfo(record).exists(), !fullDisk);

        if (!fullDisk) {
            QElapsedTimer timer;
            timer.start();
            switches.restoreProfileLeftBehind();
            QVERIFY(timer.elapsed() < 2000);
            QVERIFY(QFileInfo(record).exists());
            QCOMPARE(log.startingWith(QStringLiteral("The power profile record ")).size(), 1);
        }
    }

    // The record names the run that wrote it: a later start leaves it to that run while it runs.
    void aRecordOfARunningCopyIsLeftToIt()
    {
        test::DBusMockBus bus;
        QVERIFY(startProfiles(bus, QStringLiteral("performance"), false));
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("state/power-profile-before"));
        Holder holder;
        QCOMPARE(holder.start(bus, record), QStringLiteral("0"));
        const qint32 holderPid = qint32(holder.process.processId());
        QCOMPARE(fileText(record), QStringLiteral("performance\n%1\n").arg(holderPid));

        QList<qint32> asked;
        LogindPowerManagerSwitches secondLaunch(bus.connection(), record);
        secondLaunch.restoreLeftBehind([&](qint32 pid) {
            asked.append(pid);
            return true;
        });
        QCOMPARE(asked, QList<qint32>{holderPid});
        QCOMPARE(activeProfile(bus), QStringLiteral("power-saver"));
        QVERIFY(QFile::exists(record));

        holder.kill();
        secondLaunch.restoreLeftBehind([](qint32) { return false; });
        QVERIFY(test::waitUntil([&] { return !QFile::exists(record); }));
        QCOMPARE(activeProfile(bus), QStringLiteral("performance"));
    }

    // A service that let one call run out of time is asked by every caller with the short limit
    // until it answers again, whichever adapter made the call.
    void aHungServiceCostsOneLongWaitForAllCallers()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startObject(test::kLogindService, test::kLogindPath, test::kLogindManager));
        QCOMPARE(bus.mock(test::kLogindService, test::kLogindPath, QStringLiteral("AddMethod"),
                          {test::kLogindManager, QStringLiteral("ListInhibitors"), QString(), QStringLiteral("a(ssssuu)"),
                           QStringLiteral("import time; time.sleep(6); ret = []")}).type(),
                 QDBusMessage::ReplyMessage);
        DBusServiceCall first(bus.connection(), test::kLogindService, test::kLogindPath, test::kLogindManager, QStringLiteral("logind"), QStringLiteral("nothing"));
        LogindPowerManagerSwitches switches(bus.connection());
        QElapsedTimer timer;
        timer.start();
        QDBusMessage reply;
        QCOMPARE(first.call(QStringLiteral("ListInhibitors"), {}, QStringLiteral("a(ssssuu)"), reply), PowerAssertions::kNotResponding);
        QVERIFY(timer.elapsed() >= DBusServiceTimeout::kTimeoutMs - 500);
        timer.restart();
        QCOMPARE(switches.probe().status, std::optional<qint32>(0)); // the bus, not logind, says it is there
        QCOMPARE(switches.readSettings(), std::nullopt);
        QVERIFY(switches.set(QStringLiteral("-a"), disableSleep, true).pending); // asked, not waited for
        QVERIFY(!switches.holdsInhibitor());
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    }

    // The log says what is done on this system: nothing runs a command-line tool or sudo here.
    void theServiceLogsTheBlockAndTheHoldItTakes()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        QVERIFY(startProfiles(bus, QStringLiteral("balanced")));
        LogindPowerManagerSwitches switches(bus.connection());
        SimPlatform sim;
        Platform platform = sim.platform();
        platform.powerSwitches = &switches;
        platform.lowPowerMode = &switches;
        UserDefaults defaults;
        Watchdog watchdog;
        DavivUzadaduService service(platform, defaults, watchdog);
        test::LogCapture log;
        QVERIFY(service.setDisableSleep(true, false));
        QVERIFY(test::waitUntil([&] { return switches.holdsInhibitor(); }));
        QVERIFY(service.setLowPowerMode(true, false));
        QVERIFY(service.setLowPowerMode(false, false));
        QVERIFY(service.setDisableSleep(false, false));
        QCOMPARE(log.texts(QStringLiteral("DavivUzadadu")),
                 (QStringList{QStringLiteral("Lid-switch block (logind handle-lid-switch:sleep) on — taking logind's block inhibitor"),
                              QStringLiteral("Lid-switch block (logind handle-lid-switch:sleep) on asked; the answer is taken when it comes"),
                              QStringLiteral("logind granted the lid-switch block (handle-lid-switch:sleep)"),
                              QStringLiteral("Power-saver on — asking power-profiles-daemon to hold it"),
                              QStringLiteral("Power-saver on OK"),
                              QStringLiteral("Power-saver off — giving power-profiles-daemon's hold back"),
                              QStringLiteral("Power-saver off OK"),
                              QStringLiteral("Lid-switch block (logind handle-lid-switch:sleep) off — closing logind's inhibitor"),
                              QStringLiteral("Lid-switch block (logind handle-lid-switch:sleep) off OK")}));

        bus.stopService(test::kPowerProfiles);
        QVERIFY(!service.setLowPowerMode(true, false));
        QVERIFY(log.startingWith(QStringLiteral("Power-saver on failed: power-profiles-daemon is not running")).size() == 1);
        for (const QString& line : log.texts())
            QVERIFY2(!line.contains(QStringLiteral("pmset")) && !line.contains(QStringLiteral("sudo")), qPrintable(line));
    }

    // logind's answer to the lid-switch block is not waited for, and it is taken when it comes,
    // however late; a block granted after the switch went off is let go at once.
    void theLidSwitchBlockIsTakenWithoutWaiting_data()
    {
        QTest::addColumn<bool>("offBeforeTheAnswer");
        QTest::newRow("still wanted") << false;
        QTest::newRow("switched off meanwhile") << true;
    }
    void theLidSwitchBlockIsTakenWithoutWaiting()
    {
        QFETCH(bool, offBeforeTheAnswer);
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        LogindPowerManagerSwitches switches(bus.connection());
        test::LogCapture log;
        auto busy = bus.hang(test::kLogindService, test::kLogindPath, test::kLogindManager, 4);
        QVERIFY(busy);
        QElapsedTimer timer;
        timer.start();
        const auto run = switches.set(QStringLiteral("-a"), disableSleep, true);
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(run.status, std::optional<qint32>(0));
        QVERIFY(run.pending);
        if (offBeforeTheAnswer)
            QCOMPARE(switches.set(QStringLiteral("-a"), disableSleep, false).status, std::optional<qint32>(0));
        QVERIFY(test::waitUntil([&] { return busy->isFinished(); }, 15000));
        if (offBeforeTheAnswer) {
            QVERIFY(test::waitUntil([&] { return listInhibitors(bus).isEmpty(); }));
            QVERIFY(!switches.holdsInhibitor());
            return;
        }
        QVERIFY(test::waitUntil([&] { return switches.holdsInhibitor(); }, 15000));
        QVERIFY(listInhibitors(bus).value(0).isOurLidSwitchBlock());
        QCOMPARE(log.texts(QStringLiteral("DavivUzadadu")),
                 (QStringList{QStringLiteral("logind has not answered the lid-switch block within 3000 ms: it is taken when the answer comes"),
                              QStringLiteral("logind granted the lid-switch block (handle-lid-switch:sleep)")}));
    }

    // A hold or a profile change the daemon carries out after the switch stopped waiting for it
    // (its authorization was slow) is matched to what is wanted when it comes: kept while the lid
    // stays closed and given back at lid open, or given back at once when the lid opened
    // meanwhile. The record of the profile before stays until the outcome is known.
    void aLateAnswerIsMatchedToWhatIsWantedThen_data()
    {
        QTest::addColumn<bool>("withHolds");
        QTest::addColumn<bool>("openedBeforeTheAnswer");
        QTest::newRow("held, lid still closed") << true << false;
        QTest::newRow("held, lid opened meanwhile") << true << true;
        QTest::newRow("set, lid still closed") << false << false;
        QTest::newRow("set, lid opened meanwhile") << false << true;
    }
    void aLateAnswerIsMatchedToWhatIsWantedThen()
    {
        QFETCH(bool, withHolds);
        QFETCH(bool, openedBeforeTheAnswer);
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        QVERIFY(bus.startTemplate(QStringLiteral(QUELVAR_PROFILES_MOCK), test::kPowerProfiles,
            {{QStringLiteral("ActiveProfile"), QStringLiteral("performance")}, {QStringLiteral("HoldProfile"), withHolds},
             {QStringLiteral("PowerSaverDelay"), 5}}));
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("power-profile-before"));
        LogindPowerManagerSwitches switches(bus.connection(), record);
        LidCloses rig(switches);
        test::LogCapture log;
        const QString lateAnswer = withHolds ? QStringLiteral("power-profiles-daemon granted the power-saver hold late")
                                             : QStringLiteral("power-profiles-daemon changed the profile late");

        rig.controller.handleLidClosed(true, true);
        // Not answered in time: possibly on, so it is switched back at lid open all the same.
        QVERIFY(test::waitUntil([&] { return rig.controller.enabledByUs(); }, 15000));
        QVERIFY(log.startingWith(QStringLiteral("Power-saver on failed")).isEmpty());
        if (openedBeforeTheAnswer)
            rig.controller.handleLidOpened();
        QVERIFY(test::waitUntil([&] { return !log.startingWith(lateAnswer).isEmpty(); }, 15000));
        if (!openedBeforeTheAnswer) {
            QCOMPARE(activeProfile(bus), QStringLiteral("power-saver"));
            QCOMPARE(switches.holdsPowerSaver(), withHolds);
            QCOMPARE(QFile::exists(record), !withHolds);
            rig.controller.handleLidOpened();
        }
        QVERIFY(test::waitUntil([&] {
            return activeProfile(bus) == QStringLiteral("performance") && !QFile::exists(record) && !switches.holdsPowerSaver();
        }, 15000));
    }

    // A quit waits only briefly for a daemon that hangs: the hold ends with the program anyway
    // (and the release sent is carried out once the daemon is free), and a profile that could not
    // be put back is put back from its record at the next start.
    void aQuitWaitsBrieflyForAHungDaemon_data()
    {
        QTest::addColumn<bool>("withHolds");
        QTest::newRow("held") << true;
        QTest::newRow("set") << false;
    }
    void aQuitWaitsBrieflyForAHungDaemon()
    {
        QFETCH(bool, withHolds);
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        QVERIFY(startProfiles(bus, QStringLiteral("performance"), withHolds));
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("power-profile-before"));
        LogindPowerManagerSwitches switches(bus.connection(), record);
        LidCloses rig(switches);
        rig.controller.handleLidClosed(true, true);
        QVERIFY(test::waitUntil([&] { return rig.controller.enabledByUs(); }));
        QCOMPARE(activeProfile(bus), QStringLiteral("power-saver"));

        auto busy = bus.hang(test::kPowerProfiles, test::kPowerProfilesPath, test::kPowerProfiles, 3);
        QVERIFY(busy);
        QElapsedTimer timer;
        timer.start();
        rig.controller.restoreOnTerminate();
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        if (withHolds)
            QVERIFY(test::waitUntil([&] { return activeProfile(bus) == QStringLiteral("performance"); }, 15000));
        else
            QCOMPARE(fileText(record).section(u'\n', 0, 0), QStringLiteral("performance"));
        // Free again, the daemon carries the quit's request out, and its answer reaches a switch
        // that stopped waiting for it long before.
        QVERIFY(test::waitUntil([&] { return busy->isFinished() && activeProfile(bus) == QStringLiteral("performance"); }, 15000));
        QVERIFY(test::holdsThroughout([&] { return activeProfile(bus) == QStringLiteral("performance"); }));
    }

    // A lid closed while power-profiles-daemon is away is switched to power-saver once the daemon
    // is back with the lid still closed, and back at lid open.
    void aLidClosedWhileTheDaemonIsAwayIsSwitchedWhenItReturns()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        LogindPowerManagerSwitches switches(bus.connection());
        LidCloses rig(switches);
        test::LogCapture log;
        rig.controller.handleLidClosed(true, true);
        QVERIFY(test::waitUntil([&] { return !log.startingWith(QStringLiteral("No low-power mode to switch")).isEmpty(); }));
        QVERIFY(startProfiles(bus, QStringLiteral("performance")));
        QVERIFY(test::waitUntil([&] { return rig.controller.enabledByUs(); }));
        QVERIFY(switches.holdsPowerSaver());
        QCOMPARE(activeProfile(bus), QStringLiteral("power-saver"));
        rig.controller.handleLidOpened();
        QVERIFY(test::waitUntil([&] { return activeProfile(bus) == QStringLiteral("performance"); }));
    }

    void anUnknownSwitchIsRefused()
    {
        test::DBusMockBus bus;
        LogindPowerManagerSwitches switches(bus.connection());
        QVERIFY(!switches.set(QStringLiteral("-c"), QStringLiteral("womp"), true).status);
    }
};

QUELVAR_TEST(LogindPowerManagerSwitchesTest);
#include "LogindPowerManagerSwitchesTest.moc"
