#include "foundation/Clock.h"
#include "monitors/ProcessWalker.h"
#include "monitors/SleepBlockerMonitorProtocol.h"
#include "monitors/WorkActivityMonitor.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "platform/linux/ProcStatProcessorLoad.h"
#include "platform/linux/ProcfsProcessList.h"
#include "platform/sim/SimProcessIdentity.h"
#include "platform/sim/SimRunningApplications.h"
#include "support/TestRegistry.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <unistd.h>

using namespace quelvar;

namespace {

class NoBlockers final : public SleepBlockerMonitorProtocol {
public:
    QList<SleepBlocker> currentBlockers() const override { return {}; }
};

} // namespace

class WorkSampleOnThisMachineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void busyChildOfThisUserIsWorking()
    {
        QProcess child;
        // ":" and the loop are built into the shell, so the load stays in the one process whose
        // pid is looked for.
        child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        QVERIFY(child.waitForStarted());
        const auto pid = qint32(child.processId());

        // The user is injected: the tests may run as root, and the child runs as the same user.
        SimProcessIdentity identity;
        identity.setPID(::getpid());
        identity.setUserId(::geteuid());
        ProcfsProcessList processes;
        ProcStatProcessorLoad processorLoad;
        LinuxNetworkInterfaces networkInterfaces;
        SimRunningApplications runningApplications;
        const Platform platform =
            Platform::assembled(Clock::system(), identity, processes, processorLoad, networkInterfaces, runningApplications);
        NoBlockers blockers;
        ProcessWalker walker(processes, Clock::system(), ProcessWalker::Mode::inlined);
        WorkActivityMonitor monitor(blockers, platform, walker);

        // Ticks first, then per-process baselines, then the heavy process; a few more samples
        // allow for a slow start on a loaded machine.
        const auto childTimeBefore = processes.cpuTime(pid);
        QVERIFY(childTimeBefore);
        QElapsedTimer elapsed;
        elapsed.start();
        std::optional<WorkingProcess> found;
        // At most six samples with five pauses between them, so about 13 seconds of sleep when the
        // child is not found.
        for (int attempt = 0; attempt < 6 && !found; ++attempt) {
            if (attempt > 0)
                QTest::qSleep(2600);
            // `found` is tested right after this call, and qSleep runs no events, so the answer
            // has to come during the call to be seen.
            monitor.sample(WorkSource::cpu | WorkSource::upload, [&found, pid](const WorkSample& sample) {
                for (const WorkingProcess& process : sample.processes) {
                    if (process.pid == pid)
                        found = process;
                }
            });
        }
        // Read before the kill, while the process still has its entry. If the reading fails, the
        // earlier value stands in and the share becomes 0.
        const quint64 childTime = processes.cpuTime(pid).value_or(*childTimeBefore).nanoseconds - childTimeBefore->nanoseconds;
        const double childShare = double(childTime) / double(elapsed.nsecsElapsed());
        child.kill();
        child.waitForFinished();

        // With 3.9 s of processor time in 13 s the share is 0.3 and a miss is skipped; from 0.5 on
        // it fails.
        if (!found && childShare < 0.5)
            QSKIP(qPrintable(QStringLiteral("the machine is too loaded: the busy child got %1 of a core").arg(childShare)));
        QVERIFY(found);
        // /bin/sh is often a link to another shell, so the expected path and name are those of the
        // file behind it.
        const QString path = QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath();
        QCOMPARE(found->path, path);
        QCOMPARE(found->name, QFileInfo(path).fileName());
    }
};

QUELVAR_TEST(WorkSampleOnThisMachineTest);
#include "WorkSampleOnThisMachineTest.moc"
