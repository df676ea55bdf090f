#pragma once

#include "platform/ProcessSignaller.h"

#include <QList>
#include <QMap>

#include <mutex>

namespace quelvar {

class SimProcessList;

// Termination requests on the simulated process table: a process can be pinned while it is in
// the table, and every signal sent is recorded instead of delivered (the process stays until the
// test ends it). Tests can make pinning or signalling a process fail with an error number.
class SimProcessSignaller final : public ProcessSignaller {
public:
    explicit SimProcessSignaller(const SimProcessList& processes);

    Pin pin(qint32 pid) override;

    // Scripting.
    void failPin(qint32 pid, int error);
    void failSignal(qint32 pid, int error);

    // Inspection: the ids pinned and the ids sent SIGTERM, in order.
    QList<qint32> pinned() const;
    QList<qint32> terminated() const;

private:
    class Pinned;

    int signal(qint32 pid);

    const SimProcessList* m_processes;
    mutable std::mutex m_mutex;
    QMap<qint32, int> m_pinErrors;
    QMap<qint32, int> m_signalErrors;
    QList<qint32> m_pinned;
    QList<qint32> m_terminated;
};

} // namespace quelvar
