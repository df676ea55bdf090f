#include "BenchApplication.h"
#include "monitors/SleepBlockerMonitor.h"
#include "platform/linux/LinuxPowerAssertions.h"
#include "platform/linux/LinuxProcessIdentity.h"
#include "platform/linux/ProcfsProcessList.h"
#include "support/DBusMockBus.h"
#include "support/ScreenSaverMock.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace quelvar;

namespace {

// logind and the screen saver mocked on one private bus, started once for every benchmark. The
// times include the mocks' own work (python), so they bound the adapter's cost from above.
struct MockDesktop {
    bench::BenchApplication application;
    test::DBusMockBus bus;
    bool ready = bus.startTemplate(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"))
        && test::ScreenSaverMock::start(bus);
};

MockDesktop& desktop()
{
    static MockDesktop instance;
    return instance;
}

// Creates an assertion and waits for logind's answer, which the adapter takes without waiting.
bool createAnswered(LinuxPowerAssertions& assertions, const QString& type, const QString& name, PowerAssertions::AssertionId& id)
{
    if (assertions.createAssertion(type, PowerAssertions::kLevelOn, name, id) != PowerAssertions::kSuccess)
        return false;
    while (assertions.assertionHold(id) == PowerAssertions::Hold::pending)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return assertions.assertionHold(id) != PowerAssertions::Hold::gone;
}

} // namespace

// One assertion taken and released, as a keep-awake session starts and ends: logind's Inhibit
// and its answer, and closing its descriptor; for the display depth also the screen saver's Inhibit and UnInhibit.
static void BM_CreateAndReleaseAssertion(benchmark::State& state)
{
    if (!desktop().ready) {
        state.SkipWithError("the D-Bus mocks did not start");
        return;
    }
    const bool display = state.range(0) == 1;
    const QString type = QString::fromLatin1(display ? PowerAssertions::kNoDisplaySleep : PowerAssertions::kPreventSystemSleep);
    state.SetLabel(display ? "no display sleep" : "no system sleep");
    LinuxPowerAssertions assertions(desktop().bus.connection(), desktop().bus.connection(), QStringLiteral("Quelvar"));
    for (auto _ : state) {
        PowerAssertions::AssertionId id = 0;
        if (!createAnswered(assertions, type, QStringLiteral("Mirtel prevents sleep"), id) || assertions.releaseAssertion(id) != 0) {
            state.SkipWithError("the mock refused an assertion");
            break;
        }
    }
    // Let the mock notice the closed descriptors, so its list does not grow across runs.
    QCoreApplication::processEvents();
}
BENCHMARK(BM_CreateAndReleaseAssertion)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One read of the sleep blockers, as the menu and the emergency controller do it: logind's
// ListInhibitors with five locks held, turned into blockers with their process details.
static void BM_ReadSleepBlockers(benchmark::State& state)
{
    if (!desktop().ready) {
        state.SkipWithError("the D-Bus mocks did not start");
        return;
    }
    LinuxPowerAssertions assertions(desktop().bus.connection(), desktop().bus.connection(), QStringLiteral("Quelvar"));
    for (int i = 0; i < 5; ++i) {
        PowerAssertions::AssertionId id = 0;
        createAnswered(assertions, QString::fromLatin1(PowerAssertions::kPreventUserIdleSystemSleep), QStringLiteral("lock %1").arg(i), id);
    }
    ProcfsProcessList processes;
    LinuxProcessIdentity identity;
    const SleepBlockerMonitor monitor(assertions, processes, identity);
    qsizetype blockers = 0;
    for (auto _ : state) {
        const QList<SleepBlocker> list = monitor.currentBlockers();
        blockers = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["blockers"] = double(blockers);
}
BENCHMARK(BM_ReadSleepBlockers)->Unit(benchmark::kMicrosecond);
