#include "core/TimerManager.h"
#include "support/AppStateFixture.h"
#include "ui/FakeStatusItemHost.h"
#include "ui/StatusBarController.h"
#include "ui/WidgetApplication.h"

#include <benchmark/benchmark.h>

using namespace quelvar;

namespace {

// A timed session on the simulated machine with the status item following it, as the program runs
// one with no window and the menu closed. Each step is one second of virtual time: the countdown's
// tick and whatever it sets off, plus every thirtieth second the session's heartbeat.
struct TimedSession {
    bench::WidgetApplication application;
    test::AppStateFixture f;
    test::FakeStatusItemHost host;
    std::optional<StatusBarController> item;

    explicit TimedSession(bool showBatteryEstimate)
    {
        f.build();
        f->setShowBatteryEstimate(showBatteryEstimate);
        BatteryMonitor::State battery;
        battery.percentage = 60;
        battery.hasBattery = true;
        battery.isOnACPower = false;
        battery.estimatedMinutesRemaining = 135;
        f->handleBatteryStateChanged(battery);
        item.emplace(f.state(), host, nullptr);
        restart();
    }

    void restart()
    {
        f.startManualSession(Duration::twelveHours());
        f.settle();
    }
};

void runTicks(benchmark::State& state, TimedSession& session)
{
    const TimerManager& timer = session.f.state().timerManager();
    for (auto _ : state) {
        session.f.advance(1.0);
        if (timer.remainingSeconds() < 60) {
            state.PauseTiming();
            session.restart();
            state.ResumeTiming();
        }
    }
}

void BM_CountdownTick(benchmark::State& state)
{
    TimedSession session(false);
    runTicks(state, session);
}

// The tooltip carries the battery's estimate too.
void BM_CountdownTickWithBatteryEstimate(benchmark::State& state)
{
    TimedSession session(true);
    runTicks(state, session);
}

} // namespace

BENCHMARK(BM_CountdownTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountdownTickWithBatteryEstimate)->Unit(benchmark::kMicrosecond);
