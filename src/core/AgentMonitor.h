#pragma once

#include "core/AgentMonitorProtocol.h"

#include <QObject>

#include <memory>

namespace quelvar {

class ProcessIdentity;
class ProcessWalker;

// Finds the coding agents of the user running the program, never the program itself, in the
// shared process walk. Of each process the walk gives the kernel's record; the scan reads its
// status record (owner, name), and for this user's processes its executable path and, when it is
// an interpreter, its arguments, once for as long as the process runs the same program: what was
// learned is kept until the process ends or starts another program (the record tells). Each scan
// reads the current folder of the agents it finds. A process that ends or cannot be read mid-scan
// is skipped; unreadable arguments leave it judged by name and path, an unreadable folder leaves
// it without a project. The reading runs with the walk, off the main thread.
class AgentMonitor final : public AgentMonitorProtocol {
public:
    // `walker` and `identity` must outlive the monitor.
    AgentMonitor(ProcessWalker& walker, const ProcessIdentity& identity);
    ~AgentMonitor() override;
    AgentMonitor(const AgentMonitor&) = delete;
    AgentMonitor& operator=(const AgentMonitor&) = delete;

    void scan(const QStringList& custom, std::function<void(QList<AgentProcess>)> found) override;

private:
    struct Memory;

    ProcessWalker* m_walker;
    const ProcessIdentity* m_identity;
    // Touched by the walk's work only, which runs one at a time; shared with it, as a scan may
    // finish after the monitor is gone.
    std::shared_ptr<Memory> m_memory;
    // Lists are delivered only while the monitor exists.
    QObject m_receiver;
};

} // namespace quelvar
