/*
 * Sends real signals to child processes through pinned process handles, first directly and then by
 * way of the blocker termination service. The tests start a sleeping child, pin it or describe it
 * as a blocker while it is alive, and then either signal it or let it be reaped first. That shows
 * a pin stays with one process, whatever becomes of its id. The service runs on the real process
 * table and signaller, with identity, assertions and applications simulated.
 */
#include "foundation/Clock.h"
#include "monitors/SleepBlockerMonitor.h"
#include "platform/Platform.h"
#include "platform/linux/PidfdProcessSignaller.h"
#include "platform/linux/ProcfsProcessList.h"
#include "platform/sim/SimPowerAssertions.h"
#include "platform/sim/SimProcessIdentity.h"
#include "platform/sim/SimRunningApplications.h"
#include "services/BlockerTerminationService.h"
#include "services/ProcessIdentityProbe.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <csignal>

#include <unistd.h>

using namespace quelvar;

// Every signal here goes to a child of this test, never to another process: CI runs as root.
namespace {

// A child that sleeps until it is signalled.
bool startSleeper(QProcess& child)
{
    // Sixty seconds is far longer than the 5000 ms waits used here, so a child that ends within
    // one was ended by a signal.
    child.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    // QProcess gives 0 as the id when no process runs, and to kill() 0 means the caller's whole
    // group.
    return child.waitForStarted() && child.processId() > 0;
}

// QProcess reports a child ended by a signal as a crash, with the signal's number as exit code: 15
// for SIGTERM, where SIGKILL would give 9. Call it once per child, as waitForFinished() returns
// false for one that has already finished.
bool endedBySigterm(QProcess& child)
{
    return child.waitForFinished(5000) && child.exitStatus() == QProcess::CrashExit && child.exitCode() == SIGTERM;
}

// This test process as the program: its real pid and user, its real process table.
struct RealMachine {
    // The order of the members matters: the monitor is built from the assertions, processes and
    // identity above it, and the probe from the monitor.
    ManualClock clock;
    SimProcessIdentity identity;
    SimPowerAssertions assertions{qint64(::getpid()), clock};
    ProcfsProcessList processes;
    SleepBlockerMonitor monitor{assertions, processes, identity};
    ProcessIdentityProbe probe{monitor};
    SimRunningApplications applications;
    PidfdProcessSignaller signaller;
    Platform platform;

    RealMachine()
    {
        identity.setPID(::getpid());
        // The child runs as the same user, so blockerFor() finds it owned by the current user.
        identity.setUserId(::geteuid());
        // The platform gets the addresses of this object's own members, so a RealMachine must stay
        // where it was built and outlive the service that uses it.
        platform.identity = &identity;
        platform.runningApplications = &applications;
        platform.processSignaller = &signaller;
    }

    // The child as the monitor lists it while it holds an assertion.
    SleepBlocker blockerFor(qint32 pid) const
    {
        // Empty when the process table has no such process; the blocker then counts as another
        // user's, with no comm and start time 0. Call it while the child lives.
        const auto info = monitor.procInfo(pid);
        return {pid, monitor.processName(pid), QStringLiteral("PreventSystemSleep"), QStringLiteral("test"),
            info && info->uid == identity.userId(), info ? info->comm : QString(), info ? info->startTime : 0};
    }
};

} // namespace

class PidfdProcessSignallerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void terminatesThePinnedChild()
    {
        QProcess child;
        QVERIFY(startSleeper(child));
        PidfdProcessSignaller signaller;
        const auto pin = signaller.pin(qint32(child.processId()));
        QVERIFY(pin.process);
        // Zero says only that the signal was sent; the child's end is awaited separately.
        QCOMPARE(pin.process->terminate(), 0);
        QVERIFY(endedBySigterm(child));
    }

    void neverReachesAProcessAfterThePinnedOneEnded()
    {
        QProcess child;
        QVERIFY(startSleeper(child));
        const auto pid = qint32(child.processId());
        PidfdProcessSignaller signaller;
        const auto pin = signaller.pin(pid);
        QVERIFY(pin.process);
        child.kill();
        QVERIFY(child.waitForFinished(5000));

        // Reaped: the id is free for any later process, but the pin still means the old one.
        QCOMPARE(pin.process->terminate(), ESRCH);
        // A new pin looks the id up again and finds no process, so the error comes from pinning
        // itself.
        const auto late = signaller.pin(pid);
        QVERIFY(!late.process);
        QCOMPARE(late.error, ESRCH);
    }

    void refusesIdsThatNameGroups()
    {
        PidfdProcessSignaller signaller;
        // To kill(), 0 is the caller's process group and -1 every process it may signal, so
        // neither may ever yield a pin.
        for (const qint32 pid : {0, -1}) {
            const auto pin = signaller.pin(pid);
            QVERIFY(!pin.process);
            QCOMPARE(pin.error, EINVAL);
        }
    }

    void terminatesARealBlocker_data()
    {
        QTest::addColumn<bool>("reapedFirst");
        QTest::newRow("running") << false;
        QTest::newRow("already reaped") << true;
    }

    void terminatesARealBlocker()
    {
        QFETCH(bool, reapedFirst);
        RealMachine machine;
        QProcess child;
        QVERIFY(startSleeper(child));
        const auto pid = qint32(child.processId());
        // Taken before the child may be killed, so in the reaped case the service gets a
        // description that was true a moment ago.
        const SleepBlocker blocker = machine.blockerFor(pid);
        QCOMPARE(blocker.processName, QStringLiteral("sleep"));
        QVERIFY(blocker.isOwnedByCurrentUser);
        // A start time above 0 shows that the child was found, since the fallback is 0.
        QVERIFY(blocker.startTime > 0);
        if (reapedFirst) {
            child.kill();
            QVERIFY(child.waitForFinished(5000));
        }

        test::LogCapture log;
        BlockerTerminationService terminator(machine.probe, machine.platform);
        const QList<qint32> signalled = terminator.terminate({blocker});
        // Errno 3 is ESRCH, no such process. For pid 4321 the other line reads "SIGTERM sent to
        // blocker pid 4321".
        const QString line = reapedFirst ? QStringLiteral("SIGTERM to pid %1 failed: errno 3") : QStringLiteral("SIGTERM sent to blocker pid %1");
        QCOMPARE(log.texts(QStringLiteral("EmergencySleep")), QStringList{line.arg(pid)});
        // Only a pid whose signal went out is returned; the reaped child leaves the list empty.
        QCOMPARE(signalled, reapedFirst ? QList<qint32>() : QList<qint32>{pid});
        if (!reapedFirst)
            QVERIFY(endedBySigterm(child));
    }

    void protectsThisProgramByItsExecutableName()
    {
        RealMachine machine;
        BlockerTerminationService terminator(machine.probe, machine.platform);
        // The executable's own name, as every holder's name is read.
        const QString own = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        // The kernel's comm is cut to 15 characters, so a longer executable name would not match
        // it. The monitor's name must be the full one for the protection by name to apply.
        QCOMPARE(machine.monitor.processName(::getpid()), own);
        QVERIFY(terminator.protectedProcessNames().contains(own));
    }
};

QUELVAR_TEST(PidfdProcessSignallerTest);
#include "PidfdProcessSignallerTest.moc"
