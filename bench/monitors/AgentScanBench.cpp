#include "core/AgentMonitor.h"
#include "foundation/Clock.h"
#include "monitors/ProcessWalker.h"
#include "platform/linux/LinuxProcessIdentity.h"
#include "platform/linux/ProcfsProcessList.h"

#include <benchmark/benchmark.h>

using namespace quelvar;

// One agent scan of this machine's process table as the agent trigger runs it every 10 s, with a
// pass of its own each time: every process's kernel record, then what the scan has not learned
// yet (the status record, this user's executables, interpreters' arguments) and the agents'
// folders. After the first scan only new programs are read beyond the record.
static void BM_AgentScan(benchmark::State& state)
{
    ProcfsProcessList processes;
    LinuxProcessIdentity identity;
    ManualClock clock;
    ProcessWalker walker(processes, clock, ProcessWalker::Mode::inlined);
    AgentMonitor monitor(walker, identity);

    qint64 scanned = 0;
    qsizetype lastCount = 0;
    qsizetype lastAgents = 0;
    for (auto _ : state) {
        clock.advance(1); // past the moment a pass is shared
        QList<AgentProcess> found;
        monitor.scan({}, [&found](const QList<AgentProcess>& list) { found = list; });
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
