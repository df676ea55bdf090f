/*
 * Checks how ProcfsProcessList turns the text of the process file system into ids, owners, names,
 * start times and processor times. Some tests read the live table and compare it with this program
 * or with children they start. Others write records into a temporary folder and pass it as the
 * root, so that cut, malformed or vanished entries can be staged. The line builders at the top
 * place values by field number, so their filler must keep its count. Tests that need files or
 * processes of another user are skipped unless run as root.
 */
#include "platform/linux/ProcfsProcessList.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <grp.h>
#include <unistd.h>

using namespace quelvar;
using test::writeFile;

// Lets an optional user id be a column of a data table, where an empty one means that no answer is
// expected.
Q_DECLARE_METATYPE(std::optional<quint32>)

namespace {

constexpr quint32 kNobody = 65534;

// Scaled to microseconds, the unit of the start times it is compared with; the last three digits
// are 0.
quint64 nowMicroseconds()
{
    return quint64(QDateTime::currentMSecsSinceEpoch()) * 1000;
}

// A stat line whose fields 3 to 21 are filler and whose start time (field 22) is `startTicks`.
QByteArray statLine(int pid, const QByteArray& comm, const QByteArray& startTicks)
{
    QByteArray line = QByteArray::number(pid) + " (" + comm + ") S";
    // Each filler field holds its own number, so field 9 reads as " 9 ". A test below finds the
    // flags by that text and replaces them, so the filler cannot be changed freely.
    for (int field = 4; field <= 21; ++field)
        line += " " + QByteArray::number(field);
    return line + " " + startTicks + " 4096 100\n";
}

// A whole stat line: the parent, the flags, the user and system ticks, the start and the program's
// code and stack addresses as given; the fields between are filler, priority and nice negative as
// they are for a real-time process.
QByteArray recordLine(int pid, const QByteArray& comm, const QByteArray& parent, const QByteArray& flags, const QByteArray& stack)
{
    // Counting the state as field 3, the parent is field 4, the flags 9, the user and system ticks
    // 14 and 15 (250 and 50), the start 22 (400), the code addresses 26 and 27 and the stack 28. A
    // filler value added or dropped would shift all that follow it.
    return QByteArray::number(pid) + " (" + comm + ") S " + parent + " 5 6 0 -1 " + flags + " 10 0 0 0 250 50 0 0 -2 -20 1 0 400 "
        + "4096 100 18446744073709551615 4194304 4198400 " + stack + " 0 0 0 0 0 0 0 0 0 17 1 0 0 0 0 0\n";
}

// The start of a status record of a process running as `effectiveUid` (started by root).
QByteArray statusRecord(quint32 effectiveUid)
{
    // The real id is 0 and the other three are the given one, so a reader that took the first
    // value would report root.
    const QByteArray uid = QByteArray::number(effectiveUid);
    return "Name:\tbash\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t100\nNgid:\t0\nPid:\t100\nPPid:\t1\nTracerPid:\t0\n"
           "Uid:\t0\t" + uid + "\t" + uid + "\t" + uid + "\nGid:\t0\t0\t0\t0\n";
}

} // namespace

class ProcfsProcessListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsThisProcess()
    {
        ProcfsProcessList processes;
        const qint32 self = qint32(::getpid());
        QVERIFY(processes.allPIDs().contains(self));
        QVERIFY(processes.allPIDs().contains(1));

        const auto info = processes.kernelInfo(self);
        QVERIFY(info);
        QCOMPARE(info->uid, quint32(::geteuid()));
        const QByteArray executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
        // The kernel's own name is cut to 15 bytes, while processName() below must give the file
        // name in full.
        QCOMPARE(info->comm, executable.left(15));
        // This test process started a short while ago.
        QVERIFY(info->startTime <= nowMicroseconds());
        // Ten minutes in microseconds. The lower bound catches a start time in the wrong unit or
        // one counted from boot and not from the epoch.
        QVERIFY(info->startTime > nowMicroseconds() - 600'000'000);

        QCOMPARE(processes.processName(self), executable);
        QCOMPARE(processes.executablePath(self), QCoreApplication::applicationFilePath().toUtf8());
        QCOMPARE(processes.probeSignal(self), ProcessList::SignalProbe::succeeded);
    }

    void readsAnotherUsersProcess()
    {
        if (::geteuid() != 0)
            QSKIP("Starting a process as another user needs root");
        QProcess child;
        child.setChildProcessModifier([] {
            // The order matters: groups and group id can only be changed while the child is still
            // root, so setuid() comes last. On failure the child exits and never becomes a "sleep"
            // run by root.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(127);
        });
        child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(child.waitForStarted());
        const auto pid = qint32(child.processId());

        ProcfsProcessList processes;
        const auto info = processes.kernelInfo(pid);
        QVERIFY(info);
        QCOMPARE(info->uid, kNobody);
        QCOMPARE(info->comm, QByteArray("sleep"));
        // The child was started by this process, so its start cannot be earlier; both may fall
        // into the same clock tick, hence no strict comparison.
        QVERIFY(info->startTime >= processes.kernelInfo(qint32(::getpid()))->startTime);
        child.kill();
        child.waitForFinished();
    }

    void keepsAsMuchOfACommandNameAsTheTableSays()
    {
        // The kernel names a process after the file it was started from, cut to its limit.
        const QByteArray longName = "a-command-name-of-many-bytes";
        QTemporaryDir dir;
        const QString program = dir.filePath(QString::fromLatin1(longName));
        // A link is enough here, since the kernel takes the name from the path that was started
        // and not from the link's target.
        QVERIFY(QFile::link(QStringLiteral("/bin/sleep"), program));
        QProcess child;
        child.start(program, {QStringLiteral("30")});
        QVERIFY(child.waitForStarted());

        ProcfsProcessList processes;
        const auto info = processes.kernelInfo(qint32(child.processId()));
        // The child is ended before the checks, because a failing one returns from the test at
        // once.
        child.kill();
        child.waitForFinished();
        QVERIFY(info);
        QCOMPARE(processes.commandNameLimit(), 15);
        // The name has 28 bytes, of which 15 remain: "a-command-name-".
        QCOMPARE(info->comm, longName.left(processes.commandNameLimit()));
    }

    // The kernel hands the files of a process that is not dumpable to root, whoever it runs as.
    void readsTheUserAProcessRunsAs_data()
    {
        QTest::addColumn<quint32>("uid");
        QTest::addColumn<bool>("dumpable");
        QTest::newRow("switched to another user") << kNobody << false;
        QTest::newRow("switched and dumpable again") << kNobody << true;
        // Root is the right answer in this row, so a rule that mistrusts files owned by root must
        // still be able to arrive at it.
        QTest::newRow("root, not dumpable") << 0u << false;
    }

    void readsTheUserAProcessRunsAs()
    {
        QFETCH(quint32, uid);
        QFETCH(bool, dumpable);
        if (::geteuid() != 0)
            QSKIP("Switching a process to another user needs root");
        QProcess child;
        child.start(QStringLiteral(QUELVAR_SWITCHED_USER_PROCESS),
            {QString::number(uid), dumpable ? QStringLiteral("dumpable") : QStringLiteral("non-dumpable")});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(10000));
        // The helper program starts as root and switches by itself, so the table may be read only
        // after it says that it is ready; before that the old user could still be found.
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        const auto pid = qint32(child.processId());
        // What the process table must see through.
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/stat").arg(pid)).ownerId(), dumpable ? uid : 0u);

        ProcfsProcessList processes;
        const auto info = processes.kernelInfo(pid);
        const auto time = processes.cpuTime(pid);
        child.kill();
        child.waitForFinished();
        QVERIFY(info);
        QCOMPARE(info->uid, uid);
        // The helper's name after the cut to 15 bytes.
        QCOMPARE(info->comm, QByteArray("switched_user_p"));
        // The processor time carries a user id of its own, which must come out the same as the one
        // above.
        QVERIFY(time);
        QCOMPARE(time->uid, uid);
    }

    // A `stat` file owned by root is only a stand-in; the status record tells the user.
    void readsTheUserFromTheStatusRecordWhenRootOwnsTheFiles_data()
    {
        QTest::addColumn<quint32>("fileOwner");
        QTest::addColumn<QByteArray>("flags"); // of the stat record
        QTest::addColumn<QByteArray>("status"); // empty: none
        QTest::addColumn<std::optional<quint32>>("uid");

        const QByteArray user = QByteArray::number(0x00400100); // a process that is not a kernel thread
        // The status record says root here, yet 1000 is expected: an owner other than root is
        // taken as it is, without the status record having a say.
        QTest::newRow("a user's file") << 1000u << user << statusRecord(0) << std::optional<quint32>(1000);
        QTest::newRow("root's file, another user's process") << 0u << user << statusRecord(kNobody) << std::optional<quint32>(kNobody);
        QTest::newRow("root's file, root's process") << 0u << user << statusRecord(0) << std::optional<quint32>(0);
        // With root as the file's owner and no status record the user is unknown. The process must
        // then read as absent, not as root's.
        QTest::newRow("root's file, no status") << 0u << user << QByteArray() << std::optional<quint32>();
        QTest::newRow("root's file, status without user")
            << 0u << user << QByteArray("Name:\tbash\nPPid:\t1\nGid:\t0\t0\t0\t0\n") << std::optional<quint32>();
        // These flags have the kernel thread bit 0x00200000 set, which 0x00400100 in the other
        // rows has not. Such a thread is root's, so no status record is needed.
        QTest::newRow("kernel thread") << 0u << QByteArray::number(0x00208040) << QByteArray() << std::optional<quint32>(0);
    }

    void readsTheUserFromTheStatusRecordWhenRootOwnsTheFiles()
    {
        QFETCH(quint32, fileOwner);
        QFETCH(QByteArray, flags);
        QFETCH(QByteArray, status);
        QFETCH(std::optional<quint32>, uid);
        if (::geteuid() != 0)
            QSKIP("Giving the files to root or another user needs root");

        QTemporaryDir root;
        writeFile(root.filePath("stat"), "btime 1700000000\n");
        QVERIFY(QDir(root.path()).mkdir("100"));
        QByteArray stat = statLine(100, "bash", "250");
        // The first " 9 " in the line is the filler of field 9, the flags. The index points at the
        // space before it, so one is added to replace just the digit.
        const qsizetype flagsAt = stat.indexOf(" 9 ");
        stat.replace(flagsAt + 1, 1, flags);
        writeFile(root.filePath("100/stat"), stat);
        // Only the `stat` file changes hands, since it is the one whose owner is looked at first.
        QCOMPARE(::chown(QFile::encodeName(root.filePath("100/stat")).constData(), fileOwner, 0), 0);
        if (!status.isEmpty())
            writeFile(root.filePath("100/status"), status);

        const ProcfsProcessList processes(QFile::encodeName(root.path()));
        const auto info = processes.kernelInfo(100);
        const auto time = processes.cpuTime(100);
        // An absent record and an absent user both become an empty optional, so the rows without
        // an answer can be compared like the others.
        QCOMPARE(info ? std::optional<quint32>(info->uid) : std::nullopt, uid);
        QCOMPARE(time ? std::optional<quint32>(time->uid) : std::nullopt, uid);
    }

    // A process that ended must give each reader's own form of "nothing": no entry, an empty name
    // or a probe that finds no process, and never an error or old data.
    void goneProcessReadsAsAbsent()
    {
        QProcess child;
        child.start(QStringLiteral("true"), {});
        QVERIFY(child.waitForStarted());
        const auto pid = qint32(child.processId());
        QVERIFY(pid > 0);
        // The wait reaps the child. Without it a zombie would remain, which is still listed and
        // still answers a signal probe.
        QVERIFY(child.waitForFinished());

        ProcfsProcessList processes;
        QVERIFY(!processes.allPIDs().contains(pid));
        QCOMPARE(processes.kernelInfo(pid), std::nullopt);
        QCOMPARE(processes.processName(pid), QByteArray());
        QCOMPARE(processes.executablePath(pid), std::nullopt);
        QCOMPARE(processes.probeSignal(pid), ProcessList::SignalProbe::noSuchProcess);
        // Ids below 1 address process groups; they are never probed.
        QCOMPARE(processes.probeSignal(0), ProcessList::SignalProbe::noSuchProcess);
        QCOMPARE(processes.probeSignal(-1), ProcessList::SignalProbe::noSuchProcess);
    }

    void listsOnlyProcessFolders()
    {
        QTemporaryDir root;
        // Besides plain words, the list has a number with a letter behind it, one too large for a
        // 32-bit id (the limit is 2147483647), a negative one and 0. None of them may be taken for
        // a process.
        for (const char* name : {"1", "250", "31337", "self", "abc", "12a", "99999999999", "-5", "0"})
            QVERIFY(QDir(root.path()).mkdir(QString::fromLatin1(name)));
        // A numeric name is not enough; the entry must also be a folder.
        writeFile(root.filePath("77"), "a file, not a process");
        writeFile(root.filePath("stat"), "btime 1700000000\n");

        QList<qint32> pids = ProcfsProcessList(QFile::encodeName(root.path())).allPIDs();
        // The order in which a folder lists its entries is not fixed.
        std::sort(pids.begin(), pids.end());
        QCOMPARE(pids, QList<qint32>({1, 250, 31337}));
        // A root that cannot be opened gives an empty list.
        QCOMPARE(ProcfsProcessList("/nonexistent").allPIDs(), QList<qint32>());
    }

    void readsKernelRecords_data()
    {
        QTest::addColumn<QByteArray>("rootStat");
        QTest::addColumn<QByteArray>("stat"); // empty: the process vanished
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QByteArray>("comm");
        QTest::addColumn<quint64>("startTime");

        const QByteArray boot = "cpu  1 2 3 4\nintr 5\nbtime 1700000000\nprocesses 9\n";
        const quint64 ticks = quint64(::sysconf(_SC_CLK_TCK));
        const quint64 started = 1'700'000'000'000'000 + 2'500'000;
        // Two and a half seconds in clock ticks: at 100 ticks a second this is 250. Added to the
        // boot time of 1700000000 seconds it gives 1700000002500000 microseconds. Taking the rate
        // from the system keeps the row valid on machines with another one.
        const QByteArray startTicks = QByteArray::number(ticks * 5 / 2);
        QTest::newRow("plain") << boot << statLine(100, "bash", startTicks) << true << QByteArray("bash") << started;
        // The name holds a closing parenthesis itself, so it ends at the last one in the line.
        // Stopping at the first would give "a" and shift the fields after it.
        QTest::newRow("name with parentheses and spaces")
            << boot << statLine(100, "a) (b c", startTicks) << true << QByteArray("a) (b c") << started;
        // Without a boot time the record stays readable, but its start time is 0 and not a count
        // from boot that could pass for a date.
        QTest::newRow("no boot time") << QByteArray("cpu 1\n") << statLine(100, "bash", startTicks) << true << QByteArray("bash") << quint64(0);
        QTest::newRow("vanished") << boot << QByteArray() << false << QByteArray() << quint64(0);
        QTest::newRow("cut short") << boot << QByteArray("100 (bash) S 1 2 3") << false << QByteArray() << quint64(0);
        // There are enough fields, but no parentheses to mark the name, so the line is refused as
        // a whole.
        QTest::newRow("no name") << boot << QByteArray("100 bash S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20") << false
                                 << QByteArray() << quint64(0);
        QTest::newRow("start time not a number") << boot << statLine(100, "bash", "12x") << false << QByteArray() << quint64(0);
    }

    void readsKernelRecords()
    {
        QFETCH(QByteArray, rootStat);
        QFETCH(QByteArray, stat);
        QFETCH(bool, readable);
        QFETCH(QByteArray, comm);
        QFETCH(quint64, startTime);

        QTemporaryDir root;
        writeFile(root.filePath("stat"), rootStat);
        QVERIFY(QDir(root.path()).mkdir("100"));
        if (!stat.isEmpty()) {
            writeFile(root.filePath("100/stat"), stat);
            // Needed when the test runs as root: the `stat` file then belongs to root, and the
            // user is looked up in this record.
            writeFile(root.filePath("100/status"), statusRecord(::geteuid()));
        }

        const auto info = ProcfsProcessList(QFile::encodeName(root.path())).kernelInfo(100);
        QCOMPARE(info.has_value(), readable);
        if (readable)
            QCOMPARE(*info, (ProcessList::KernelInfo{quint32(::geteuid()), comm, startTime}));
    }

    void readsEveryRecordInOnePass()
    {
        QTemporaryDir root;
        writeFile(root.filePath("stat"), "btime 1700000000\n");
        const QByteArray stack = "140737488346112";
        writeFile(root.filePath("100/stat"), recordLine(100, "bash", "1", "4194560", stack));
        writeFile(root.filePath("101/stat"), recordLine(101, "a) (b c", "100", "4194560", stack));
        // The flags 69238880 are 0x04208060 and include the kernel thread bit 0x00200000; 4194560
        // in the other lines is 0x00400100 and does not.
        writeFile(root.filePath("102/stat"), recordLine(102, "kworker/0:1", "2", "69238880", "0"));
        writeFile(root.filePath("103/stat"), recordLine(103, "bash", "1", "4194560", "140737488350000")); // another program
        writeFile(root.filePath("104/stat"), "104 (bash) S 1 5 6 0 -1 4194560 10 0 0 0 250 50"); // cut short
        // A parent that is not a number makes the record unusable even though its other fields are
        // sound.
        writeFile(root.filePath("105/stat"), recordLine(105, "bash", "x", "4194560", stack));
        QVERIFY(QDir(root.path()).mkdir("106")); // ended before its record was read

        QList<ProcessList::Record> records = ProcfsProcessList(QFile::encodeName(root.path())).records();
        std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
        QList<qint32> pids;
        for (const ProcessList::Record& record : std::as_const(records))
            pids.append(record.pid);
        // The three broken entries are left out without a sign, and they do not stop the others
        // from being read. The list was sorted by id first, so the positions used below are fixed.
        QCOMPARE(pids, (QList<qint32>{100, 101, 102, 103}));

        const quint64 ticks = quint64(::sysconf(_SC_CLK_TCK));
        const ProcessList::Record& bash = records.at(0);
        QCOMPARE(bash.parentPID, 1);
        QCOMPARE(bash.comm, QByteArray("bash"));
        QVERIFY(!bash.kernelThread);
        // User and system ticks together: 250 + 50 = 300, which at 100 ticks a second is 3
        // seconds, or 3000000000 nanoseconds.
        QCOMPARE(bash.cpuNanoseconds, 300 * 1'000'000'000ull / ticks);
        // The start field is 400 ticks, so at 100 ticks a second the process began 4 seconds after
        // boot.
        QCOMPARE(bash.startTime, 1'700'000'000'000'000ull + 400 * 1'000'000ull / ticks);
        QCOMPARE(records.at(1).comm, QByteArray("a) (b c"));
        QCOMPARE(records.at(1).parentPID, 100);
        QVERIFY(records.at(2).kernelThread);
        // The same program reads the same mark; another program, placed elsewhere, another.
        QCOMPARE(records.at(1).programMark, bash.programMark);
        QVERIFY(records.at(3).programMark != bash.programMark);
        QCOMPARE(ProcfsProcessList("/nonexistent").records(), QList<ProcessList::Record>());
    }

    void recordTellsWhenAProcessStartsAnotherProgram()
    {
        // The same shell, started again in its own place: only the record's mark can tell.
        QProcess child;
        // The first shell waits for a line and then replaces itself by a second one, keeping its
        // process id. The second waits in turn, so it is still there to be read.
        child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read a; exec /bin/sh -c 'read b'")});
        QVERIFY(child.waitForStarted());
        const auto pid = qint32(child.processId());
        const ProcfsProcessList processes;
        const auto recordOf = [&processes, pid]() -> std::optional<ProcessList::Record> {
            for (const ProcessList::Record& record : processes.records()) {
                if (record.pid == pid)
                    return record;
            }
            return std::nullopt;
        };
        // Must be read before the line is sent, while the first shell is certain to be waiting.
        const auto before = recordOf();
        QVERIFY(before);
        child.write("\n");
        // The argument record changes with the new program, so the old text going away shows that
        // the switch is done. A record that cannot be read counts as the old one, so the wait goes
        // on. Waiting also runs the event loop, which sends the line written above.
        QVERIFY(QTest::qWaitFor([&] { return !processes.argumentRecord(pid).value_or(QByteArray("read a")).contains("read a"); }));
        const auto after = recordOf();
        child.kill();
        child.waitForFinished();
        QVERIFY(after);
        // Name and start time survive the switch, so they cannot reveal it; a caller that keeps
        // data per process has to compare the mark as well.
        QCOMPARE(after->comm, before->comm);
        QCOMPARE(after->startTime, before->startTime);
        QVERIFY(after->programMark != before->programMark);
    }

    void readsTheExecutableLink()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("200"));
        QVERIFY(QDir(root.path()).mkpath("201"));
        // The suffix is the kernel's note that the file was removed while running. It must go
        // before the name is taken, or the name would read "render (deleted)".
        QVERIFY(QFile::link("/opt/tool/bin/render (deleted)", root.filePath("200/exe")));
        QVERIFY(QFile::link("/usr/bin/make", root.filePath("201/exe")));

        ProcfsProcessList processes(QFile::encodeName(root.path()));
        QCOMPARE(processes.executablePath(200), QByteArray("/opt/tool/bin/render"));
        // These folders hold nothing but the link, so the name can only be the last part of the
        // executable's path.
        QCOMPARE(processes.processName(200), QByteArray("render"));
        QCOMPARE(processes.processName(201), QByteArray("make"));
        // Process 202 has no folder at all, which must read as absent and not as an empty path.
        QCOMPARE(processes.executablePath(202), std::nullopt);
    }
};

QUELVAR_TEST(ProcfsProcessListTest);
#include "ProcfsProcessListTest.moc"
