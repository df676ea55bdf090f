#include "foundation/UserDefaults.h"
#include "platform/linux/LogindPowerManagerSwitches.h"
#include "platform/sim/SimPlatform.h"
#include "services/DavivUzadaduService.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QTest>

using namespace quelvar;

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString profiles = QStringLiteral("net.hadess.PowerProfiles");
const QString profilesPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString disableSleep = QStringLiteral("disablesleep");
const QString lowPowerMode = QStringLiteral("lowpowermode");

struct Inhibitor {
    QString what, who, why, mode;
};

// What logind lists, read as any client would.
QList<Inhibitor> listInhibitors(test::DBusMockBus& bus)
{
    QList<Inhibitor> inhibitors;
    const auto reply = bus.call(login1, login1Path, manager, QStringLiteral("ListInhibitors"));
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
    const auto reply = bus.call(profiles, profilesPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
        {profiles, QStringLiteral("ActiveProfile")});
    return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
}

std::optional<bool> reportedFlag(LogindPowerManagerSwitches& switches)
{
    const auto report = switches.readSettings();
    if (!report || report->status != 0)
        return std::nullopt;
    return DavivUzadaduService::parseSleepDisabled(report->output);
}

} // namespace

// The Linux switches against logind and power-profiles-daemon mocks on a private bus.
class LogindPowerManagerSwitchesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theFlagIsALidSwitchBlockHeldWhileSet()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), login1));
        LogindPowerManagerSwitches switches(bus.connection());
        QCOMPARE(switches.probe().status, std::optional<qint32>(0));
        QCOMPARE(reportedFlag(switches), std::optional<bool>(false));

        QCOMPARE(switches.set(QStringLiteral("-a"), disableSleep, true).status, std::optional<qint32>(0));
        QCOMPARE(switches.set(QStringLiteral("-a"), disableSleep, true).status, std::optional<qint32>(0)); // held once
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

    void anotherProgramsDelayOrPartialInhibitorIsNoFlag()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), login1));
        // Held by the test itself, as another program would.
        const auto delay = bus.call(login1, login1Path, manager, QStringLiteral("Inhibit"),
            {QStringLiteral("handle-lid-switch:sleep"), QStringLiteral("other"), QStringLiteral("why"), QStringLiteral("delay")});
        const auto lidOnly = bus.call(login1, login1Path, manager, QStringLiteral("Inhibit"),
            {QStringLiteral("handle-lid-switch"), QStringLiteral("desktop"), QStringLiteral("why"), QStringLiteral("block")});
        QCOMPARE(listInhibitors(bus).size(), 2);
        LogindPowerManagerSwitches switches(bus.connection());
        QCOMPARE(reportedFlag(switches), std::optional<bool>(false));
        const auto sleepBlock = bus.call(login1, login1Path, manager, QStringLiteral("Inhibit"),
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
    }

    void aMalformedInhibitorListIsAReportThatFailed()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startObject(login1, login1Path, manager));
        const auto added = bus.mock(login1, login1Path, QStringLiteral("AddMethod"),
            {manager, QStringLiteral("ListInhibitors"), QString(), QStringLiteral("s"), QStringLiteral("ret = 'none'")});
        QCOMPARE(added.type(), QDBusMessage::ReplyMessage);
        LogindPowerManagerSwitches switches(bus.connection());
        test::LogCapture log;
        QCOMPARE(switches.readSettings(), std::nullopt);
        QCOMPARE(log.texts(QStringLiteral("DavivUzadadu")),
            QStringList{QStringLiteral("Cannot read the lid-switch inhibitors: logind ListInhibitors answered \"s\" instead of a(ssssuu)")});
        QVERIFY(!switches.probe().status);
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
        struct : DisableSleepWatchdogProtocol {
            bool arm() override { return true; }
            void disarm() override {}
        } watchdog;
        test::LogCapture log;
        DavivUzadaduService service(platform, defaults, watchdog);
        QVERIFY(!service.isInstalled());
        const auto lines = log.texts(QStringLiteral("DavivUzadadu"));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith(QStringLiteral("DavivUzadadu probe failed: logind is not reachable")));
    }

    void lowPowerModeIsThePowerSaverProfileAndRestoresTheOneBefore()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("power_profiles_daemon"), profiles, {{QStringLiteral("ActiveProfile"), QStringLiteral("performance")}}));
        LogindPowerManagerSwitches switches(bus.connection());
        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, true).status, std::optional<qint32>(0));
        QCOMPARE(activeProfile(bus), QStringLiteral("power-saver"));
        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, false).status, std::optional<qint32>(0));
        QCOMPARE(activeProfile(bus), QStringLiteral("performance"));

        // Nothing remembered: back to the daemon's default; a profile someone else chose stays.
        bus.call(profiles, profilesPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
            {profiles, QStringLiteral("ActiveProfile"), QVariant::fromValue(QDBusVariant(QStringLiteral("power-saver")))});
        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, false).status, std::optional<qint32>(0));
        QCOMPARE(activeProfile(bus), QStringLiteral("balanced"));
        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, true).status, std::optional<qint32>(0));
        bus.call(profiles, profilesPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
            {profiles, QStringLiteral("ActiveProfile"), QVariant::fromValue(QDBusVariant(QStringLiteral("performance")))});
        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, false).status, std::optional<qint32>(0));
        QCOMPARE(activeProfile(bus), QStringLiteral("performance"));
    }

    void aProfileThatIsNotTextOrNoDaemonFailsTheSwitch()
    {
        test::DBusMockBus bus;
        LogindPowerManagerSwitches switches(bus.connection());
        auto run = switches.set(QStringLiteral("-b"), lowPowerMode, true);
        QVERIFY(!run.status);
        QVERIFY(run.error.contains(QStringLiteral("power-profiles-daemon ActiveProfile failed")));

        QVERIFY(bus.startTemplate(QStringLiteral("power_profiles_daemon"), profiles));
        const auto set = bus.mock(profiles, profilesPath, QStringLiteral("UpdateProperties"),
            {profiles, QVariantMap{{QStringLiteral("ActiveProfile"), 7u}}});
        QCOMPARE(set.type(), QDBusMessage::ReplyMessage);
        run = switches.set(QStringLiteral("-b"), lowPowerMode, true);
        QVERIFY(!run.status);
        QVERIFY2(run.error.contains(QStringLiteral("is not text")), qPrintable(run.error));
    }

    // Whoever chose the profile; without the daemon it reads as off, said once per outage.
    void theLowPowerReadingIsThePowerSaverProfile()
    {
        test::DBusMockBus bus;
        LogindPowerManagerSwitches switches(bus.connection());
        test::LogCapture log;
        QVERIFY(!switches.isLowPowerModeEnabled());
        QVERIFY(!switches.isLowPowerModeEnabled());
        QCOMPARE(log.startingWith(QStringLiteral("Cannot read the low-power mode, taking it as off: ")).size(), 1);

        QVERIFY(bus.startTemplate(QStringLiteral("power_profiles_daemon"), profiles, {{QStringLiteral("ActiveProfile"), QStringLiteral("power-saver")}}));
        QVERIFY(switches.isLowPowerModeEnabled());
        bus.call(profiles, profilesPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
            {profiles, QStringLiteral("ActiveProfile"), QVariant::fromValue(QDBusVariant(QStringLiteral("balanced")))});
        QVERIFY(!switches.isLowPowerModeEnabled());

        bus.stopService(profiles);
        QVERIFY(!switches.isLowPowerModeEnabled());
        QCOMPARE(log.startingWith(QStringLiteral("Cannot read the low-power mode, taking it as off: ")).size(), 2);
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
