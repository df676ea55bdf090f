#include "core/AgentMonitor.h"
#include "platform/sim/SimPlatform.h"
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
    const qint32 count = qToLittleEndian(qint32(arguments.size()));
    QByteArray record(reinterpret_cast<const char*>(&count), 4);
    record += path + QByteArray(3, '\0');
    for (const QByteArray& argument : arguments)
        record += argument + '\0';
    return record;
}

struct Machine {
    SimPlatform sim;
    AgentMonitor monitor{sim.processes, sim.identity};

    Machine()
    {
        sim.identity.setUserId(kUser);
        sim.identity.setPID(4242);
    }

    void add(qint32 pid, qint32 ppid, const QByteArray& name, const QByteArray& path, std::optional<QByteArray> folder = std::nullopt,
        std::optional<QByteArray> arguments = std::nullopt, quint32 uid = kUser)
    {
        SimProcessList::Process process;
        process.pid = pid;
        process.processName = name;
        process.executablePath = path;
        sim.processes.addProcess(process, {ProcessList::Status{uid, ppid, name}, std::move(folder), std::move(arguments)});
    }

    int reads(SimProcessList::Call call, qint32 pid) const { return sim.processes.callCount(call, pid); }
};

} // namespace

class AgentMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsThisUsersAgentsAsSessions()
    {
        Machine m;
        m.add(100, 1, "claude", "/home/u/.local/bin/claude", "/home/u/src/api");
        m.add(101, 100, "claude", "/home/u/.local/bin/claude", "/home/u/src/api"); // a helper of 100
        m.add(102, 1, "claude", "/opt/claude", "/home/u/src/api", std::nullopt, kOtherUser);
        m.add(4242, 1, "claude", "/opt/quelvar/bin/claude", "/home/u"); // the program itself
        m.add(103, 1, "node", "/usr/bin/node", "/", argumentRecord("/usr/bin/node", {"node", "/usr/lib/node_modules/@openai/codex/bin/codex.js"}));
        m.add(104, 1, "bash", "/bin/bash", "/home/u", argumentRecord("/bin/bash", {"bash", "claude"}));
        m.add(105, 1, "python3", "/usr/bin/python3", std::nullopt, std::nullopt); // arguments unreadable
        m.add(106, 1, "aider", "", std::nullopt); // executable and folder unreadable
        SimProcessList::Process vanished;
        vanished.pid = 107;
        vanished.executablePath = QByteArray("/usr/bin/claude");
        m.sim.processes.addProcess(vanished); // listed, but its status can no longer be read

        QCOMPARE(m.monitor.scan({}), (QList<AgentProcess>{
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
        QCOMPARE(m.reads(SimProcessList::Call::executablePath, 102), 0);
        QCOMPARE(m.reads(SimProcessList::Call::status, 4242), 0);
    }

    void cleansTextsReadFromProcesses()
    {
        Machine m;
        const QString longName = QString(250, u'x');
        m.add(200, 1, "tool", "/usr/bin/tool", "/home/u/my\tproject\n");
        m.add(202, 1, "tool", "/usr/bin/tool", "/home/u/\u200b\t"); // nothing of the name is left
        QCOMPARE(m.monitor.scan({longName + u'\t', QStringLiteral("tool")}),
            (QList<AgentProcess>{{200, 1, QStringLiteral("tool"), QStringLiteral("myproject")},
                {202, 1, QStringLiteral("tool"), std::nullopt}}));

        m.add(201, 1, longName.toLatin1(), "/usr/bin/" + longName.toLatin1());
        const QList<AgentProcess> found = m.monitor.scan({longName, QStringLiteral("tool")});
        QCOMPARE(found.size(), 3);
        QCOMPARE(found.at(2).agent, QString(200, u'x') + u'…');
    }

    void emptyTableListsNothing()
    {
        Machine m;
        QCOMPARE(m.monitor.scan({QStringLiteral("anything")}), QList<AgentProcess>());
    }
};

QUELVAR_TEST(AgentMonitorTest);
#include "AgentMonitorTest.moc"
