#include "core/AgentMonitor.h"
#include "core/AgentTrigger.h"
#include "core/WorkTrigger.h"
#include "monitors/ProcessWalker.h"
#include "monitors/SleepBlockerMonitor.h"
#include "monitors/WorkActivityMonitor.h"
#include "platform/sim/SimPlatform.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <memory>

using namespace quelvar;

namespace {

constexpr qint32 kAgent = 100;
constexpr qint32 kRender = 101;

// The work and agent triggers of the program, on one shared walk of a simulated single-core
// machine that runs an agent and a render job.
struct Machine {
    SimPlatform sim;
    SleepBlockerMonitor blockers{sim.powerAssertions, sim.processes, sim.identity};
    ProcessWalker walker{sim.processes, sim.clock, ProcessWalker::Mode::inlined};
    WorkTrigger work{std::make_shared<WorkActivityMonitor>(blockers, sim.platform(), walker), sim.clock, sim.scheduler};
    AgentTrigger agents{std::make_unique<AgentMonitor>(walker, sim.identity), sim.scheduler};
    bool renderBusy = true;

    Machine()
    {
        const quint32 uid = sim.identity.userId();
        sim.processes.addProcess({kAgent, "claude", QByteArray("/opt/claude/bin/claude"), std::nullopt,
                                     ProcessList::SignalProbe::succeeded, ProcessList::CpuTime{uid, 0}},
            {ProcessList::Status{uid, 1, "claude"}, QByteArray("/home/u/api"), std::nullopt});
        sim.processes.addProcess({kRender, "render", QByteArray("/opt/render"), std::nullopt, ProcessList::SignalProbe::succeeded,
            ProcessList::CpuTime{uid, 0}});
    }

    // Time passes, second by second; the render job, when busy, keeps the processor at work.
    void pass(int seconds)
    {
        const double busy = renderBusy ? 1.0 : 0.0;
        for (int second = 0; second < seconds; ++second) {
            sim.processorLoad.addTicks(busy, 1 - busy);
            const auto time = sim.processes.cpuTime(kRender);
            sim.processes.setCpuTime(kRender, ProcessList::CpuTime{time->uid, time->nanoseconds + quint64(busy * 1e9)});
            sim.advance(1);
        }
    }
    int passes() const { return walker.passCount(); }
};

} // namespace

class ProcessWalkSharingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void triggersTickingTogetherShareOnePass()
    {
        Machine m;
        m.agents.configure(true, {});
        m.work.configure(WorkSource::cpu, 0);
        // The agent scan walks at once; the first work sample only reads the machine's ticks.
        QCOMPARE(m.passes(), 1);

        // Both timers are due at 10 s: one pass serves the agent scan and the work sample, whose
        // processor times become the baseline.
        m.pass(10);
        QCOMPARE(m.passes(), 2);
        m.pass(10);
        QCOMPARE(m.passes(), 3);
        QCOMPARE(m.work.status().phase, WorkPhase::working());
        QCOMPARE(m.work.status().sample.processes.size(), 1);
        QCOMPARE(m.agents.sessions().size(), 1);

        // Opening the menu asks both at once: one pass again.
        m.pass(4);
        m.agents.setMenuOpen(true);
        m.work.setMenuOpen(true);
        QCOMPARE(m.passes(), 4);
        QCOMPARE(m.sim.processes.callCount(SimProcessList::Call::records, 0), 4);
    }

    void triggersThatAreOffWalkNothing()
    {
        Machine m;
        m.agents.configure(false, {});
        m.work.configure(WorkSource::assertions | WorkSource::upload, 300);
        m.pass(60);
        QCOMPARE(m.passes(), 0);

        // The processor source walks only while the whole machine is busy.
        m.renderBusy = false;
        m.work.configure(WorkSource::cpu, 300);
        m.pass(60);
        QCOMPARE(m.passes(), 0);
        m.renderBusy = true;
        m.pass(20);
        QCOMPARE(m.passes(), 2);

        m.work.configure({}, 300);
        m.pass(60);
        QCOMPARE(m.passes(), 2);
    }
};

QUELVAR_TEST(ProcessWalkSharingTest);
#include "ProcessWalkSharingTest.moc"
