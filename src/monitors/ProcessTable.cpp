/*
 * Turns the path bytes that the process list returns for a pid into text, treating an empty path
 * like an absent one.
 */
#include "monitors/ProcessTable.h"

#include "monitors/MonitorText.h"
#include "platform/ProcessList.h"

namespace quelvar {

ProcessTable::ProcessTable(const ProcessList& processes)
    : m_processes(&processes)
{
}

std::optional<QString> ProcessTable::executablePath(qint32 pid) const
{
    const auto path = m_processes->executablePath(pid);
    if (!path || path->isEmpty())
        return std::nullopt;
    return MonitorText::fromKernelBytes(*path);
}

} // namespace quelvar
