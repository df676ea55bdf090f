#include "core/AgentMonitor.h"

#include "core/AgentDetection.h"
#include "monitors/MonitorText.h"
#include "monitors/ProcessTable.h"
#include "monitors/SleepBlockerMonitor.h"
#include "platform/ProcessIdentity.h"
#include "platform/ProcessList.h"

namespace quelvar {

AgentMonitor::AgentMonitor(const ProcessList& processes, const ProcessIdentity& identity)
    : m_processes(&processes)
    , m_identity(&identity)
{
}

QList<AgentProcess> AgentMonitor::scan(const QStringList& custom)
{
    const qint64 own = m_identity->pid();
    const quint32 uid = m_identity->userId();
    const ProcessTable table(*m_processes);

    QList<AgentProcess> found;
    for (const qint32 pid : table.allPIDs()) {
        if (pid < 1 || pid == own)
            continue;
        const auto status = m_processes->status(pid);
        if (!status || status->effectiveUid != uid)
            continue;
        const QString name = MonitorText::fromKernelBytes(status->name);
        const QString path = table.executablePath(pid).value_or(QString());
        // The argument vector is the costliest read and says nothing about other programs.
        const QStringList arguments = AgentDetection::syntax(name, path) ? this->arguments(pid) : QStringList();
        const auto agent = AgentDetection::agent(name, path, arguments, custom);
        if (!agent)
            continue;
        // A folder at the root ("/") has no name and stands for no project.
        const QString folder = SleepBlockerMonitor::sanitize(AgentDetection::lastComponent(workingDirectory(pid)));
        std::optional<QString> project;
        if (!folder.isEmpty())
            project = folder;
        found.append(AgentProcess{pid, status->parentPID, SleepBlockerMonitor::sanitize(*agent), project});
    }
    return AgentDetection::sessions(found);
}

QStringList AgentMonitor::arguments(qint32 pid) const
{
    const auto record = m_processes->argumentRecord(pid);
    return record ? AgentDetection::arguments(*record) : QStringList();
}

QString AgentMonitor::workingDirectory(qint32 pid) const
{
    const auto folder = m_processes->workingDirectory(pid);
    return folder ? MonitorText::fromKernelBytes(*folder) : QString();
}

} // namespace quelvar
