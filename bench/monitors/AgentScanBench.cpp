#include "core/AgentMonitor.h"
#include "platform/linux/LinuxProcessIdentity.h"
#include "platform/linux/ProcfsProcessList.h"

#include <benchmark/benchmark.h>

using namespace quelvar;

// One full agent scan of this machine's process table, as the agent trigger runs it every 10 s:
// every pid's status record, this user's executables, the arguments of interpreters and the folders
// of agents. Compare "per_process" with BM_FullProcessTableScan in the same run: the budget is
// 1.5 times the plain scan.
static void BM_AgentScan(benchmark::State& state)
{
    ProcfsProcessList processes;
    LinuxProcessIdentity identity;
    AgentMonitor monitor(processes, identity);

    qint64 scanned = 0;
    qsizetype lastCount = 0;
    qsizetype lastAgents = 0;
    for (auto _ : state) {
        const QList<AgentProcess> found = monitor.scan({});
        benchmark::DoNotOptimize(found);
        // The table's size is read outside the timing, so the figure is the scan alone.
        state.PauseTiming();
        lastCount = processes.allPIDs().size();
        state.ResumeTiming();
        scanned += lastCount;
        lastAgents = found.size();
    }
    state.counters["processes"] = double(lastCount);
    state.counters["agents"] = double(lastAgents);
    state.counters["per_process"] = benchmark::Counter(double(scanned), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AgentScan)->Unit(benchmark::kMicrosecond);
