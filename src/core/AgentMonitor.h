#pragma once

#include "core/AgentMonitorProtocol.h"

#include <QString>

namespace quelvar {

class ProcessIdentity;
class ProcessList;

// Reads the process table and returns the coding agents of the user running the program, never
// the program itself. One pass over the table: each process's status record, its executable path
// for this user's processes, its arguments only when it is an interpreter, and its current folder
// only when it is an agent. A process that ends or cannot be read mid-scan is skipped; unreadable
// arguments leave it judged by name and path, an unreadable folder leaves it without a project.
// Blocks its caller for the pass; keeps no state.
class AgentMonitor final : public AgentMonitorProtocol {
public:
    AgentMonitor(const ProcessList& processes, const ProcessIdentity& identity);

    QList<AgentProcess> scan(const QStringList& custom) override;

    // The argument vector of a process; empty when it cannot be read.
    QStringList arguments(qint32 pid) const;
    // The process's current folder; empty when it cannot be read.
    QString workingDirectory(qint32 pid) const;

private:
    const ProcessList* m_processes;
    const ProcessIdentity* m_identity;
};

} // namespace quelvar
