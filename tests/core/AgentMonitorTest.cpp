/*
 * Checks which processes an AgentMonitor reports as agent sessions, and how few reads it takes to
 * find them. A simulated process table feeds a ProcessWalker, the monitor scans through that
 * walker, and the tests compare the list handed to the callback with the expected one and look at
 * the call counts the table kept. With the inlined walker the answer is there when the scan call
 * returns; with a background walker the test has to let the event loop run first. Time is
 * simulated, so a test moves the clock on before a scan that has to see the table anew.
 */
#include "core/AgentMonitor.h"
#include "monitors/ProcessWalker.h"
#include "platform/sim/SimPlatform.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QtEndian>

using namespace quelvar;

namespace {

constexpr quint32 kUser = 501;
constexpr quint32 kOtherUser = 502;

// The argument record of a process: count, executable path, padding, arguments.
QByteArray argumentRecord(const QByteArray& path, const QList<QByteArray>& arguments)
{
    // The count leaves out the path. For /bin/bash with the arguments bash and claude the record
    // has 4 + 9 + 3 + 5 + 7 = 28 bytes, and the count in front is 2.
    const qint32 count = qToLittleEndian(qint32(arguments.size()));
    QByteArray record(reinterpret_cast<const char*>(&count), 4);
    // The first zero byte ends the path and the other two are padding, so a reader that skips just
    // one would take an empty string for the first argument.
    record += path + QByteArray(3, '\0');
    for (const QByteArray& argument : arguments)
        record += argument + '\0';
    return record;
}

// The order of the members matters: walker is built from parts of sim, and monitor from walker and
// sim. They are destroyed in reverse, so nothing outlives what it was built from.
struct Machine {
    SimPlatform sim;
    ProcessWalker walker{sim.processes, sim.clock, ProcessWalker::Mode::inlined};
    AgentMonitor monitor{walker, sim.identity};

    Machine()
    {
        sim.identity.setUserId(kUser);
        sim.identity.setPID(4242);
    }

    // Puts a process into the table. A folder or argument record left at nullopt stands for one
    // that cannot be read, and adding a pid that is already listed stands for that process
    // starting another program.
    void add(qint32 pid, qint32 ppid, const QByteArray& name, const QByteArray& path, std::optional<QByteArray> folder = std::nullopt,
        std::optional<QByteArray> arguments = std::nullopt, quint32 uid = kUser)
    {
        SimProcessList::Process process;
        process.pid = pid;
        process.processName = name;
        process.executablePath = path;
        sim.processes.addProcess(process, {ProcessList::Status{uid, ppid, name}, std::move(folder), std::move(arguments)});
    }

    // The counts run on from the start of a test; scans do not reset them.
    int reads(SimProcessList::Call call, qint32 pid) const { return sim.processes.callCount(call, pid); }

    // Scans a table read anew: the walk's pass is shared only within a moment.
    QList<AgentProcess> scan(const QStringList& custom)
    {
        sim.advance(1);
        QList<AgentProcess> found;
        // The callback may write to a local variable because the inlined walker answers before
        // scan returns.
        monitor.scan(custom, [&found](const QList<AgentProcess>& list) { found = list; });
        return found;
    }
};

} // namespace

class AgentMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsThisUsersAgentsAsSessions()
    {
        Machine m;
        m.add(100, 1, "claude", "/home/u/.local/bin/claude", "/home/u/src/api");
        // Its parent is itself an agent, so 101 belongs to that session and gets no entry of its
        // own.
        m.add(101, 100, "claude", "/home/u/.local/bin/claude", "/home/u/src/api"); // a helper of 100
        m.add(102, 1, "claude", "/opt/claude", "/home/u/src/api", std::nullopt, kOtherUser);
        m.add(4242, 1, "claude", "/opt/quelvar/bin/claude", "/home/u"); // the program itself
        // Neither the name nor the executable says Codex; the script path among the arguments
        // does.
        m.add(103, 1, "node", "/usr/bin/node", "/", argumentRecord("/usr/bin/node", {"node", "/usr/lib/node_modules/@openai/codex/bin/codex.js"}));
        m.add(104, 1, "bash", "/bin/bash", "/home/u", argumentRecord("/bin/bash", {"bash", "claude"}));
        m.add(105, 1, "python3", "/usr/bin/python3", std::nullopt, std::nullopt); // arguments unreadable
        m.add(106, 1, "aider", "", std::nullopt); // executable and folder unreadable
        // The literal is split in two because a hex escape takes in every hex digit that follows,
        // and the c of claude is one.
        m.add(108, 1, "\xEF\xBB\xBF" "claude", "/usr/local/bin/lookalike", "/home/u"); // a U+FEFF makes another name
        SimProcessList::Process vanished;
        vanished.pid = 107;
        vanished.executablePath = QByteArray("/usr/bin/claude");
        m.sim.processes.addProcess(vanished); // listed, but its status can no longer be read

        // The expected order goes by agent name and not by pid, which puts 106 before 100.
        QCOMPARE(m.scan({}), (QList<AgentProcess>{
                                         {106, 1, QStringLiteral("Aider"), std::nullopt},
                                         {100, 1, QStringLiteral("Claude Code"), QStringLiteral("api")},
                                         {103, 1, QStringLiteral("Codex"), std::nullopt}, // "/" names no project
                                     }));
        // Arguments only of interpreters, folders only of agents, nothing of others' processes.
        QCOMPARE(m.reads(SimProcessList::Call::argumentRecord, 103), 1);
        QCOMPARE(m.reads(SimProcessList::Call::argumentRecord, 105), 1);
        QCOMPARE(m.reads(SimProcessList::Call::argumentRecord, 104), 0);
        QCOMPARE(m.reads(SimProcessList::Call::argumentRecord, 100), 0);
        QCOMPARE(m.reads(SimProcessList::Call::workingDirectory, 104), 0);
        // The status already tells that 102 is another user's, so its executable is not asked for.
        // The monitor's own process is dropped by its pid, before even the status is read.
        QCOMPARE(m.reads(SimProcessList::Call::executablePath, 102), 0);
        QCOMPARE(m.reads(SimProcessList::Call::status, 4242), 0);
    }

    void cleansTextsReadFromProcesses()
    {
        Machine m;
        const QString longName = QString(250, u'x');
        m.add(200, 1, "tool", "/usr/bin/tool", "/home/u/my\tproject\n");
        // A zero-width space and a tab are all there is, so the project is absent and not an empty
        // string.
        m.add(202, 1, "tool", "/usr/bin/tool", "/home/u/\u200b\t"); // nothing of the name is left
        QCOMPARE(m.scan({longName + u'\t', QStringLiteral("tool")}),
            (QList<AgentProcess>{{200, 1, QStringLiteral("tool"), QStringLiteral("myproject")},
                {202, 1, QStringLiteral("tool"), std::nullopt}}));

        m.add(201, 1, longName.toLatin1(), "/usr/bin/" + longName.toLatin1());
        const QList<AgentProcess> found = m.scan({longName, QStringLiteral("tool")});
        QCOMPARE(found.size(), 3);
        // The process name has 250 characters; the reported one is its first 200 and an ellipsis,
        // 201 in all.
        QCOMPARE(found.at(2).agent, QString(200, u'x') + u'…');
    }

    void readsEachProgramOnceWhileItRuns()
    {
        Machine m;
        m.add(300, 1, "claude", "/home/u/.local/bin/claude", "/home/u/src/api");
        m.add(301, 1, "python3", "/usr/bin/python3", "/home/u", argumentRecord("/usr/bin/python3", {"python3", "serve.py"}));
        m.add(302, 1, "bash", "/bin/bash", "/home/u");
        const AgentProcess claude{300, 1, QStringLiteral("Claude Code"), QStringLiteral("api")};
        QCOMPARE(m.scan({}), QList<AgentProcess>{claude});
        QCOMPARE(m.scan({}), QList<AgentProcess>{claude});
        // The status, executable and arguments were read once; the agent's folder at every scan.
        for (const qint32 pid : {300, 301, 302}) {
            QCOMPARE(m.reads(SimProcessList::Call::status, pid), 1);
            QCOMPARE(m.reads(SimProcessList::Call::executablePath, pid), 1);
        }
        QCOMPARE(m.reads(SimProcessList::Call::argumentRecord, 301), 1);
        QCOMPARE(m.reads(SimProcessList::Call::workingDirectory, 300), 2);

        // New custom names judge what was learned again, without reading it again.
        QCOMPARE(m.scan({QStringLiteral("bash")}), (QList<AgentProcess>{claude, {302, 1, QStringLiteral("bash"), QStringLiteral("u")}}));
        QCOMPARE(m.reads(SimProcessList::Call::status, 302), 1);

        // A process that starts another program is read anew; one that ends is forgotten, and a
        // process that later gets its id is a new one.
        m.add(301, 1, "python3", "/usr/bin/python3", "/home/u/src/web", argumentRecord("/usr/bin/python3", {"python3", "-m", "aider"}));
        m.sim.processes.endProcess(300);
        QCOMPARE(m.scan({}), (QList<AgentProcess>{{301, 1, QStringLiteral("Aider"), QStringLiteral("web")}}));
        QCOMPARE(m.reads(SimProcessList::Call::argumentRecord, 301), 2);
        // The scan above saw the table without 300, so what was learned about the old process must
        // not make this bash a Claude Code session.
        m.add(300, 1, "bash", "/bin/bash", "/home/u");
        QCOMPARE(m.scan({}), (QList<AgentProcess>{{301, 1, QStringLiteral("Aider"), QStringLiteral("web")}}));
        QCOMPARE(m.reads(SimProcessList::Call::status, 300), 2);
    }

    void walkedInTheBackgroundAnswersOnTheMainThread()
    {
        Machine m;
        m.add(100, 1, "claude", "/home/u/.local/bin/claude", "/home/u/src/api");
        ProcessWalker background(m.sim.processes, m.sim.clock, ProcessWalker::Mode::background);
        // Held by pointer so that the test can destroy the monitor while a scan is under way; the
        // walker, declared before it, lives on.
        auto monitor = std::make_unique<AgentMonitor>(background, m.sim.identity);
        std::optional<QList<AgentProcess>> found;
        monitor->scan({}, [&found](const QList<AgentProcess>& list) { found = list; });
        // The answer needs the event loop, which has not run yet, so this holds however quickly
        // the pass itself ends.
        QVERIFY(!found);
        QVERIFY(test::waitUntil([&] { return found.has_value(); }));
        QCOMPARE(*found, (QList<AgentProcess>{{100, 1, QStringLiteral("Claude Code"), QStringLiteral("api")}}));

        // A monitor that is gone is answered nothing, whenever its scan ends.
        m.sim.advance(1);
        int late = 0;
        monitor->scan({}, [&late](const QList<AgentProcess>&) { ++late; });
        monitor.reset();
        QVERIFY(test::waitUntil([&] { return background.passCount() == 2; }));
        // The pass being counted does not mean that its posted events were delivered. Without
        // draining them, a late answer could arrive after the check.
        test::drainPostedEvents();
        QCOMPARE(late, 0);
    }

    void emptyTableListsNothing()
    {
        Machine m;
        QCOMPARE(m.scan({QStringLiteral("anything")}), QList<AgentProcess>());
    }
};

QUELVAR_TEST(AgentMonitorTest);
#include "AgentMonitorTest.moc"
