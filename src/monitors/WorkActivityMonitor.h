#pragma once

#include "monitors/ProcessTable.h"
#include "monitors/WorkActivityMonitorProtocol.h"
#include "monitors/WorkDetection.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace quelvar {

class Clock;
class Logger;
class NetworkInterfaces;
class ProcessIdentity;
class ProcessList;
class ProcessorLoad;
class RunningApplications;
class SleepBlockerMonitorProtocol;
struct Platform;
struct RunningApplication;

// Samples the signs of work: other processes' sleep assertions, processes heavy on the processor
// (of the current user only, as the usage of others' processes is not ours to judge) and the
// upload rate over the physical network links. It keeps the baselines the processor and upload
// deltas need, and reuses a processor or upload result for 2.5 s so fast polling (an open menu)
// does not repeat the scans and every per-process delta spans at least that long.
//
// Main thread only; sampling is synchronous.
class WorkActivityMonitor final : public WorkActivityMonitorProtocol {
public:
    static constexpr quint64 kCacheNanoseconds = 2'500'000'000;

    // The platform's clock, identity, process table, processor load, network interfaces and
    // running applications are used; they and `blockerMonitor` must outlive the monitor.
    WorkActivityMonitor(const SleepBlockerMonitorProtocol& blockerMonitor, const Platform& platform);

    WorkSample sample(WorkSources sources) override;
    void resetBaselines() override;

    // The three readings behind a sample, uncached; public so their cost can be measured.
    // Absent when the ticks cannot be read (logged).
    std::optional<WorkDetection::CPUTicks> cpuTicks() const;
    // Processor time in nanoseconds of every readable process of the current user.
    QHash<qint32, quint64> processCPUTimes() const;
    // Output byte counters of the physical links; empty when the list cannot be read.
    QHash<QString, quint32> interfaceOutputBytes() const;

private:
    void resetCPU();
    void resetUpload();
    QSet<qint32> heavyCPUPIDs(quint64 now);
    std::optional<double> uploadRate(quint64 now);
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
    ProcessTable m_processTable;
    int m_coreCount;

    // Readings of the suspending clock in nanoseconds.
    std::optional<WorkDetection::CPUTicks> m_lastTicks;
    QHash<qint32, quint64> m_lastProcessTimes;
    std::optional<quint64> m_lastProcessScanAt;
    QSet<qint32> m_lastCPUPIDs;
    std::optional<quint64> m_lastCPUAt;
    std::optional<QHash<QString, quint32>> m_lastInterfaceBytes;
    std::optional<quint64> m_lastUploadAt;
    std::optional<double> m_lastUpload;
};

} // namespace quelvar
