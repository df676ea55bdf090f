#include "BenchApplication.h"
#include "core/PriorityChain.h"
#include "support/AppStateFixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QUuid>

using namespace quelvar;

namespace {

// The real state object on the simulated machine, on mains power, either with nothing asking to
// stay awake or with every trigger on at once beside a manual session, after the first pass has
// taken its assertion.
struct StateOnSimulatedMachine {
    bench::BenchApplication application;
    test::AppStateFixture f;

    explicit StateOnSimulatedMachine(bool everyTrigger)
    {
        f.build();
        f.setBattery(80, true);
        if (everyTrigger) {
            f->setAutoActivateOnExternalDisplay(true);
            f->setTrustedNetworks({TrustedNetwork{QUuid::createUuid(), QStringLiteral("Office"), Date(0)}});
            f->setTrustedNetworkActivationEnabled(true);
            f.setWiFi(true, QStringLiteral("Office"));
            f.setTriggers(true, true);
            f.setWorkStatus({WorkPhase::working(), WorkSample::idle()});
            f.setAgentSessions({AgentProcess{4242, 1, QStringLiteral("Agent"), QStringLiteral("project")}});
            f.startManualSession(Duration::indefinite());
        }
        f->reevaluateState();
        f.settle();
    }
};

// One pass of the funnel and the end of its turn of the event loop, where posted work (the
// settings domain's flush) runs. An active pass saves the session record (its JSON forms) and
// asks the power manager whether the assertion is still held, which the simulated one records.
void BM_ReevaluateState(benchmark::State& state)
{
    StateOnSimulatedMachine machine(state.range(0) != 0);
    for (auto _ : state) {
        machine.f->reevaluateState();
        QCoreApplication::sendPostedEvents();
    }
    state.counters["active"] = machine.f->isActive() ? 1 : 0;
}

// The decision alone, on the snapshot the same state gives the funnel.
void BM_DecideSleepPrevention(benchmark::State& state)
{
    StateOnSimulatedMachine machine(state.range(0) != 0);
    const PriorityChainInput input = machine.f->makePriorityChainInput(machine.f.sim.clock.now());
    for (auto _ : state)
        benchmark::DoNotOptimize(PriorityChain::decideSleepPrevention(input));
}

} // namespace

BENCHMARK(BM_ReevaluateState)->ArgName("everyTrigger")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecideSleepPrevention)->ArgName("everyTrigger")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
