#include "platform/linux/LogindPowerManagerSwitches.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/SystemBusNames.h"
#include "support/TestRegistry.h"
#include "LinuxLidRig.h"

#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace quelvar;

namespace {

const QString lowPowerMode = QStringLiteral("lowpowermode");
const QString powerSaver = QStringLiteral("power-saver");
const QString performance = QStringLiteral("performance");

QString activeProfile(test::DBusMockBus& bus)
{
    const auto reply = bus.call(test::kPowerProfiles, test::kPowerProfilesPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("Get"), {test::kPowerProfiles, QStringLiteral("ActiveProfile")});
    return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
}

// The daemon, from "performance", with or without holds; its requests that bring power-saver are
// carried out `delay` seconds late, or refused then.
bool startSlowProfiles(test::DBusMockBus& bus, bool withHolds, int delay, bool refusing = false)
{
    return bus.startTemplate(QStringLiteral(QUELVAR_PROFILES_MOCK), test::kPowerProfiles,
                             {{QStringLiteral("ActiveProfile"), performance},
                              {QStringLiteral("HoldProfile"), withHolds},
                              {QStringLiteral("PowerSaverDelay"), delay},
                              {QStringLiteral("RefusePowerSaver"), refusing}});
}

using Lid = test::LidCloses;

// True when `condition` holds throughout `ms`.
template <class Condition>
bool holdsFor(int ms, Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (!condition())
            return false;
        QTest::qWait(50);
    }
    return condition();
}

} // namespace

// The power-saver switch against power-profiles-daemon's mock on a private bus, where the daemon
// is slow, leaves, refuses, or the program ends while a request is on its way.
class PowerProfilesPowerSaverTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The daemon leaves with a request unanswered: the request is over, and the daemon that comes
    // back is asked again for what is still wanted.
    void aDaemonThatLeavesWithARequestUnansweredIsAskedAgainWhenBack_data()
    {
        QTest::addColumn<bool>("withHolds");
        QTest::newRow("hold") << true;
        QTest::newRow("profile set") << false;
    }
    void aDaemonThatLeavesWithARequestUnansweredIsAskedAgainWhenBack()
    {
        QFETCH(bool, withHolds);
        test::DBusMockBus bus;
        QVERIFY(startSlowProfiles(bus, withHolds, 30));
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("power-profile-before"));
        LogindPowerManagerSwitches switches(bus.connection(), record);
        QObject caller;
        std::optional<PowerManagerSwitches::Run> run;
        switches.setLater(QStringLiteral("-b"), lowPowerMode, true, &caller, [&](const PowerManagerSwitches::Run& outcome) { run = outcome; });
        QVERIFY(test::waitUntil([&] { return run.has_value(); }, 15000));
        QVERIFY(run->pending);

        bus.stopService(test::kPowerProfiles);
        QVERIFY(startSlowProfiles(bus, withHolds, 0));
        QVERIFY(test::waitUntil([&] { return activeProfile(bus) == powerSaver && switches.holdsPowerSaver() == withHolds; }, 15000));

        QCOMPARE(switches.set(QStringLiteral("-b"), lowPowerMode, false).status, std::optional<qint32>(0));
        QVERIFY(test::waitUntil([&] { return activeProfile(bus) == performance && !QFile::exists(record); }));
    }

    // A run killed with its change to power-saver unanswered, and started again at once: the
    // change lands after the start read the record, and is undone all the same.
    void aRestartBeforeALateChangeLandsPutsTheProfileBack()
    {
        test::DBusMockBus bus;
        QVERIFY(startSlowProfiles(bus, false, 4));
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("power-profile-before"));
        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(QStringLiteral(QUELVAR_LOW_POWER_MODE_HOLDER), {bus.address(), record});
        QVERIFY(holder.waitForStarted());
        QVERIFY(test::waitUntil([&] { return holder.canReadLine(); }, 15000));
        QVERIFY(QString::fromUtf8(holder.readLine()).startsWith(u'-')); // not answered yet
        ::kill(pid_t(holder.processId()), SIGKILL);
        holder.waitForFinished();
        QVERIFY(QFile::exists(record));

        LogindPowerManagerSwitches nextStart(bus.connection(), record);
        nextStart.restoreProfileLeftBehind();
        QVERIFY(test::waitUntil([&] { return activeProfile(bus) == powerSaver; }, 15000));
        QVERIFY(test::waitUntil([&] { return activeProfile(bus) == performance && !QFile::exists(record); }, 15000));
    }

    // A quit with the change to power-saver unanswered ends well under a second and keeps the
    // record, so that the next start undoes the change once it has landed.
    void aQuitWithALateChangeKeepsTheRecordForTheNextStart()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        QVERIFY(startSlowProfiles(bus, false, 5));
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("power-profile-before"));
        {
            LogindPowerManagerSwitches switches(bus.connection(), record);
            Lid lid(switches);
            lid.controller.handleLidClosed(true, true);
            QVERIFY(test::waitUntil([&] { return lid.controller.enabledByUs(); }, 15000));
            QElapsedTimer timer;
            timer.start();
            lid.controller.restoreOnTerminate();
            QVERIFY2(timer.elapsed() < 900, qPrintable(QString::number(timer.elapsed())));
        }
        QVERIFY(QFile::exists(record));
        QVERIFY(test::waitUntil([&] { return activeProfile(bus) == powerSaver; }, 15000));

        LogindPowerManagerSwitches nextStart(bus.connection(), record);
        nextStart.restoreProfileLeftBehind();
        QVERIFY(test::waitUntil([&] { return activeProfile(bus) == performance && !QFile::exists(record); }, 15000));
    }

    // Close, open and close again while the first close's request waits on the daemon: what it
    // brings when it comes is matched to the lid closed, and kept until the lid opens.
    void aLateAnswerAfterTheNextCloseKeepsPowerSaver_data()
    {
        QTest::addColumn<bool>("withHolds");
        QTest::newRow("hold") << true;
        QTest::newRow("profile set") << false;
    }
    void aLateAnswerAfterTheNextCloseKeepsPowerSaver()
    {
        QFETCH(bool, withHolds);
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        QVERIFY(startSlowProfiles(bus, withHolds, 6));
        QTemporaryDir folder;
        LogindPowerManagerSwitches switches(bus.connection(), folder.filePath(QStringLiteral("power-profile-before")));
        Lid lid(switches);
        test::LogCapture log;
        lid.controller.handleLidClosed(true, true);
        QVERIFY(test::waitUntil([&] { return lid.controller.enabledByUs(); }, 15000));
        lid.controller.handleLidOpened();
        QTest::qWait(200);
        lid.controller.handleLidClosed(true, true);
        QVERIFY(test::waitUntil([&] { return activeProfile(bus) == powerSaver; }, 15000));
        QVERIFY(holdsFor(2000, [&] { return activeProfile(bus) == powerSaver; }));
        QCOMPARE(switches.holdsPowerSaver(), withHolds);
        QVERIFY(log.startingWith(QStringLiteral("LPM lid-open: left")).isEmpty());
        // Both closes' switches have ended, done or not known yet.
        QVERIFY(test::waitUntil([&] {
            return log.startingWith(QStringLiteral("LPM lid-close: ENABLED")).size() + log.startingWith(QStringLiteral("LPM lid-close: asked")).size() >= 2;
        }, 15000));

        lid.controller.handleLidOpened();
        QVERIFY(test::waitUntil([&] { return activeProfile(bus) == performance; }, 15000));
    }

    // A refusal that comes after the limit is not asked again while the wish stands.
    void aLateRefusalIsNotAskedAgain_data()
    {
        QTest::addColumn<bool>("withHolds");
        QTest::newRow("hold") << true;
        QTest::newRow("profile set") << false;
    }
    void aLateRefusalIsNotAskedAgain()
    {
        QFETCH(bool, withHolds);
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        QVERIFY(startSlowProfiles(bus, withHolds, 4, true));
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("power-profile-before"));
        LogindPowerManagerSwitches switches(bus.connection(), record);
        Lid lid(switches);
        test::LogCapture log;
        lid.controller.handleLidClosed(true, true);
        const QString refusal = withHolds ? QStringLiteral("power-profiles-daemon did not hold power-saver after all")
                                          : QStringLiteral("power-profiles-daemon did not change the profile after all");
        QVERIFY(test::waitUntil([&] { return !log.startingWith(refusal).isEmpty(); }, 15000));
        QVERIFY(holdsFor(9000, [&] { return log.startingWith(refusal).size() == 1; }));
        QCOMPARE(activeProfile(bus), performance);
        QVERIFY(!QFile::exists(record));
    }

    // A lid closed while the daemon is there but too slow to be read gets power-saver once the
    // daemon answers again, though it never left the bus.
    void aLidClosedWhileTheDaemonIsSlowGetsPowerSaverOnceItAnswers()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        QVERIFY(startSlowProfiles(bus, true, 0));
        QTemporaryDir folder;
        LogindPowerManagerSwitches switches(bus.connection(), folder.filePath(QStringLiteral("power-profile-before")));
        Lid lid(switches);
        test::LogCapture log;
        auto busy = bus.hang(test::kPowerProfiles, test::kPowerProfilesPath, test::kPowerProfiles, 6);
        QVERIFY(busy);
        lid.controller.handleLidClosed(true, true);
        QVERIFY(test::waitUntil([&] { return !log.startingWith(QStringLiteral("The low-power mode is not known now: ")).isEmpty(); }, 15000));
        QVERIFY(test::waitUntil([&] { return activeProfile(bus) == powerSaver && switches.holdsPowerSaver(); }, 20000));

        lid.controller.handleLidOpened();
        QVERIFY(test::waitUntil([&] { return activeProfile(bus) == performance && !switches.holdsPowerSaver(); }, 15000));
    }

    // A daemon that is there but slow has a low-power mode: the reading says it is not known now.
    void aSlowDaemonIsNotCalledMissing()
    {
        test::DBusMockBus bus;
        QVERIFY(startSlowProfiles(bus, true, 0));
        LogindPowerManagerSwitches switches(bus.connection());
        test::LogCapture log;
        auto busy = bus.hang(test::kPowerProfiles, test::kPowerProfilesPath, test::kPowerProfiles, 5);
        QVERIFY(busy);
        QCOMPARE(switches.lowPowerMode(), std::nullopt);
        QCOMPARE(log.startingWith(QStringLiteral("The low-power mode is not known now: ")).size(), 1);
        QVERIFY(log.startingWith(QStringLiteral("No low-power mode to switch")).isEmpty());
    }
};

QUELVAR_TEST(PowerProfilesPowerSaverTest);
#include "PowerProfilesPowerSaverTest.moc"
