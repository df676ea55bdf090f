#include "foundation/Clock.h"
#include "monitors/ProcessWalker.h"
#include "monitors/SleepBlockerMonitorProtocol.h"
#include "monitors/WorkActivityMonitor.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "platform/linux/LinuxProcessIdentity.h"
#include "platform/linux/ProcStatProcessorLoad.h"
#include "platform/linux/ProcfsProcessList.h"
#include "platform/sim/SimRunningApplications.h"

#include <benchmark/benchmark.h>

using namespace quelvar;

namespace {

class NoBlockers final : public SleepBlockerMonitorProtocol {
public:
    QList<SleepBlocker> currentBlockers() const override { return {}; }
};

} // namespace

// Everything one work sample reads from this machine when the processor and upload sources are
// on and the machine is busy: the processor ticks, a pass of its own over the process table for
// every process's processor time, and the interface counters. It runs every 10 to 30 s for the
// life of the program.
static void BM_FullWorkSample(benchmark::State& state)
{
    LinuxProcessIdentity identity;
    ProcfsProcessList processes;
    ProcStatProcessorLoad processorLoad;
    LinuxNetworkInterfaces networkInterfaces;
    SimRunningApplications runningApplications;
    const Platform platform =
        Platform::assembled(Clock::system(), identity, processes, processorLoad, networkInterfaces, runningApplications);
    const NoBlockers blockers;
    ManualClock clock;
    ProcessWalker walker(processes, clock, ProcessWalker::Mode::inlined);
    const WorkActivityMonitor monitor(blockers, platform, walker);

    // Counted once, outside the timed loop; the table barely changes while the benchmark runs.
    const qsizetype processCount = processes.allPIDs().size();
    qint64 scanned = 0;
    for (auto _ : state) {
        const auto ticks = monitor.cpuTicks();
        clock.advance(1); // past the moment a pass is shared
        QHash<qint32, quint64> times;
        walker.read<int>([&times](const ProcessSnapshot& snapshot) {
            times = WorkActivityMonitor::processCPUTimes(snapshot);
            return 0;
        }, nullptr, [](int) {});
        const auto bytes = monitor.interfaceOutputBytes();
        benchmark::DoNotOptimize(ticks);
        benchmark::DoNotOptimize(times);
        benchmark::DoNotOptimize(bytes);
        scanned += processCount;
    }
    state.counters["processes"] = double(processCount);
    state.counters["per_process"] = benchmark::Counter(double(scanned), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullWorkSample)->Unit(benchmark::kMicrosecond);
