/*
 * Times the sleep decision alone on hand-built snapshots, with no state object behind them; the
 * benchmark's argument picks a snapshot by its position in the array.
 */
#include "core/PriorityChain.h"

#include <benchmark/benchmark.h>

#include <array>

using namespace quelvar;

namespace {

// Snapshots the program meets most: idle on mains power, a manual session, a laptop with several
// automatic triggers, and a battery stop.
std::array<PriorityChainInput, 4> representativeInputs()
{
    PriorityChainInput idle;
    idle.isOnACPower = true;
    idle.hasBattery = true;
    idle.batteryPercent = 80;

    PriorityChainInput manual = idle;
    manual.isManuallyActivated = true;
    manual.sessionAssertionType = AssertionType::noSystemSleep;

    // On battery, but the 80 percent copied from idle stays above the limit of 20.
    PriorityChainInput triggers = idle;
    triggers.isOnACPower = false;
    triggers.batteryLimit = 20;
    triggers.autoActivateOnExternalDisplay = true;
    triggers.hasExternalDisplay = true;
    triggers.trustedNetworkActivationEnabled = true;
    triggers.hasTrustedNetworks = true;
    triggers.isWiFiConnected = true;
    triggers.isOnTrustedNetwork = true;
    triggers.isWorking = true;
    triggers.hasAgentSessions = true;
    triggers.preventDisplaySleep = true;

    // Keeps the manual session from its source while the charge, 15, is under the limit of 20.
    PriorityChainInput batteryStop = manual;
    batteryStop.isOnACPower = false;
    batteryStop.batteryPercent = 15;
    batteryStop.batteryLimit = 20;

    // The order gives the arguments their meaning, 0 for idle up to 3 for the battery stop; a new
    // entry also needs the array size and DenseRange raised.
    return {idle, manual, triggers, batteryStop};
}

void decideSleepPrevention(benchmark::State& state)
{
    // Copied before the loop, so building the snapshots is not timed.
    const PriorityChainInput input = representativeInputs().at(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(PriorityChain::decideSleepPrevention(input));
}

} // namespace

BENCHMARK(decideSleepPrevention)->ArgName("input")->DenseRange(0, 3);
