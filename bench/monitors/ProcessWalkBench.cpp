#include "core/AgentDetection.h"
#include "core/AgentMonitor.h"
#include "foundation/Clock.h"
#include "monitors/MonitorText.h"
#include "monitors/ProcessTable.h"
#include "monitors/ProcessWalker.h"
#include "monitors/WorkActivityMonitor.h"
#include "monitors/WorkDetection.h"
#include "platform/linux/LinuxProcessIdentity.h"
#include "platform/linux/ProcfsProcessList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace quelvar;

namespace {

// The least any reading of the table costs: listing /proc and reading each process's `stat`.
qsizetype procfsFloor(int procFd)
{
    const int fd = ::openat(procFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = ::fdopendir(fd);
    qsizetype read = 0;
    char path[300];
    char buffer[1024];
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        std::snprintf(path, sizeof path, "%s/stat", entry->d_name);
        const int statFd = ::openat(procFd, path, O_RDONLY | O_CLOEXEC);
        if (statFd < 0)
            continue;
        if (::read(statFd, buffer, sizeof buffer) > 0)
            ++read;
        ::close(statFd);
    }
    ::closedir(dir);
    return read;
}

// What the work sample reads of one pass while the machine is busy: every process's processor
// time, then the owners of the processes heavy since the last pass.
struct WorkReader {
    QHash<qint32, quint64> baseline;
    quint64 baselineAt = 0;

    QSet<qint32> read(const ProcessSnapshot& snapshot, const ProcessList& processes, quint32 uid)
    {
        QHash<qint32, quint64> times = WorkActivityMonitor::processCPUTimes(snapshot);
        QSet<qint32> heavy;
        if (snapshot.takenAt > baselineAt)
            heavy = WorkActivityMonitor::ownedBy(uid, WorkDetection::cpuHeavyPIDs(baseline, times, snapshot.takenAt - baselineAt), processes);
        baseline = std::move(times);
        baselineAt = snapshot.takenAt;
        return heavy;
    }
};

// One tick of both readers on one shared pass.
void sharedTick(ProcessWalker& walker, AgentMonitor& agents, WorkReader& work, quint32 uid)
{
    QList<AgentProcess> found;
    agents.scan({}, [&found](const QList<AgentProcess>& list) { found = list; });
    QSet<qint32> heavy;
    const ProcessList& processes = walker.processes();
    walker.read<int>([&](const ProcessSnapshot& snapshot) {
        heavy = work.read(snapshot, processes, uid);
        return 0;
    }, nullptr, [](int) {});
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(heavy);
}

// One tick as the two readers made it before they shared a pass: the agent scan read every
// process's status record and this user's executables (arguments of interpreters, folders of
// agents), and the work sample every process's `stat` with its owner.
void separateTicks(const ProcfsProcessList& processes, qint32 own, quint32 uid)
{
    const ProcessTable table(processes);
    QList<AgentProcess> found;
    for (const qint32 pid : processes.allPIDs()) {
        if (pid < 1 || pid == own)
            continue;
        const auto status = processes.status(pid);
        if (!status || status->effectiveUid != uid)
            continue;
        const QString name = MonitorText::fromKernelBytes(status->name);
        const QString path = table.executablePath(pid).value_or(QString());
        QStringList arguments;
        if (AgentDetection::syntax(name, path)) {
            if (const auto record = processes.argumentRecord(pid))
                arguments = AgentDetection::arguments(*record);
        }
        const auto agent = AgentDetection::agent(name, path, arguments, {});
        if (!agent)
            continue;
        const auto folder = processes.workingDirectory(pid);
        std::optional<QString> project;
        if (folder)
            project = AgentDetection::lastComponent(MonitorText::fromKernelBytes(*folder));
        found.append(AgentProcess{pid, status->parentPID, *agent, project});
    }
    QHash<qint32, quint64> times;
    for (const qint32 pid : processes.allPIDs()) {
        const auto time = processes.cpuTime(pid);
        if (time && time->uid == uid)
            times.insert(pid, time->nanoseconds);
    }
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(times);
}

double microseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

// One tick with every reader of the process table on (the agent scan and the work sample of a
// busy machine), measured against the procfs floor in the same run: each iteration times the
// floor, the shared walk (as every tick after the first, which has learned the programs that run),
// a first shared walk (nothing learned yet) and the two walks made before, in turn, so the load
// of the machine weighs on all alike. Figures are medians; the budget is "walk_vs_floor" <= 1.2.
static void BM_SharedProcessWalk(benchmark::State& state)
{
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ProcfsProcessList processes;
    LinuxProcessIdentity identity;
    const auto own = qint32(identity.pid());
    const quint32 uid = identity.userId();
    ManualClock clock;
    ProcessWalker walker(processes, clock, ProcessWalker::Mode::inlined);
    AgentMonitor agents(walker, identity);
    WorkReader work;
    sharedTick(walker, agents, work, uid); // the programs that run are learned once

    std::array<std::vector<double>, 4> times; // floor, walk, first walk, two walks
    std::vector<double> walkRatios;
    std::vector<double> firstRatios;
    std::vector<double> separateRatios;
    qsizetype processCount = 0;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        processCount = procfsFloor(procFd);
        const auto floorDone = Clock::now();
        clock.advance(1); // a new tick: the last pass is no longer shared
        sharedTick(walker, agents, work, uid);
        const auto walkDone = Clock::now();
        state.PauseTiming();
        clock.advance(1);
        AgentMonitor firstAgents(walker, identity);
        WorkReader firstWork;
        state.ResumeTiming();
        const auto firstStart = Clock::now();
        sharedTick(walker, firstAgents, firstWork, uid);
        const auto firstDone = Clock::now();
        separateTicks(processes, own, uid);
        const auto separateDone = Clock::now();

        const double floor = microseconds(floorDone - start);
        times[0].push_back(floor);
        times[1].push_back(microseconds(walkDone - floorDone));
        times[2].push_back(microseconds(firstDone - firstStart));
        times[3].push_back(microseconds(separateDone - firstDone));
        walkRatios.push_back(times[1].back() / floor);
        firstRatios.push_back(times[2].back() / floor);
        separateRatios.push_back(times[3].back() / floor);
    }
    ::close(procFd);
    state.counters["processes"] = double(processCount);
    state.counters["floor_us"] = median(times[0]);
    state.counters["walk_us"] = median(times[1]);
    state.counters["first_walk_us"] = median(times[2]);
    state.counters["two_walks_us"] = median(times[3]);
    state.counters["walk_vs_floor"] = median(walkRatios);
    state.counters["first_vs_floor"] = median(firstRatios);
    state.counters["two_walks_vs_floor"] = median(separateRatios);
    state.counters["passes"] = double(walker.passCount());
}
BENCHMARK(BM_SharedProcessWalk)->Unit(benchmark::kMillisecond)->Iterations(300);
