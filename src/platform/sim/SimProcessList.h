#pragma once

#include "platform/ProcessExitWatcher.h"
#include "platform/ProcessList.h"

#include <QList>
#include <QMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace quelvar {

// A simulated process table that tests fill, with exit watching: ending a simulated process
// removes it and reports its exit to every watch on it. Every read is recorded so a test can see
// how often a process was looked up. Readable from any thread; watches are made, ended and
// delivered on the main thread.
class SimProcessList final : public ProcessList, public ProcessExitWatcher {
public:
    struct Process {
        qint32 pid = 0;
        QByteArray processName;
        std::optional<QByteArray> executablePath;
        std::optional<KernelInfo> kernelInfo; // absent: the record cannot be read
        SignalProbe probe = SignalProbe::succeeded;
        std::optional<CpuTime> cpuTime{}; // absent: the record cannot be read
    };

    // What else can be read of a process, scripted apart from Process. Absent: cannot be read.
    struct Details {
        std::optional<Status> status;
        std::optional<QByteArray> workingDirectory;
        std::optional<QByteArray> argumentRecord;
    };

    enum class Call { allPIDs, records, executablePath, processName, kernelInfo, probeSignal, status, workingDirectory, argumentRecord, cpuTime };

    struct RecordedCall {
        Call call;
        qint32 pid = 0;
        bool operator==(const RecordedCall&) const = default;
    };

    SimProcessList();
    ~SimProcessList() override;

    qsizetype commandNameLimit() const override { return m_commandNameLimit; }
    QList<qint32> allPIDs() const override;
    // Every process, recorded as one read (pid 0). The parent and name come from the status
    // record when one is scripted (else the kernel record's name, else the process name), the
    // processor time is 0 when unreadable, and the program mark changes whenever a process is
    // added again with its id, as a process that starts another program.
    QList<Record> records() const override;
    std::optional<QByteArray> executablePath(qint32 pid) const override;
    QByteArray processName(qint32 pid) const override;
    std::optional<KernelInfo> kernelInfo(qint32 pid) const override;
    SignalProbe probeSignal(qint32 pid) const override;
    std::optional<Status> status(qint32 pid) const override;
    std::optional<QByteArray> workingDirectory(qint32 pid) const override;
    std::optional<QByteArray> argumentRecord(qint32 pid) const override;
    std::optional<CpuTime> cpuTime(qint32 pid) const override;

    std::unique_ptr<ProcessExitWatch> watchExit(qint32 pid, std::function<void()> onExit) override;

    // Scripting. Adding a process with the id of a live one replaces it.
    void addProcess(const Process& process);
    // Adds `process` with its details, replacing a live one with the same id.
    void addProcess(const Process& process, const Details& details);
    // The process ends: it leaves the table and its watches report the exit on the next turn of
    // the event loop. Unknown ids are ignored.
    void endProcess(qint32 pid);
    // The simulated kernel keeps 16 bytes of a command name unless told otherwise.
    void setCommandNameLimit(qsizetype bytes) { m_commandNameLimit = bytes; }
    // Sets the processor time of a live process; unknown ids are ignored.
    void setCpuTime(qint32 pid, const std::optional<CpuTime>& cpuTime);

    // Inspection.
    // Whether the process is in the table; not recorded as a read.
    bool contains(qint32 pid) const { return find(pid).has_value(); }
    QList<RecordedCall> calls() const;
    int callCount(Call call, qint32 pid) const;
    void clearCalls();
    // How many watches are live (made and neither destroyed nor delivered).
    int liveWatchCount() const;

private:
    class Watch;
    friend class Watch;

    void record(Call call, qint32 pid) const;
    std::optional<Process> find(qint32 pid) const;
    void forgetWatch(Watch* watch);

    mutable std::recursive_mutex m_mutex;
    QMap<qint32, Process> m_processes;
    QMap<qint32, Details> m_details;
    QMap<qint32, quint64> m_programMarks;
    quint64 m_programsStarted = 0;
    mutable QList<RecordedCall> m_calls;
    QList<Watch*> m_watches;
    std::atomic<qsizetype> m_commandNameLimit = 16;
};

} // namespace quelvar
