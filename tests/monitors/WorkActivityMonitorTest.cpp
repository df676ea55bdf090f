#include "monitors/ProcessWalker.h"
#include "monitors/SleepBlockerMonitor.h"
#include "monitors/WorkActivityMonitor.h"
#include "platform/sim/SimPlatform.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <memory>

using namespace quelvar;

namespace {

using Call = SimProcessList::Call;

constexpr quint32 kOwnUID = 501; // the simulated identity's user
constexpr quint64 kSecond = 1'000'000'000;

QList<qint32> pids(const WorkSample& sample)
{
    QList<qint32> result;
    for (const WorkingProcess& process : sample.processes)
        result.append(process.pid);
    return result;
}

struct Machine {
    SimPlatform sim;
    SleepBlockerMonitor blockers{sim.powerAssertions, sim.processes, sim.identity};
    ProcessWalker walker{sim.processes, sim.clock, ProcessWalker::Mode::inlined};
    std::unique_ptr<WorkActivityMonitor> monitor;
    test::LogCapture log;

    explicit Machine(int cores = 8)
    {
        sim.processorLoad.setActiveProcessorCount(cores);
        monitor = std::make_unique<WorkActivityMonitor>(blockers, sim.platform(), walker);
    }

    void addProcess(qint32 pid, const QByteArray& path, quint32 uid = kOwnUID, quint64 cpuNanoseconds = 0)
    {
        sim.processes.addProcess({pid, path.mid(path.lastIndexOf('/') + 1), path, std::nullopt,
            ProcessList::SignalProbe::succeeded, ProcessList::CpuTime{uid, cpuNanoseconds}});
    }
    // `pid` used `seconds` more processor time.
    void run(qint32 pid, double seconds)
    {
        const auto time = sim.processes.cpuTime(pid);
        sim.processes.setCpuTime(pid, ProcessList::CpuTime{time->uid, time->nanoseconds + quint64(seconds * double(kSecond))});
    }
    // Time passes with the whole machine (all cores together) busy for `busyCores`.
    void pass(double seconds, double busyCores)
    {
        sim.processorLoad.addTicks(seconds * busyCores, seconds * (8 - busyCores));
        sim.advance(seconds);
    }
    int processScans() const { return sim.processes.callCount(Call::records, 0); }
    // The walk runs inline here, so the sample is answered before the call returns.
    WorkSample sample(WorkSources sources)
    {
        std::optional<WorkSample> answer;
        monitor->sample(sources, [&answer](WorkSample sample) { answer = std::move(sample); });
        [&answer] { QVERIFY(answer); }();
        return answer.value_or(WorkSample::idle());
    }
    WorkSample sampleCPU() { return sample(WorkSource::cpu); }
};

} // namespace

class WorkActivityMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noSourcesReadNothing()
    {
        Machine m;
        m.addProcess(100, "/opt/render", kOwnUID);
        m.sim.powerAssertions.addAssertion(100, QStringLiteral("PreventSystemSleep"), QStringLiteral("Render"));
        m.sim.networkInterfaces.setOutputBytes(QStringLiteral("en0"), 5);

        QCOMPARE(m.sample({}), WorkSample::idle());
        m.sim.advance(10);
        QCOMPARE(m.sample({}), WorkSample::idle());
        QCOMPARE(m.sim.processorLoad.readCount(), 0);
        QCOMPARE(m.sim.networkInterfaces.readCount(), 0);
        QVERIFY(m.sim.processes.calls().isEmpty());
        QVERIFY(m.sim.powerAssertions.calls().isEmpty());
    }

    void heavyProcessIsNamedAfterTwoBusyScans()
    {
        Machine m;
        m.addProcess(100, "/opt/render/bin/render");
        m.addProcess(101, "/opt/editor");
        m.addProcess(102, "/opt/other-users-job", 0); // another user's, not ours to judge
        m.addProcess(4242, "/opt/quelvar/bin/quelvar"); // this program
        const auto work = [&m](double seconds) {
            m.run(100, seconds * 0.6);
            m.run(101, seconds * 0.3);
            m.run(102, seconds);
            m.run(4242, seconds);
        };

        // The first sample only records the machine's ticks.
        QCOMPARE(m.sampleCPU(), WorkSample::idle());
        QCOMPARE(m.sim.processorLoad.readCount(), 1);
        QCOMPARE(m.processScans(), 0);

        // Within 2.5 s nothing is read again.
        m.pass(1, 0.6);
        QCOMPARE(m.sampleCPU(), WorkSample::idle());
        QCOMPARE(m.sim.processorLoad.readCount(), 1);

        // The machine was busy (0.6 core of 8 is enough): the per-process times become the baseline.
        m.pass(2, 0.6);
        QCOMPARE(m.sampleCPU(), WorkSample::idle());
        QCOMPARE(m.sim.processorLoad.readCount(), 2);
        QCOMPARE(m.processScans(), 1);

        // Busy again: the process that used 60 % of a core is named, with its path.
        work(3);
        m.pass(3, 2.5);
        const auto readsOf = [&m](Call call, qint32 pid) { return m.sim.processes.callCount(call, pid); };
        const QList<int> before{readsOf(Call::cpuTime, 101), readsOf(Call::cpuTime, 102)};
        const WorkSample busy = m.sampleCPU();
        QCOMPARE(busy.processes, (QList<WorkingProcess>{{100, QStringLiteral("render"), QStringLiteral("/opt/render/bin/render")}}));
        QCOMPARE(busy.uploadBytesPerSecond, std::nullopt);
        QCOMPARE(m.processScans(), 2);
        // Owners are read only for the processes that were heavy, and only their paths.
        QCOMPARE(readsOf(Call::cpuTime, 101), before[0]);
        QCOMPARE(readsOf(Call::cpuTime, 102), before[1] + 1);
        QCOMPARE(readsOf(Call::executablePath, 101), 0);
        QCOMPARE(readsOf(Call::executablePath, 102), 0);

        // A second later the cached result is returned without reading anything.
        m.pass(1, 0.1);
        QCOMPARE(m.sampleCPU(), busy);
        QCOMPARE(m.sim.processorLoad.readCount(), 3);
        QCOMPARE(m.processScans(), 2);

        // Under the gate no process is scanned and the baseline is dropped…
        m.pass(3, 0.1);
        QCOMPARE(m.sampleCPU(), WorkSample::idle());
        QCOMPARE(m.processScans(), 2);
        // …so the next busy scan is a baseline again, and only the one after names the process.
        work(3);
        m.pass(3, 2.5);
        QCOMPARE(m.sampleCPU(), WorkSample::idle());
        QCOMPARE(m.processScans(), 3);
        work(3);
        m.pass(3, 2.5);
        QCOMPARE(pids(m.sampleCPU()), QList<qint32>{100});
    }

    void samplesWaitForTheProcessReadingUnderWay()
    {
        Machine m;
        m.addProcess(100, "/opt/render");
        ProcessWalker background(m.sim.processes, m.sim.clock, ProcessWalker::Mode::background);
        auto monitor = std::make_unique<WorkActivityMonitor>(m.blockers, m.sim.platform(), background);
        QList<WorkSample> answers;
        const auto ask = [&](WorkSources sources) { monitor->sample(sources, [&answers](WorkSample sample) { answers.append(sample); }); };
        const auto busyFor = [&m](double seconds) {
            m.run(100, seconds);
            m.pass(seconds, 1);
        };

        ask(WorkSource::cpu); // only the ticks: answered at once
        QCOMPARE(answers.size(), 1);
        busyFor(3);
        ask(WorkSource::cpu);
        ask(WorkSource::cpu | WorkSource::upload);
        QCOMPARE(answers.size(), 1); // both wait for the one reading of the table
        QVERIFY(test::waitUntil([&] { return answers.size() == 3; }));
        QCOMPARE(background.passCount(), 1);

        // Switching the source off answers a waiting sample with nothing, and the reading it
        // waited for is no baseline.
        busyFor(3);
        ask(WorkSource::cpu);
        ask(WorkSource::upload);
        QCOMPARE(answers.size(), 5);
        QCOMPARE(answers.at(3), WorkSample::idle());
        QVERIFY(test::waitUntil([&] { return background.passCount() == 2; }));
        test::drainPostedEvents();
        QCOMPARE(answers.size(), 5);
        busyFor(3);
        ask(WorkSource::cpu);
        QCOMPARE(answers.size(), 6); // the ticks are read afresh

        // A monitor that is gone is answered nothing.
        busyFor(3);
        ask(WorkSource::cpu);
        monitor.reset();
        QVERIFY(test::waitUntil([&] { return background.passCount() == 3; }));
        test::drainPostedEvents();
        QCOMPARE(answers.size(), 6);
    }

    void failedTickReadKeepsTheBaselines()
    {
        Machine m;
        m.addProcess(100, "/opt/render");
        m.sampleCPU();
        m.pass(3, 1);
        m.sampleCPU();
        QCOMPARE(m.processScans(), 1);

        m.sim.processorLoad.setFailure(5);
        m.run(100, 3);
        m.pass(3, 1);
        QCOMPARE(m.sampleCPU(), WorkSample::idle());
        QVERIFY(m.log.contains(QStringLiteral("host_statistics failed: 5"), LogLevel::error));
        QCOMPARE(m.processScans(), 1);

        // The ticks and per-process times of the last good reading still serve as the baseline.
        m.sim.processorLoad.setFailure(0);
        m.run(100, 3);
        m.pass(3, 1);
        QCOMPARE(pids(m.sampleCPU()), QList<qint32>{100});
    }

    void turningTheProcessorSourceOffDropsItsBaselines()
    {
        Machine m;
        m.addProcess(100, "/opt/render");
        m.sampleCPU();
        m.pass(3, 1);
        m.sampleCPU();
        QVERIFY(m.sample(WorkSource::upload).processes.isEmpty());

        const int ticksRead = m.sim.processorLoad.readCount();
        m.run(100, 3);
        m.pass(3, 1);
        // On again: the first sample only records the ticks, though the machine is busy.
        QCOMPARE(m.sampleCPU(), WorkSample::idle());
        QCOMPARE(m.sim.processorLoad.readCount(), ticksRead + 1);
        QCOMPARE(m.processScans(), 1);
    }

    void assertionHoldersAreNamed()
    {
        Machine m;
        m.sim.runningApplications.setApplications({
            {QStringLiteral("com.example.render"), QStringLiteral("Render\nStudio"), 200, ActivationPolicy::regular, false},
            {QStringLiteral("com.example.sync"), QString(), 203, ActivationPolicy::regular, false},
        });
        m.addProcess(200, "/opt/render/bin/render");
        m.addProcess(201, "/usr/libexec/powerd");
        m.sim.processes.addProcess({202, "gone", std::nullopt, std::nullopt}); // its path cannot be read
        m.addProcess(203, "/opt/sync/bin/syncd", 0); // another user's: holders count whoever owns them
        for (const qint32 pid : {200, 201, 202, 203, 4242})
            m.sim.powerAssertions.addAssertion(pid, QStringLiteral("PreventUserIdleSystemSleep"), QStringLiteral("work"));

        const WorkSample sample = m.sample(WorkSource::assertions);
        QCOMPARE(sample.processes,
            (QList<WorkingProcess>{
                {200, QStringLiteral("RenderStudio"), QStringLiteral("/opt/render/bin/render")},
                {203, QStringLiteral("syncd"), QStringLiteral("/opt/sync/bin/syncd")},
            }));
        QCOMPARE(sample.uploadBytesPerSecond, std::nullopt);
        QCOMPARE(m.sim.processorLoad.readCount(), 0);
    }

    void uploadRateOverThePhysicalLinks()
    {
        Machine m;
        auto& links = m.sim.networkInterfaces;
        for (const char* name : {"lo0", "en0", "utun0", "en1", "bridge0"})
            links.setOutputBytes(QString::fromLatin1(name), 1000);
        const auto sampleUpload = [&m] { return m.sample(WorkSource::upload).uploadBytesPerSecond; };

        // The first reading is only the baseline, and it is kept for 2.5 s.
        QCOMPARE(sampleUpload(), std::nullopt);
        m.sim.advance(1);
        QCOMPARE(sampleUpload(), std::nullopt);
        QCOMPARE(links.readCount(), 1);

        // Loopback, tunnels and bridges do not count; an interface that appears adds nothing yet.
        m.sim.advance(2);
        links.send(QStringLiteral("en0"), 30'000);
        links.send(QStringLiteral("en1"), 3'000);
        for (const char* name : {"lo0", "utun0", "bridge0"})
            links.send(QString::fromLatin1(name), 9'000'000);
        links.setOutputBytes(QStringLiteral("en2"), 4'000'000);
        QCOMPARE(sampleUpload(), 11'000.0);
        m.sim.advance(2);
        QCOMPARE(sampleUpload(), 11'000.0);
        QCOMPARE(links.readCount(), 2);

        m.sim.advance(1);
        links.send(QStringLiteral("en2"), 6'000);
        QCOMPARE(sampleUpload(), 2'000.0);

        // Off drops the baseline: on again, the first reading is a baseline once more.
        m.sim.advance(3);
        QCOMPARE(m.sample(WorkSource::assertions).uploadBytesPerSecond, std::nullopt);
        QCOMPARE(links.readCount(), 3);
        m.sim.advance(3);
        links.send(QStringLiteral("en0"), 1'000'000);
        QCOMPARE(sampleUpload(), std::nullopt);
        m.sim.advance(3);
        links.send(QStringLiteral("en0"), 3'000);
        QCOMPARE(sampleUpload(), 1'000.0);
    }

    void resetDropsEveryBaseline()
    {
        Machine m;
        m.sim.networkInterfaces.setOutputBytes(QStringLiteral("en0"), 0);
        const WorkSources both = WorkSource::cpu | WorkSource::upload;
        m.sample(both);
        m.pass(3, 1);
        m.sim.networkInterfaces.send(QStringLiteral("en0"), 3000);
        QCOMPARE(m.sample(both).uploadBytesPerSecond, 1000.0);
        QCOMPARE(m.processScans(), 1);

        m.monitor->resetBaselines();
        m.pass(1, 1);
        // Inside the 2.5 s the cache would have answered; after the reset everything is read anew.
        QCOMPARE(m.sample(both), WorkSample::idle());
        QCOMPARE(m.processScans(), 1);
        QCOMPARE(m.sim.networkInterfaces.readCount(), 3);
    }
};

QUELVAR_TEST(WorkActivityMonitorTest);
#include "WorkActivityMonitorTest.moc"
