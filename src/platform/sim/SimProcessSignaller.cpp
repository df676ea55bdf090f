/*
 * Pins processes found in the simulated table and logs termination requests without touching that
 * table. pin() hands out an object whose terminate() leads back to signal(), where a scripted
 * error is returned or the id is logged. The mutex guards the scripted errors and both logs.
 */
#include "platform/sim/SimProcessSignaller.h"

#include "platform/sim/SimProcessList.h"

#include <cerrno>

namespace quelvar {

// Holds a plain pointer to its signaller, so the signaller must outlive the pins it hands out.
class SimProcessSignaller::Pinned final : public PinnedProcess {
public:
    Pinned(SimProcessSignaller& signaller, qint32 pid)
        : m_signaller(&signaller)
        , m_pid(pid)
    {
    }

    int terminate() override { return m_signaller->signal(m_pid); }

private:
    SimProcessSignaller* m_signaller;
    qint32 m_pid;
};

SimProcessSignaller::SimProcessSignaller(const SimProcessList& processes)
    : m_processes(&processes)
{
}

ProcessSignaller::Pin SimProcessSignaller::pin(qint32 pid)
{
    if (pid < 1)
        return {nullptr, EINVAL};
    std::lock_guard lock(m_mutex);
    // Checked before the table, so a scripted error wins whether or not the process exists. Failed
    // pins are not logged.
    if (const auto error = m_pinErrors.constFind(pid); error != m_pinErrors.cend())
        return {nullptr, *error};
    if (!m_processes->contains(pid))
        return {nullptr, ESRCH};
    m_pinned.append(pid);
    return {std::make_unique<Pinned>(*this, pid), 0};
}

int SimProcessSignaller::signal(qint32 pid)
{
    std::lock_guard lock(m_mutex);
    // A scripted failure returns before the log, so terminated() lists successful requests only.
    if (const auto error = m_signalErrors.constFind(pid); error != m_signalErrors.cend())
        return *error;
    m_terminated.append(pid);
    return 0;
}

void SimProcessSignaller::failPin(qint32 pid, int error)
{
    std::lock_guard lock(m_mutex);
    m_pinErrors.insert(pid, error);
}

void SimProcessSignaller::failSignal(qint32 pid, int error)
{
    std::lock_guard lock(m_mutex);
    m_signalErrors.insert(pid, error);
}

QList<qint32> SimProcessSignaller::pinned() const
{
    std::lock_guard lock(m_mutex);
    return m_pinned;
}

QList<qint32> SimProcessSignaller::terminated() const
{
    std::lock_guard lock(m_mutex);
    return m_terminated;
}

} // namespace quelvar
