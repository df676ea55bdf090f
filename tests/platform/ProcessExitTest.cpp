/*
 * Checks that the end of a process reaches whoever watches it, with real children and a running
 * event loop. The first tests call watchExit() directly and hold the watch it returns; handlers
 * run on a later turn of the loop, so the tests wait or drain events before they look. The later
 * ones put the same watcher under a ProcessMonitor and follow its active state, its transient PID
 * and its log. Whether a child has been reaped matters throughout, because an unreaped one still
 * has its process id.
 */
#include "monitors/ProcessMonitor.h"
#include "platform/linux/PidfdProcessExitWatcher.h"
#include "platform/linux/ProcfsProcessList.h"
#include "platform/sim/SimRunningApplications.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <spawn.h>
#include <sys/wait.h>

using namespace quelvar;

namespace {

// The sleep is much longer than a test should take, so the child ends when the test kills it. The
// caller owns the process object, whose destructor kills a child still running when a check fails
// early.
std::unique_ptr<QProcess> startSleeper()
{
    auto child = std::make_unique<QProcess>();
    child->start(QStringLiteral("sleep"), {QStringLiteral("30")});
    child->waitForStarted();
    return child;
}

// The id of a child that has ended and been reaped. (QProcess forgets the id once it finishes.)
qint32 pidOfFinishedChild()
{
    QProcess child;
    child.start(QStringLiteral("true"), {});
    child.waitForStarted();
    // The id has to be taken before the wait below. If the program did not start it is 0, which
    // callers can tell by checking for a value above 0.
    const auto pid = qint32(child.processId());
    child.waitForFinished();
    return pid;
}

// The wait after the kill also reaps the child, so on return its process id is gone and not merely
// a zombie's.
void end(QProcess& child)
{
    child.kill();
    child.waitForFinished();
}

// A child that has exited but is not reaped yet: the kernel still answers signal probes for it.
pid_t spawnZombie()
{
    pid_t pid = 0;
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    // Spawned directly because QProcess would reap the child by itself. The caller has to reap it
    // with waitpid(); a result of 0 means nothing was started.
    if (::posix_spawn(&pid, program, nullptr, nullptr, argv, nullptr) != 0)
        return 0;
    const QByteArray stat = "/proc/" + QByteArray::number(pid) + "/stat";
    test::waitUntil([&] {
        QFile file(QString::fromLatin1(stat));
        // The state letter follows the name's closing parenthesis, as in "1234 (true) Z 1 ...", so
        // the search includes the parenthesis and cannot match a Z inside the name.
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(") Z ");
    });
    return pid;
}

} // namespace

// The pidfd watch on its own, then the process monitor over the real process table with real
// children.
class ProcessExitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportsTheExitOfARunningProcess()
    {
        auto child = startSleeper();
        PidfdProcessExitWatcher watcher;
        int exits = 0;
        // The watch must stay in a variable, since destroying it ends the reporting.
        auto watch = watcher.watchExit(qint32(child->processId()), [&] { ++exits; });
        test::drainPostedEvents();
        QCOMPARE(exits, 0);
        end(*child);
        QVERIFY(test::waitUntil([&] { return exits == 1; }));
        // Another drain after the first report would bring out a second one; the count has to stay
        // at 1.
        test::drainPostedEvents();
        QCOMPARE(exits, 1);
    }

    void reportsAnAlreadyGoneProcessOnALaterTurn()
    {
        PidfdProcessExitWatcher watcher;
        int exits = 0;
        const qint32 pid = pidOfFinishedChild();
        QVERIFY(pid > 0);
        auto watch = watcher.watchExit(pid, [&] { ++exits; });
        QCOMPARE(exits, 0); // never from inside watchExit()
        QVERIFY(test::waitUntil([&] { return exits == 1; }));
    }

    void throwingExitHandlerIsLoggedAndOthersStillRun()
    {
        test::LogCapture log;
        PidfdProcessExitWatcher watcher;
        const qint32 pid = pidOfFinishedChild();
        QVERIFY(pid > 0);
        bool otherRan = false;
        // Both handlers watch the same dead process. The log is checked as soon as the second
        // handler has run, so the check relies on the throwing one, registered first, being called
        // first.
        auto throwing = watcher.watchExit(pid, [] { throw std::runtime_error("boom"); });
        auto other = watcher.watchExit(pid, [&] { otherRan = true; });
        QVERIFY(test::waitUntil([&] { return otherRan; }));
        QVERIFY(log.contains(QStringLiteral("Exit handler of process %1 threw: boom").arg(pid), LogLevel::error));
    }

    // Covers both moments at which a watch can be dropped: `gone` watches a process that has
    // already ended, so its report may be waiting, while the process of `running` ends only after
    // the reset. No event is handled between starting the first watch and dropping it.
    void destroyedWatchNeverReports()
    {
        PidfdProcessExitWatcher watcher;
        int exits = 0;
        auto gone = watcher.watchExit(pidOfFinishedChild(), [&] { ++exits; });
        auto child = startSleeper();
        auto running = watcher.watchExit(qint32(child->processId()), [&] { ++exits; });
        gone.reset();
        running.reset();
        end(*child);
        QVERIFY(!test::waitUntil([&] { return exits > 0; }, 200));
    }

    void monitorWatchesAChildUntilItExits()
    {
        SimRunningApplications applications;
        ProcfsProcessList processes;
        PidfdProcessExitWatcher watcher;
        // The monitor is declared after the three objects it is given, so it is destroyed before
        // them.
        ProcessMonitor monitor(applications, processes, watcher);
        test::LogCapture log;

        auto child = startSleeper();
        const auto pid = qint32(child->processId());
        monitor.watchTransientPID(pid);
        QVERIFY(monitor.isActive());
        QVERIFY(log.contains(QStringLiteral("Watching transient PID %1 until it exits").arg(pid), LogLevel::info));

        end(*child);
        QVERIFY(test::waitUntil([&] { return !monitor.isActive(); }));
        // The complete list is compared, so a repeated or additional line from the monitor fails
        // the test, as does a trigger change logged ahead of its cause.
        QCOMPARE(log.texts(QStringLiteral("ProcessMonitor")),
            QStringList({QStringLiteral("Watching transient PID %1 until it exits").arg(pid), "Process trigger active=true",
                QStringLiteral("Transient PID %1 exited").arg(pid), "Process trigger active=false"}));
    }

    // A second PID replaces the first. The end of the first child must then leave the trigger
    // alone, or it would switch off while the second is still running.
    void monitorWatchesOnlyTheSecondChild()
    {
        SimRunningApplications applications;
        ProcfsProcessList processes;
        PidfdProcessExitWatcher watcher;
        ProcessMonitor monitor(applications, processes, watcher);

        auto first = startSleeper();
        auto second = startSleeper();
        monitor.watchTransientPID(qint32(first->processId()));
        monitor.watchTransientPID(qint32(second->processId()));
        end(*first);
        QVERIFY(!test::waitUntil([&] { return !monitor.isActive(); }, 200));
        QCOMPARE(monitor.transientPID(), qint32(second->processId()));

        end(*second);
        QVERIFY(test::waitUntil([&] { return !monitor.isActive(); }));
    }

    // A PID that is gone before the watch is refused at once and in silence: no active state, no
    // PID kept and nothing in the log.
    void monitorIgnoresADeadPID()
    {
        SimRunningApplications applications;
        ProcfsProcessList processes;
        PidfdProcessExitWatcher watcher;
        ProcessMonitor monitor(applications, processes, watcher);
        test::LogCapture log;

        const qint32 pid = pidOfFinishedChild();
        QVERIFY(pid > 0);
        monitor.watchTransientPID(pid);
        QVERIFY(!monitor.isActive());
        QCOMPARE(monitor.transientPID(), std::nullopt);
        QVERIFY(log.texts().isEmpty());
    }

    // The zombie still answers the signal probe, so the monitor accepts it and turns active. Only
    // the exit watch can then tell that the process is over.
    void monitorEndsTheWatchOfAProcessThatJustDied()
    {
        SimRunningApplications applications;
        ProcfsProcessList processes;
        PidfdProcessExitWatcher watcher;
        ProcessMonitor monitor(applications, processes, watcher);

        const pid_t zombie = spawnZombie();
        QVERIFY(zombie > 0);
        monitor.watchTransientPID(zombie);
        QVERIFY(monitor.isActive());
        const bool ended = test::waitUntil([&] { return !monitor.isActive(); });
        ::waitpid(zombie, nullptr, 0);
        // Checked only after the child is reaped, because a failing QVERIFY returns at once and
        // would leave the zombie behind.
        QVERIFY(ended);
    }
};

QUELVAR_TEST(ProcessExitTest);
#include "ProcessExitTest.moc"
