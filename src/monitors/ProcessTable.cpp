#include "monitors/ProcessTable.h"

#include "monitors/MonitorText.h"
#include "platform/ProcessList.h"

namespace quelvar {

ProcessTable::ProcessTable(const ProcessList& processes)
    : m_processes(&processes)
{
}

QList<qint32> ProcessTable::allPIDs() const
{
    return m_processes->allPIDs();
}

std::optional<QString> ProcessTable::executablePath(qint32 pid) const
{
    const auto path = m_processes->executablePath(pid);
    if (!path || path->isEmpty())
        return std::nullopt;
    return MonitorText::fromKernelBytes(*path);
}

} // namespace quelvar
