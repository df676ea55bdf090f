#include "core/EmergencyPowerController.h"
#include "platform/SystemSleep.h"
#include "ui/MenuHarness.h"
#include "ui/WidgetApplication.h"

#include <benchmark/benchmark.h>

#include <QMenu>
#include <QUuid>

using namespace quelvar;

namespace {

// Everything the menu can show at once: the alarm, a countdown with its reasons, a pause, the
// Wi-Fi line, the consent warning, twelve groups of blockers, nine working processes with an
// upload, an agent, ten running applications and the four built-in profiles.
struct BusiestMenu {
    bench::WidgetApplication application;
    test::MenuHarness h;

    BusiestMenu()
    {
        AppState& state = h.state();
        state.setProfiles(Profile::defaultProfiles());
        state.emergencyPower().isAlarmActive = true;
        h.f.setBattery(40, false);
        h.machine.consent = SystemSleep::kConsentDenied;
        state.setTrustedNetworks({TrustedNetwork{QUuid::createUuid(), QStringLiteral("Office"), Date(0)}});
        state.setTrustedNetworkActivationEnabled(true);
        h.f.setWiFi(true, QStringLiteral("Office"));
        for (qint32 pid = 1; pid <= 24; ++pid) {
            SleepBlocker blocker;
            blocker.pid = pid;
            blocker.processName = QStringLiteral("holder%1").arg(pid % 12);
            blocker.assertionType = QStringLiteral("PreventSystemSleep");
            blocker.assertionName = QStringLiteral("Rendering");
            h.machine.blockers.append(blocker);
        }
        WorkTriggerStatus work{WorkPhase::working(), WorkSample::idle()};
        for (qint32 pid = 1; pid <= 9; ++pid)
            work.sample.processes.append({pid, QStringLiteral("worker%1").arg(pid), QStringLiteral("/usr/bin/worker%1").arg(pid)});
        work.sample.uploadBytesPerSecond = 1.5e6;
        h.f.setWorkStatus(work);
        h.f.setAgentSessions({AgentProcess{4242, 1, QStringLiteral("Agent"), QStringLiteral("project")}});
        state.setProcessRunningAppsProvider([] {
            QList<RunningAppInfo> apps;
            for (qint32 pid = 1; pid <= 10; ++pid)
                apps.append({QStringLiteral("org.example.App%1").arg(pid), QStringLiteral("App %1").arg(pid), pid});
            return apps;
        });
        h.f.startManualSession(Duration::twoHours());
        h.f.setPause(h.f.sim.clock.now() + 3600);
        h.f.settle();
    }
};

// One opening: the menu emptied and built again, as the tray does on every click.
void BM_BuildBusiestMenu(benchmark::State& state)
{
    BusiestMenu busiest;
    QMenu menu;
    busiest.h.builder->populate(menu);
    for (auto _ : state)
        busiest.h.builder->populate(menu);
    state.counters["items"] = double(menu.actions().size());
}

} // namespace

BENCHMARK(BM_BuildBusiestMenu)->Unit(benchmark::kMicrosecond);
