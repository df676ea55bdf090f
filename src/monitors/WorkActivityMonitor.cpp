/*
 * Collects the signs of work for one sample and turns them into named processes and an upload
 * rate. Sleep assertions and upload are read at once; processor use goes through a gate on
 * whole-machine load and, if that passes, a process walk that answers later. The assertion and
 * upload results travel with the callback until the processor result joins them in composed().
 * Cached results, baselines and the list of waiting callbacks live on the main thread, while the
 * walk works on copies. Switching a source off drops its baselines, so it starts from a new first
 * reading when switched on again.
 */
#include "monitors/WorkActivityMonitor.h"

#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "monitors/ProcessWalker.h"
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

// Copies the service pointers out of `platform`, so the struct itself need not outlive the
// constructor, only the services it points to.
WorkActivityMonitor::WorkActivityMonitor(const SleepBlockerMonitorProtocol& blockerMonitor, const Platform& platform, ProcessWalker& walker)
    : m_blockerMonitor(&blockerMonitor)
    , m_clock(platform.clock)
    , m_identity(platform.identity)
    , m_processes(platform.processes)
    , m_processorLoad(platform.processorLoad)
    , m_networkInterfaces(platform.networkInterfaces)
    , m_runningApplications(platform.runningApplications)
    , m_walker(&walker)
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
    // A negative reading is raised to 0, since converting it to unsigned would give a huge time
    // and upset the age checks.
    return quint64(std::max<std::int64_t>(0, m_clock->suspendingNow().sinceOrigin().count()));
}

void WorkActivityMonitor::sample(WorkSources sources, std::function<void(WorkSample)> done)
{
    const quint64 now = uptimeNanoseconds();

    QSet<qint32> assertionPIDs;
    if (sources.testFlag(WorkSource::assertions)) {
        for (const SleepBlocker& blocker : m_blockerMonitor->currentBlockers())
            assertionPIDs.insert(blocker.pid);
    }

    std::optional<double> upload;
    // The rate belongs to the moment of the call: a sample that then waits for the process walk
    // still carries the value taken here.
    if (sources.testFlag(WorkSource::upload))
        upload = uploadRate(now);
    else
        resetUpload();

    if (!sources.testFlag(WorkSource::cpu)) {
        // Resetting first answers the samples still waiting for a walk, with no heavy processes,
        // so they are answered before this one and the order of calls is kept.
        resetCPU();
        done(composed(assertionPIDs, {}, upload));
        return;
    }
    cpuPIDs(now, [this, assertionPIDs, upload, done = std::move(done)](const QSet<qint32>& heavy) {
        done(composed(assertionPIDs, heavy, upload));
    });
}

WorkSample WorkActivityMonitor::composed(const QSet<qint32>& assertionPIDs, const QSet<qint32>& cpuPIDs, std::optional<double> upload) const
{
    // With no candidates there is nothing to name, so the list of running applications is not
    // fetched. Otherwise it is fetched once and shared by all lookups of this sample.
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
    ++m_cpuGeneration;
    m_lastTicks.reset();
    m_lastCPUAt.reset();
    m_lastProcessScanAt.reset();
    m_lastCPUPIDs.clear();
    // The list is emptied before the first waiter runs, so a waiter that calls sample() again
    // joins a new list instead of changing the one being walked.
    m_lastProcessTimes.clear();
    // A reading under way no longer counts; whoever waits for it is answered with nothing.
    for (const CPUDone& waiter : std::exchange(m_cpuWaiters, {}))
        waiter({});
}

void WorkActivityMonitor::resetUpload()
{
    m_lastInterfaceBytes.reset();
    m_lastUploadAt.reset();
    m_lastUpload.reset();
}

void WorkActivityMonitor::cpuPIDs(quint64 now, CPUDone done)
{
    if (m_lastCPUAt && now - *m_lastCPUAt < kCacheNanoseconds) {
        done(m_lastCPUPIDs);
        return;
    }
    // A sample made while a reading is under way is answered by it, so two polls in quick
    // succession never read twice nor measure a delta over no time.
    m_cpuWaiters.append(std::move(done));
    // The first waiter starts the reading; later ones find a longer list and just wait for
    // cpuRead(), which answers them all.
    if (m_cpuWaiters.size() == 1)
        readCPU(now);
}

// What the walk's thread hands back: this pass's times, and which processes were heavy since
// the last.
struct WorkActivityMonitor::CPUReading {
    quint64 takenAt = 0;
    QHash<qint32, quint64> times;
    QSet<qint32> heavy;
};

void WorkActivityMonitor::readCPU(quint64 now)
{
    // A failed read keeps the stored ticks and per-process baseline for the next sample.
    const auto ticks = cpuTicks();
    if (!ticks) {
        // The empty result is cached like any other, so the next attempt comes after the cache
        // time has passed. Its tick delta then reaches back to the last successful read.
        cpuRead(now, {});
        return;
    }
    const auto previous = std::exchange(m_lastTicks, *ticks);

    // The per-process scan runs only while the machine is busy, and a process is named only after
    // two consecutive busy scans, the first of which gives its baseline.
    if (!previous || !WorkDetection::machineBusy(*previous, *ticks, m_coreCount)) {
        // With samples 2.5 s apart on a busy machine: at 0 s the ticks are only stored, at 2.5 s
        // the first walk stores process times, and at 5 s the second walk can name heavy
        // processes. One quiet sample clears the process baseline, so two busy scans are needed
        // again.
        m_lastProcessTimes.clear();
        m_lastProcessScanAt.reset();
        cpuRead(now, {});
        return;
    }
    const ProcessList* const processes = m_processes;
    const quint32 ownUID = m_identity->userId();
    const quint64 generation = m_cpuGeneration;
    // Runs on the walk's thread, so it captures copies of the baseline and the user id and touches
    // no member of the monitor.
    std::function<CPUReading(const ProcessSnapshot&)> onWalk =
        [processes, ownUID, baseline = m_lastProcessTimes, baselineAt = m_lastProcessScanAt](const ProcessSnapshot& snapshot) {
            CPUReading reading{snapshot.takenAt, processCPUTimes(snapshot), {}};
            // Without an earlier scan, or with no time passed since it, there is no delta to
            // judge: the reading only supplies times for the next scan.
            if (baselineAt && snapshot.takenAt > *baselineAt) {
                const QSet<qint32> heavy = WorkDetection::cpuHeavyPIDs(baseline, reading.times, snapshot.takenAt - *baselineAt);
                reading.heavy = ownedBy(ownUID, heavy, *processes);
            }
            return reading;
        };
    m_walker->read<CPUReading>(std::move(onWalk), &m_receiver, [this, now, generation](CPUReading reading) {
        // A reset has already answered this reading's waiters. Going on would restore a dropped
        // baseline and could answer samples that wait for a newer reading.
        if (generation != m_cpuGeneration)
            return;
        m_lastProcessTimes = std::move(reading.times);
        // The baseline is dated by the snapshot, not by the sample that asked for it, so the next
        // delta spans the time between the two walks.
        m_lastProcessScanAt = reading.takenAt;
        cpuRead(now, reading.heavy);
    });
}

void WorkActivityMonitor::cpuRead(quint64 now, const QSet<qint32>& heavy)
{
    // Result and time are stored before the waiters run, so a waiter that samples again at once is
    // served from the cache.
    m_lastCPUPIDs = heavy;
    m_lastCPUAt = now;
    for (const CPUDone& waiter : std::exchange(m_cpuWaiters, {}))
        waiter(heavy);
}

QHash<qint32, quint64> WorkActivityMonitor::processCPUTimes(const ProcessSnapshot& snapshot)
{
    QHash<qint32, quint64> times;
    times.reserve(snapshot.records.size());
    for (const ProcessList::Record& record : snapshot.records) {
        // Pids below 1 are left out here; workingProcesses() would drop them as well.
        if (record.pid >= 1)
            times.insert(record.pid, record.cpuNanoseconds);
    }
    return times;
}

QSet<qint32> WorkActivityMonitor::ownedBy(quint32 uid, const QSet<qint32>& candidates, const ProcessList& processes)
{
    QSet<qint32> owned;
    for (const qint32 pid : candidates) {
        const auto time = processes.cpuTime(pid);
        // A process that has ended since the walk gives no record and is dropped. The owner is
        // looked up just for the heavy candidates, which keeps the number of lookups small.
        if (time && time->uid == uid)
            owned.insert(pid);
    }
    return owned;
}

std::optional<double> WorkActivityMonitor::uploadRate(quint64 now)
{
    // Within the cache time the stored value is returned as it is, so shortly after the baseline
    // reading the answer is still absent rather than 0.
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
    // A process without a readable path is not reported, because the path decides whether it
    // counts as part of the system.
    if (!path)
        return std::nullopt;
    QString name;
    const auto application = std::find_if(applications.cbegin(), applications.cend(),
        [pid](const RunningApplication& candidate) { return candidate.pid == pid; });
    if (application != applications.cend() && application->localizedName)
        name = *application->localizedName;
    // Falls back to the last part of the path: "/opt/tools/encode" gives "encode", and a path
    // without a slash is used whole, as lastIndexOf() returns -1.
    if (name.isEmpty())
        name = path->mid(path->lastIndexOf(QLatin1Char('/')) + 1);
    return WorkDetection::Identification{SleepBlockerMonitor::sanitize(name), *path};
}

} // namespace quelvar
