/*
 * Checks which of the processes that keep the machine awake BlockerTerminationService ends, and
 * how. Each test fills a simulated process table, builds records of the holders and passes them to
 * terminate, which returns the pids it dealt with. Before a signal goes out, the record is
 * compared with the process that has the pid now, as the number may have passed to another
 * process. Applications are asked to quit first, and SIGTERM is for the rest. The tests compare
 * the returned pids, the simulator's own lists and the log.
 */
#include "monitors/SleepBlockerMonitor.h"
#include "platform/sim/SimPlatform.h"
#include "services/BlockerTerminationService.h"
#include "services/ProcessIdentityProbe.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <cerrno>
#include <memory>

using namespace quelvar;

namespace {

constexpr quint32 kUser = 501; // the simulated identity's user
// Used for the process table and for the records alike, so the two agree unless a test changes one
// of them.
constexpr quint64 kStarted = 1'700'000'000'123'456;
// This program's executable name: longer than the 15 bytes the kernel keeps of a command name.
const QByteArray kOwnName = "quelvar-services-tests";

QString sent(qint32 pid)
{
    return QStringLiteral("SIGTERM sent to blocker pid %1").arg(pid);
}

QString recycled(qint32 pid, const QString& name)
{
    return QStringLiteral("pid %1 is no longer %2 — skipping rather than signalling a recycled PID").arg(pid).arg(name);
}

// A simulated machine with this program in its process table and a terminator reading it
// through the sleep-blocker monitor, as the program wires them.
struct Machine {
    // The order matters: the monitor is built from the simulator's parts and the probe from the
    // monitor, and members are initialised in the order they are declared.
    SimPlatform sim;
    SleepBlockerMonitor monitor{sim.powerAssertions, sim.processes, sim.identity};
    ProcessIdentityProbe probe{monitor};
    std::unique_ptr<BlockerTerminationService> terminator;

    // This program enters the process table before the terminator is built, so its own name can be
    // found there from the start.
    Machine()
    {
        addProcess(qint32(sim.identity.pid()), kOwnName);
        terminator = std::make_unique<BlockerTerminationService>(probe, sim.platform());
    }

    // The kernel's copy of the name is cut to 15 bytes while the path keeps it whole:
    // "quelvar-services-tests" is stored as "quelvar-service". Both are needed to test names that
    // are longer than the cut.
    void addProcess(qint32 pid, const QByteArray& name, quint32 uid = kUser, quint64 started = kStarted)
    {
        sim.processes.addProcess({pid, name, "/usr/bin/" + name, ProcessList::KernelInfo{uid, name.left(15), started}});
    }

    // A process of the user that holds a sleep assertion, recorded as the monitor reads it.
    SleepBlocker holder(qint32 pid, const QByteArray& name = "tool")
    {
        // Adds the process and returns a record with the same name, owner and start time, so an
        // unchanged record passes the identity check.
        addProcess(pid, name);
        return {pid, QString::fromUtf8(name), QStringLiteral("PreventSystemSleep"), QStringLiteral("Working"), true,
            QString::fromUtf8(name.left(15)), kStarted};
    }

    QStringList lines() const { return log.texts(QStringLiteral("EmergencySleep")); }

    test::LogCapture log;
};

} // namespace

class BlockerTerminationServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signalsEachHolderOnceInPIDOrder()
    {
        Machine m;
        QCOMPARE(m.terminator->terminate({}), QList<qint32>());
        QVERIFY(m.lines().isEmpty());

        // A second record for pid 412, as when one process holds two assertions. It must not lead
        // to a second signal.
        SleepBlocker second = m.holder(412, "renderer");
        second.assertionName = QStringLiteral("Exporting");
        const QList<SleepBlocker> blockers{m.holder(900, "sync"), m.holder(35, "backupd"), m.holder(412, "renderer"), second};

        // Passed in as 900, 35, 412, 412 and returned as 35, 412, 900: sorted, with the duplicate
        // dropped.
        QCOMPARE(m.terminator->terminate(blockers), QList<qint32>({35, 412, 900}));
        QCOMPARE(m.sim.processSignaller.terminated(), QList<qint32>({35, 412, 900}));
        QCOMPARE(m.lines(), QStringList({sent(35), sent(412), sent(900)}));
    }

    void leavesOutWhatItMustNeverSignal_data()
    {
        QTest::addColumn<qint32>("pid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("owned");
        QTest::addColumn<bool>("signalled");

        QTest::newRow("another user's process") << 50 << "tool" << false << false;
        QTest::newRow("no name") << 50 << "" << true << false;
        QTest::newRow("protected system process") << 50 << "WindowServer" << true << false;
        QTest::newRow("protected audio daemon") << 50 << "coreaudiod" << true << false;
        QTest::newRow("the product's name") << 50 << "Quelvar" << true << false;
        QTest::newRow("this program's executable name") << 50 << QString::fromUtf8(kOwnName) << true << false;
        // For kill(), pid 0 means the caller's whole process group and -1 means every process it
        // may signal, so neither may get as far as a signal.
        QTest::newRow("pid 0") << 0 << "tool" << true << false;
        QTest::newRow("pid -1") << -1 << "tool" << true << false;
        // Names compare exactly: another case is another program.
        QTest::newRow("protected name in another case") << 50 << "finder" << true << true;
        // The kernel's cut command name is not the program's name.
        QTest::newRow("this program's name cut short") << 50 << QString::fromUtf8(kOwnName.left(15)) << true << true;
    }

    void leavesOutWhatItMustNeverSignal()
    {
        QFETCH(qint32, pid);
        QFETCH(QString, name);
        QFETCH(bool, owned);
        QFETCH(bool, signalled);
        Machine m;
        SleepBlocker blocker = m.holder(pid, name.toUtf8());
        // Only the record's flag changes; the process in the table still belongs to the user. The
        // flag alone must be enough to leave it out.
        blocker.isOwnedByCurrentUser = owned;

        QCOMPARE(m.terminator->terminate({blocker}), signalled ? QList<qint32>{pid} : QList<qint32>());
        // A holder that is left out here is passed over silently, without a log line.
        QCOMPARE(m.lines(), signalled ? QStringList{sent(pid)} : QStringList());
        // Nothing was even pinned, so the refusal comes before the service takes hold of the
        // process.
        if (!signalled)
            QVERIFY(m.sim.processSignaller.pinned().isEmpty());
    }

    void skipsAProcessThatIsNoLongerTheRecordedOne_data()
    {
        QTest::addColumn<QByteArray>("nowName"); // empty: the id is free
        QTest::addColumn<quint32>("nowUid");
        QTest::addColumn<quint64>("nowStarted");
        QTest::addColumn<quint64>("recordedStart");
        QTest::addColumn<QString>("line");

        const QString isRecycled = recycled(50, QStringLiteral("tool"));
        // Name and owner match and the start time is off by one, which is enough to make it
        // another process.
        QTest::newRow("started at another time") << QByteArray("tool") << kUser << kStarted + 1 << kStarted << isRecycled;
        QTest::newRow("another name") << QByteArray("other") << kUser << kStarted << kStarted << isRecycled;
        QTest::newRow("another owner") << QByteArray("tool") << quint32(0) << kStarted << kStarted << isRecycled;
        // The two start times are equal, but zero stands for one that was not recorded. Equal
        // zeros prove nothing, so the process is skipped.
        QTest::newRow("start never recorded") << QByteArray("tool") << kUser << quint64(0) << quint64(0) << isRecycled;
        // No process has the pid any more, so the line reports ESRCH instead of a reused pid.
        QTest::newRow("gone") << QByteArray() << kUser << kStarted << kStarted
                              << QStringLiteral("SIGTERM to pid 50 failed: errno %1").arg(ESRCH);
    }

    void skipsAProcessThatIsNoLongerTheRecordedOne()
    {
        QFETCH(QByteArray, nowName);
        QFETCH(quint32, nowUid);
        QFETCH(quint64, nowStarted);
        QFETCH(quint64, recordedStart);
        QFETCH(QString, line);
        Machine m;
        // The record is made while process 50 exists. The process then ends, and the row decides
        // whether another one takes over its pid.
        SleepBlocker recorded = m.holder(50);
        recorded.startTime = recordedStart;
        m.sim.processes.endProcess(50);
        if (!nowName.isEmpty())
            m.addProcess(50, nowName, nowUid, nowStarted);

        // One holder that is skipped does not stop the next.
        QCOMPARE(m.terminator->terminate({recorded, m.holder(60)}), QList<qint32>({60}));
        QCOMPARE(m.sim.processSignaller.terminated(), QList<qint32>({60}));
        QCOMPARE(m.lines(), QStringList({line, sent(60)}));
    }

    void asksApplicationsToQuitBeforeSignalling()
    {
        Machine m;
        const QList<SleepBlocker> blockers{m.holder(20, "Editor"), m.holder(30, "Player"), m.holder(40, "Viewer"), m.holder(50, "daemon")};
        // Three applications for three outcomes: 20 accepts the request to quit, 30 refuses it,
        // and 40 is marked as already terminated. Pid 50 is not in the list, so it is no
        // application and gets the signal directly.
        m.sim.runningApplications.setApplications({
            {QStringLiteral("org.example.editor"), QStringLiteral("Editor"), 20},
            {QStringLiteral("org.example.player"), QStringLiteral("Player"), 30},
            {QStringLiteral("org.example.viewer"), QStringLiteral("Viewer"), 40, ActivationPolicy::regular, true},
        });
        m.sim.runningApplications.setRefusesTermination(30, true);

        // Pid 20 is returned although it got no signal: a request to quit that was accepted counts
        // as dealt with.
        QCOMPARE(m.terminator->terminate(blockers), QList<qint32>({20, 30, 40, 50}));
        // An application that already terminated is not asked again.
        QCOMPARE(m.sim.runningApplications.terminationRequests(), QList<qint32>({20, 30}));
        // The refusal of 30 leads to SIGTERM, and 40 gets it without being asked. Pid 20 is
        // missing, since it agreed to quit.
        QCOMPARE(m.sim.processSignaller.terminated(), QList<qint32>({30, 40, 50}));
        QCOMPARE(m.lines(), QStringList({
                                QStringLiteral("requested graceful quit of blocker pid 20"),
                                QStringLiteral("graceful quit refused for pid 30 — falling back to SIGTERM"),
                                sent(30),
                                sent(40),
                                sent(50),
                            }));
    }

    void leavesOutAProcessTheSignalCouldNotReach()
    {
        Machine m;
        // Makes the signal to 30 fail with EPERM. The pid must then be missing from the result,
        // while 31 is still signalled.
        m.sim.processSignaller.failSignal(30, EPERM);
        QCOMPARE(m.terminator->terminate({m.holder(30), m.holder(31)}), QList<qint32>({31}));
        QCOMPARE(m.lines(), QStringList({QStringLiteral("SIGTERM to pid 30 failed: errno %1").arg(EPERM), sent(31)}));
        // The failed signal is logged as an error, so it stands out from the lines about signals
        // that were sent.
        QVERIFY(m.log.contains(m.lines().first(), LogLevel::error));
    }
};

QUELVAR_TEST(BlockerTerminationServiceTest);
#include "BlockerTerminationServiceTest.moc"
