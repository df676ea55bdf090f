/*
 * Checks what agent detection needs from the process table: status records, working folders and
 * argument records, and then a complete scan. The first tests write a small process tree into a
 * temporary folder and hand its root to ProcfsProcessList, so broken and vanished records can be
 * staged. The last one starts real children and lets an AgentMonitor scan through a ProcessWalker
 * that reads the live table. The user id that decides whose agents count comes from the simulated
 * identity, which must be set before the scan.
 */
#include "core/AgentDetection.h"
#include "core/AgentMonitor.h"
#include "foundation/Clock.h"
#include "monitors/ProcessWalker.h"
#include "platform/linux/ProcfsProcessList.h"
#include "platform/sim/SimProcessIdentity.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <grp.h>
#include <unistd.h>

using namespace quelvar;
using test::writeFile;

namespace {

constexpr quint32 kNobody = 65534;

// Keeps null bytes inside a literal, where a conversion from a plain pointer would stop at the
// first one. N counts the terminator the compiler adds, so it is left out: "node\0/x/cli.js\0" has
// N = 16 and gives 15 bytes.
template <size_t N>
QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

// The name must be given in the escaped form that the file would hold. `uids` is the whole list of
// four values parted by tabs: real, effective, saved and file system id.
QByteArray statusFile(const QByteArray& name, const QByteArray& ppid, const QByteArray& uids)
{
    return "Name:\t" + name + "\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t300\nNgid:\t0\nPid:\t300\nPPid:\t" + ppid
        + "\nTracerPid:\t0\nUid:\t" + uids + "\nGid:\t100\t100\t100\t100\nFDSize:\t64\n";
}

// Starts `program` in `folder`, as another user when `uid` is given.
void start(QProcess& process, const QString& program, const QStringList& arguments, const QString& folder,
    std::optional<quint32> uid = std::nullopt)
{
    process.setWorkingDirectory(folder);
    if (uid) {
        // Runs in the child just before the program is started. Groups and group id must change
        // while the child is still root, as setuid() takes away the right to do so. If a step
        // fails the child exits, so the program never runs as the wrong user.
        process.setChildProcessModifier([id = *uid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0)
                ::_exit(127);
        });
    }
    process.start(program, arguments);
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
}

} // namespace

class ProcfsAgentReadingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsStatusRecords_data()
    {
        QTest::addColumn<QByteArray>("status"); // empty: the process vanished
        QTest::addColumn<bool>("readable");
        QTest::addColumn<quint32>("uid");
        QTest::addColumn<qint32>("ppid");
        QTest::addColumn<QByteArray>("name");

        // Only the second of the four ids differs, so a reader that took the real id would answer
        // 1000 and fail.
        QTest::newRow("effective uid") << statusFile("claude", "42", "1000\t1001\t1000\t1000") << true << 1001u << 42 << QByteArray("claude");
        // The file holds a backslash and an n, then two backslashes, then a backslash and a t. The
        // first two pairs are decoded to a newline and one backslash; the last is not an escape
        // here and stays as two characters.
        QTest::newRow("escaped name") << statusFile("a\\nb\\\\c\\t", "1", "0\t0\t0\t0") << true << 0u << 1 << bytes("a\nb\\c\\t");
        // Only the tab after "Name:" separates; the space that follows belongs to the name.
        QTest::newRow("name with spaces") << statusFile(" my agent", "1", "5\t5\t5\t5") << true << 5u << 1 << QByteArray(" my agent");
        QTest::newRow("vanished") << QByteArray() << false << 0u << 0 << QByteArray();
        QTest::newRow("no uid line") << QByteArray("Name:\tclaude\nPPid:\t1\n") << false << 0u << 0 << QByteArray();
        QTest::newRow("uid not a number") << statusFile("claude", "1", "1000\tx\t1000\t1000") << false << 0u << 0 << QByteArray();
        // The effective id looks complete, but the line stops right after it, so digits may be
        // missing and the record is refused.
        QTest::newRow("cut short") << QByteArray("Name:\tclaude\nPPid:\t1\nUid:\t1000\t1000") << false << 0u << 0 << QByteArray();
    }

    void readsStatusRecords()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, readable);
        QFETCH(quint32, uid);
        QFETCH(qint32, ppid);
        QFETCH(QByteArray, name);

        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir("300"));
        // Without this file the folder is still there, which is what a process looks like when it
        // ends between being listed and being read.
        if (!status.isEmpty())
            writeFile(root.filePath("300/status"), status);
        const auto read = ProcfsProcessList(QFile::encodeName(root.path())).status(300);
        QCOMPARE(read.has_value(), readable);
        if (readable)
            QCOMPARE(*read, (ProcessList::Status{uid, ppid, name}));
    }

    void readsFoldersAndArgumentRecords()
    {
        QTemporaryDir root;
        for (const char* pid : {"400", "401", "402", "403"})
            QVERIFY(QDir(root.path()).mkdir(pid));
        // The kernel adds " (deleted)" to the target once the folder is gone, and the reader has
        // to take it off. The target need not exist, as the link is read and not followed.
        QVERIFY(QFile::link("/home/u/src/api (deleted)", root.filePath("400/cwd")));
        QVERIFY(QFile::link("/usr/bin/node", root.filePath("400/exe")));
        writeFile(root.filePath("400/cmdline"), bytes("node\0/x/cli.js\0"));
        // A process that rewrote its arguments as one text without a terminator; no executable link.
        writeFile(root.filePath("401/cmdline"), "claude --resume");
        writeFile(root.filePath("402/cmdline"), ""); // a kernel thread

        ProcfsProcessList processes(QFile::encodeName(root.path()));
        QCOMPARE(processes.workingDirectory(400), QByteArray("/home/u/src/api"));
        QCOMPARE(processes.workingDirectory(401), std::nullopt);

        // An argument record starts with the argument count as four little-endian bytes, then the
        // executable's path with a null, then the command line as the process table holds it. The
        // count for process 400 is 2, for "node" and "/x/cli.js".
        const qint32 two = qToLittleEndian(qint32(2));
        QCOMPARE(processes.argumentRecord(400),
            QByteArray(reinterpret_cast<const char*>(&two), 4) + bytes("/usr/bin/node\0node\0/x/cli.js\0"));
        // Taking the record apart gives the arguments alone; the executable's path in front of
        // them must not turn up as the first.
        QCOMPARE(AgentDetection::arguments(processes.argumentRecord(400).value_or(QByteArray())),
            (QStringList{"node", "/x/cli.js"}));
        // With neither an executable link nor a closing null, the text must still come through, as
        // one argument with its space kept.
        QCOMPARE(AgentDetection::arguments(processes.argumentRecord(401).value_or(QByteArray())), QStringList{"claude --resume"});
        QCOMPARE(processes.argumentRecord(402), std::nullopt);
        QCOMPARE(processes.argumentRecord(403), std::nullopt); // vanished
    }

    void scanFindsAgentsOfThisUserOnly()
    {
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        // Debian's own interpreter, not a wrapper script found first on the path.
        const QString python = QStringLiteral("/usr/bin/python3");
        QVERIFY(!sleep.isEmpty());
        QVERIFY(QFileInfo(python).isExecutable());

        QTemporaryDir dir;
        // Readable by the other user of the test below.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther));
        const QDir folder(dir.path());
        for (const char* name : {"bin", "my-project", "other-project"})
            QVERIFY(folder.mkdir(name));
        const QString claude = folder.filePath("bin/claude");
        // A copy and not a link, because the kernel reports the file a link leads to, and the
        // executable would read as "sleep".
        QVERIFY(QFile::copy(sleep, claude));
        const QString script = folder.filePath("bin/aider");
        writeFile(script, "import time\ntime.sleep(30)\n");

        QProcess agent;
        start(agent, claude, {QStringLiteral("30")}, folder.filePath("my-project"));
        QProcess interpreted;
        // The process itself is Python, so "aider" shows only in its arguments, and the "-u" in
        // front of the script has to be passed over to find it.
        start(interpreted, python, {QStringLiteral("-u"), script}, folder.filePath("other-project"));
        QProcess othersAgent;
        if (::geteuid() == 0)
            start(othersAgent, claude, {QStringLiteral("30")}, folder.filePath("my-project"), kNobody);

        ProcfsProcessList processes;
        SimProcessIdentity identity;
        identity.setPID(::getpid());
        // Set to the user the two agents run as, so the one started as another user falls outside.
        identity.setUserId(::geteuid());
        ProcessWalker walker(processes, Clock::system(), ProcessWalker::Mode::inlined);
        AgentMonitor monitor(walker, identity);
        // This test program would match its own name, but is never listed.
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QList<AgentProcess> found;
        // The list is read right after this call, with no event loop in between, so the walker
        // must be in its inlined mode.
        monitor.scan({self}, [&found](const QList<AgentProcess>& list) { found = list; });

        const qint32 parent = qint32(::getpid());
        // Looked up in the list and not compared with it whole, since the machine may be running
        // other agents of the same user.
        QVERIFY(found.contains(AgentProcess{qint32(agent.processId()), parent, QStringLiteral("Claude Code"), QStringLiteral("my-project")}));
        QVERIFY(found.contains(AgentProcess{qint32(interpreted.processId()), parent, QStringLiteral("Aider"), QStringLiteral("other-project")}));
        for (const AgentProcess& process : found) {
            QVERIFY(process.pid != parent);
            // Without root the third process was never started and its id is 0, which leaves
            // nothing to compare.
            QVERIFY(othersAgent.processId() == 0 || process.pid != qint32(othersAgent.processId()));
        }
        for (QProcess* child : {&agent, &interpreted, &othersAgent}) {
            child->kill();
            child->waitForFinished();
        }
    }
};

QUELVAR_TEST(ProcfsAgentReadingsTest);
#include "ProcfsAgentReadingsTest.moc"
