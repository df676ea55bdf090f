#include "monitors/WorkActivityMonitor.h"

#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "monitors/SleepBlockerMonitor.h"
#include "platform/NetworkInterfaces.h"
#include "platform/Platform.h"
#include "platform/ProcessIdentity.h"
#include "platform/ProcessList.h"
#include "platform/ProcessorLoad.h"
#include "platform/RunningApplications.h"

#include <algorithm>
#include <utility>

namespace quelvar {

WorkActivityMonitor::WorkActivityMonitor(const SleepBlockerMonitorProtocol& blockerMonitor, const Platform& platform)
    : m_blockerMonitor(&blockerMonitor)
    , m_clock(platform.clock)
    , m_identity(platform.identity)
    , m_processes(platform.processes)
    , m_processorLoad(platform.processorLoad)
    , m_networkInterfaces(platform.networkInterfaces)
    , m_runningApplications(platform.runningApplications)
    , m_processTable(*platform.processes)
    // An unreadable count is taken as one processor, so the gate stays meaningful.
    , m_coreCount(std::max(1, platform.processorLoad->activeProcessorCount()))
{
}

const Logger& WorkActivityMonitor::logger()
{
    static const Logger instance(QStringLiteral("WorkActivity"));
    return instance;
}

quint64 WorkActivityMonitor::uptimeNanoseconds() const
{
    return quint64(std::max<std::int64_t>(0, m_clock->suspendingNow().sinceOrigin().count()));
}

WorkSample WorkActivityMonitor::sample(WorkSources sources)
{
    const quint64 now = uptimeNanoseconds();

    QSet<qint32> assertionPIDs;
    if (sources.testFlag(WorkSource::assertions)) {
        for (const SleepBlocker& blocker : m_blockerMonitor->currentBlockers())
            assertionPIDs.insert(blocker.pid);
    }

    QSet<qint32> cpuPIDs;
    if (!sources.testFlag(WorkSource::cpu)) {
        resetCPU();
    } else if (m_lastCPUAt && now - *m_lastCPUAt < kCacheNanoseconds) {
        cpuPIDs = m_lastCPUPIDs;
    } else {
        cpuPIDs = heavyCPUPIDs(now);
        m_lastCPUPIDs = cpuPIDs;
        m_lastCPUAt = now;
    }

    std::optional<double> upload;
    if (sources.testFlag(WorkSource::upload))
        upload = uploadRate(now);
    else
        resetUpload();

    if (assertionPIDs.isEmpty() && cpuPIDs.isEmpty())
        return {{}, upload};
    const QList<RunningApplication> applications = m_runningApplications->runningApplications();
    const auto identifyOne = [this, &applications](qint32 pid) { return identify(pid, applications); };
    return {WorkDetection::workingProcesses(assertionPIDs, cpuPIDs, qint32(m_identity->pid()), identifyOne), upload};
}

void WorkActivityMonitor::resetBaselines()
{
    resetCPU();
    resetUpload();
}

void WorkActivityMonitor::resetCPU()
{
    m_lastTicks.reset();
    m_lastCPUAt.reset();
    m_lastProcessScanAt.reset();
    m_lastCPUPIDs.clear();
    m_lastProcessTimes.clear();
}

void WorkActivityMonitor::resetUpload()
{
    m_lastInterfaceBytes.reset();
    m_lastUploadAt.reset();
    m_lastUpload.reset();
}

QSet<qint32> WorkActivityMonitor::heavyCPUPIDs(quint64 now)
{
    // A failed read keeps the stored ticks and per-process baseline for the next sample.
    const auto ticks = cpuTicks();
    if (!ticks)
        return {};
    const auto previous = std::exchange(m_lastTicks, *ticks);

    // The per-process scan runs only while the machine is busy, and a process is named only after
    // two consecutive busy scans, the first of which gives its baseline.
    if (!previous || !WorkDetection::machineBusy(*previous, *ticks, m_coreCount)) {
        m_lastProcessTimes.clear();
        m_lastProcessScanAt.reset();
        return {};
    }
    QHash<qint32, quint64> times = processCPUTimes();
    QSet<qint32> heavy;
    if (m_lastProcessScanAt && now > *m_lastProcessScanAt)
        heavy = WorkDetection::cpuHeavyPIDs(m_lastProcessTimes, times, now - *m_lastProcessScanAt);
    m_lastProcessTimes = std::move(times);
    m_lastProcessScanAt = now;
    return heavy;
}

std::optional<double> WorkActivityMonitor::uploadRate(quint64 now)
{
    if (m_lastUploadAt && now - *m_lastUploadAt < kCacheNanoseconds)
        return m_lastUpload;
    QHash<QString, quint32> bytes = interfaceOutputBytes();
    if (!m_lastInterfaceBytes || !m_lastUploadAt) {
        // The first reading is only the baseline; an earlier rate, if any, stays cached.
        m_lastInterfaceBytes = std::move(bytes);
        m_lastUploadAt = now;
        return std::nullopt;
    }
    const double rate = WorkDetection::uploadRate(*m_lastInterfaceBytes, bytes, double(now - *m_lastUploadAt) / 1e9);
    m_lastUpload = rate;
    m_lastInterfaceBytes = std::move(bytes);
    m_lastUploadAt = now;
    return rate;
}

std::optional<WorkDetection::CPUTicks> WorkActivityMonitor::cpuTicks() const
{
    const ProcessorLoad::TicksReading reading = m_processorLoad->ticks();
    if (!reading.ticks) {
        logger().error("host_statistics failed: %d", reading.error);
        return std::nullopt;
    }
    return WorkDetection::CPUTicks::from(*reading.ticks);
}

QHash<qint32, quint64> WorkActivityMonitor::processCPUTimes() const
{
    QHash<qint32, quint64> times;
    const QList<qint32> pids = m_processTable.allPIDs();
    times.reserve(pids.size());
    const quint32 ownUID = m_identity->userId();
    for (const qint32 pid : pids) {
        if (pid < 1)
            continue;
        const auto time = m_processes->cpuTime(pid);
        if (time && time->uid == ownUID)
            times.insert(pid, time->nanoseconds);
    }
    return times;
}

QHash<QString, quint32> WorkActivityMonitor::interfaceOutputBytes() const
{
    QHash<QString, quint32> bytes;
    for (const NetworkInterfaces::OutputCounter& counter : m_networkInterfaces->outputCounters()) {
        // A later entry of the same name overwrites an earlier one.
        if (counter.isPhysical)
            bytes.insert(counter.name, counter.outputBytes);
    }
    return bytes;
}

std::optional<WorkDetection::Identification> WorkActivityMonitor::identify(qint32 pid, const QList<RunningApplication>& applications) const
{
    const auto path = m_processTable.executablePath(pid);
    if (!path)
        return std::nullopt;
    QString name;
    const auto application = std::find_if(applications.cbegin(), applications.cend(),
        [pid](const RunningApplication& candidate) { return candidate.pid == pid; });
    if (application != applications.cend() && application->localizedName)
        name = *application->localizedName;
    if (name.isEmpty())
        name = path->mid(path->lastIndexOf(QLatin1Char('/')) + 1);
    return WorkDetection::Identification{SleepBlockerMonitor::sanitize(name), *path};
}

} // namespace quelvar
