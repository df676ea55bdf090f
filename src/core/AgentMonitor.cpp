#include "core/AgentMonitor.h"

#include "core/AgentDetection.h"
#include "monitors/MonitorText.h"
#include "monitors/ProcessTable.h"
#include "monitors/ProcessWalker.h"
#include "monitors/SleepBlockerMonitor.h"
#include "platform/ProcessIdentity.h"
#include "platform/ProcessList.h"

#include <QHash>

namespace quelvar {

namespace {

// What a scan learned of one process while it runs one program.
struct Known {
    // The program, as the kernel's record tells it: a new program changes one of these.
    QByteArray comm;
    quint64 startTime = 0;
    quint64 programMark = 0;

    bool ours = false; // run by the scanning user; nothing else is learned of others' processes
    QString name;
    QString path;
    QStringList arguments; // read only for interpreters
    std::optional<QString> agent; // for the custom names of the scan that judged it
    quint64 seenInPass = 0;

    bool runs(const ProcessList::Record& record) const
    {
        return comm == record.comm && startTime == record.startTime && programMark == record.programMark;
    }
};

QStringList argumentsOf(const ProcessList& processes, qint32 pid)
{
    const auto record = processes.argumentRecord(pid);
    return record ? AgentDetection::arguments(*record) : QStringList();
}

// Absent when the process's status cannot be read (it ended, or hides it): it is asked again at
// the next scan.
std::optional<Known> learn(const ProcessList& processes, const ProcessList::Record& record, quint32 uid, const QStringList& custom)
{
    const auto status = processes.status(record.pid);
    if (!status)
        return std::nullopt;
    Known known;
    known.comm = record.comm;
    known.startTime = record.startTime;
    known.programMark = record.programMark;
    known.ours = status->effectiveUid == uid;
    if (!known.ours)
        return known;
    known.name = MonitorText::fromKernelBytes(status->name);
    known.path = ProcessTable(processes).executablePath(record.pid).value_or(QString());
    // The argument vector is the costliest read and says nothing about other programs.
    if (AgentDetection::syntax(known.name, known.path))
        known.arguments = argumentsOf(processes, record.pid);
    known.agent = AgentDetection::agent(known.name, known.path, known.arguments, custom);
    return known;
}

std::optional<QString> projectOf(const ProcessList& processes, qint32 pid)
{
    const auto folder = processes.workingDirectory(pid);
    // A folder at the root ("/") has no name and stands for no project.
    const QString name = SleepBlockerMonitor::sanitize(AgentDetection::lastComponent(folder ? MonitorText::fromKernelBytes(*folder) : QString()));
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace

struct AgentMonitor::Memory {
    // The custom names of the last scan; a change judges every process anew.
    QStringList custom;
    QHash<qint32, Known> processes;
    quint64 pass = 0; // counts the scans, to tell the processes the last one saw

    QList<AgentProcess> scan(const ProcessSnapshot& snapshot, const ProcessList& table, qint32 own, quint32 uid, const QStringList& names)
    {
        const bool rejudge = names != custom;
        custom = names;

        ++pass;
        QList<AgentProcess> found;
        for (const ProcessList::Record& record : snapshot.records) {
            if (record.pid < 1 || record.pid == own)
                continue;
            auto it = processes.find(record.pid);
            if (it != processes.end() && it->runs(record)) {
                if (rejudge && it->ours)
                    it->agent = AgentDetection::agent(it->name, it->path, it->arguments, custom);
            } else {
                auto known = learn(table, record, uid, custom);
                if (!known) {
                    if (it != processes.end())
                        processes.erase(it);
                    continue;
                }
                it = processes.insert(record.pid, std::move(*known));
            }
            it->seenInPass = pass;
            if (it->ours && it->agent)
                found.append(AgentProcess{record.pid, record.parentPID, SleepBlockerMonitor::sanitize(*it->agent), projectOf(table, record.pid)});
        }
        // Ended processes are forgotten with the table they left.
        processes.removeIf([this](const auto& entry) { return entry.value().seenInPass != pass; });
        return AgentDetection::sessions(found);
    }
};

AgentMonitor::AgentMonitor(ProcessWalker& walker, const ProcessIdentity& identity)
    : m_walker(&walker)
    , m_identity(&identity)
    , m_memory(std::make_shared<Memory>())
{
}

AgentMonitor::~AgentMonitor() = default;

void AgentMonitor::scan(const QStringList& custom, std::function<void(QList<AgentProcess>)> found)
{
    std::function<QList<AgentProcess>(const ProcessSnapshot&)> onWalk =
        [memory = m_memory, table = &m_walker->processes(), own = qint32(m_identity->pid()), uid = m_identity->userId(), custom](
            const ProcessSnapshot& snapshot) { return memory->scan(snapshot, *table, own, uid, custom); };
    m_walker->read<QList<AgentProcess>>(std::move(onWalk), &m_receiver, std::move(found));
}

} // namespace quelvar
