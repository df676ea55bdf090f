#include "foundation/Clock.h"
#include "monitors/SleepBlockerMonitor.h"
#include "platform/linux/LinuxProcessIdentity.h"
#include "platform/linux/ProcfsProcessList.h"
#include "platform/sim/SimPowerAssertions.h"

#include <benchmark/benchmark.h>

using namespace quelvar;

// One full scan of this machine's process table through the per-process reader the sleep-blocker
// monitor uses for each holder: every pid with its command name, owner and start time. "per_process" is the time for one
// process; the budget is 10 us (1 ms per hundred processes).
static void BM_FullProcessTableScan(benchmark::State& state)
{
    ProcfsProcessList processes;
    LinuxProcessIdentity identity;
    SimPowerAssertions assertions(identity.pid(), Clock::system());
    const SleepBlockerMonitor reader(assertions, processes, identity);

    qint64 scanned = 0;
    qsizetype lastCount = 0;
    for (auto _ : state) {
        const QList<qint32> pids = processes.allPIDs();
        for (const qint32 pid : pids) {
            const auto info = reader.procInfo(pid);
            benchmark::DoNotOptimize(info);
        }
        scanned += pids.size();
        lastCount = pids.size();
    }
    state.counters["processes"] = double(lastCount);
    state.counters["per_process"] = benchmark::Counter(double(scanned), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullProcessTableScan)->Unit(benchmark::kMicrosecond);
