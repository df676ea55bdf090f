#pragma once

#include "monitors/ProcessTable.h"
#include "monitors/WorkActivityMonitorProtocol.h"
#include "monitors/WorkDetection.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <optional>

namespace quelvar {

class Clock;
class Logger;
class NetworkInterfaces;
class ProcessIdentity;
class ProcessList;
class ProcessWalker;
class ProcessorLoad;
class RunningApplications;
class SleepBlockerMonitorProtocol;
struct Platform;
struct ProcessSnapshot;
struct RunningApplication;

// Samples the signs of work: other processes' sleep assertions, processes heavy on the processor
// (of the current user only, as the usage of others' processes is not ours to judge) and the
// upload rate over the physical network links. It keeps the baselines the processor and upload
// deltas need, and reuses a processor or upload result for 2.5 s so fast polling (an open menu)
// does not repeat the scans and every per-process delta spans about that long.
//
// The per-process reading comes from the shared process walk, and only while the whole machine
// is busy: the processor time of every process, then the owner of the few that used half a core.
// Everything else is read at once. Main thread only.
class WorkActivityMonitor final : public WorkActivityMonitorProtocol {
public:
    static constexpr quint64 kCacheNanoseconds = 2'500'000'000;

    // The platform's clock, identity, process table, processor load, network interfaces and
    // running applications are used; they, `blockerMonitor` and `walker` must outlive the monitor.
    WorkActivityMonitor(const SleepBlockerMonitorProtocol& blockerMonitor, const Platform& platform, ProcessWalker& walker);

    void sample(WorkSources sources, std::function<void(WorkSample)> done) override;
    void resetBaselines() override;

    // The readings behind a sample, uncached; public so their cost can be measured.
    // Absent when the ticks cannot be read (logged).
    std::optional<WorkDetection::CPUTicks> cpuTicks() const;
    // Processor time in nanoseconds of every process in `snapshot`, whoever owns it.
    static QHash<qint32, quint64> processCPUTimes(const ProcessSnapshot& snapshot);
    // Of `candidates`, the processes that user `uid` runs.
    static QSet<qint32> ownedBy(quint32 uid, const QSet<qint32>& candidates, const ProcessList& processes);
    // Output byte counters of the physical links; empty when the list cannot be read.
    QHash<QString, quint32> interfaceOutputBytes() const;

private:
    using CPUDone = std::function<void(const QSet<qint32>&)>;
    struct CPUReading;

    void resetCPU();
    void resetUpload();
    // The processes heavy on the processor, from the cache or a new reading.
    void cpuPIDs(quint64 now, CPUDone done);
    void readCPU(quint64 now);
    void cpuRead(quint64 now, const QSet<qint32>& heavy);
    std::optional<double> uploadRate(quint64 now);
    WorkSample composed(const QSet<qint32>& assertionPIDs, const QSet<qint32>& cpuPIDs, std::optional<double> upload) const;
    std::optional<WorkDetection::Identification> identify(qint32 pid, const QList<RunningApplication>& applications) const;
    quint64 uptimeNanoseconds() const;
    static const Logger& logger();

    const SleepBlockerMonitorProtocol* m_blockerMonitor;
    const Clock* m_clock;
    const ProcessIdentity* m_identity;
    const ProcessList* m_processes;
    const ProcessorLoad* m_processorLoad;
    const NetworkInterfaces* m_networkInterfaces;
    const RunningApplications* m_runningApplications;
    ProcessWalker* m_walker;
    ProcessTable m_processTable;
    int m_coreCount;

    // Readings of the suspending clock in nanoseconds.
    std::optional<WorkDetection::CPUTicks> m_lastTicks;
    QHash<qint32, quint64> m_lastProcessTimes;
    std::optional<quint64> m_lastProcessScanAt;
    QSet<qint32> m_lastCPUPIDs;
    std::optional<quint64> m_lastCPUAt;
    // Samples waiting for the processor reading under way; empty when none is.
    QList<CPUDone> m_cpuWaiters;
    // Raised by every reset, so a reading begun before it is not taken as a baseline after it.
    quint64 m_cpuGeneration = 0;
    std::optional<QHash<QString, quint32>> m_lastInterfaceBytes;
    std::optional<quint64> m_lastUploadAt;
    std::optional<double> m_lastUpload;
    // Readings of the process walk are delivered only while the monitor exists.
    QObject m_receiver;
};

} // namespace quelvar
