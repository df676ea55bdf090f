/*
 * Drives the work trigger on simulated time, with a fake monitor in place of real sampling.
 * Configuring sources makes the trigger take a sample, turn it into a phase, publish a changed
 * status and arm one timer for the next poll; advancing the simulation fires that timer. The tests
 * set the monitor's next answer first, then configure or advance, and compare phases, poll times
 * and the delay to the next poll. The fake answers before its call returns, so results can be read
 * straight away.
 */
#include "core/WorkTrigger.h"
#include "platform/sim/SimPlatform.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <cmath>
#include <memory>

using namespace quelvar;

Q_DECLARE_METATYPE(quelvar::WorkSample)

namespace QTest {
// Lets a failed QCOMPARE print the phase. QTest releases the text with delete[], so it must be a
// qstrdup() copy and not a pointer into the temporary byte array.
template <>
char* toString(const WorkPhase& phase)
{
    return qstrdup(phase.description().toUtf8().constData());
}
} // namespace QTest

namespace {

const WorkSample kIdle = WorkSample::idle();
// One working process and no upload rate.
const WorkSample kRendering{{{300, QStringLiteral("render"), QStringLiteral("/opt/render")}}, std::nullopt};

// A sampler that answers with whatever the test sets and notes when it was asked.
class FakeWorkMonitor final : public WorkActivityMonitorProtocol {
public:
    // Keeps only a pointer, so the clock must outlive the monitor.
    explicit FakeWorkMonitor(const Clock& clock)
        : m_clock(&clock)
    {
    }

    void sample(WorkSources sources, std::function<void(WorkSample)> done) override
    {
        sampledAt.append(m_clock->now());
        sampledSources.append(sources);
        // Answers synchronously, which is why a test can check the status right after configure()
        // or advance().
        done(next);
    }
    void resetBaselines() override { ++resets; }

    // Stays in force until replaced, so each later poll gets the same answer.
    WorkSample next;
    QList<Date> sampledAt;
    QList<WorkSources> sampledSources;
    int resets = 0;

private:
    const Clock* m_clock;
};

// The member order matters: sim comes first because the later initialisers use its clock and
// scheduler, and it is destroyed after the trigger that refers to them.
struct Fixture {
    SimPlatform sim;
    const Date start = sim.clock.now();
    std::shared_ptr<FakeWorkMonitor> monitor = std::make_shared<FakeWorkMonitor>(sim.clock);
    WorkTrigger trigger{monitor, sim.clock, sim.scheduler};
    QList<WorkTriggerStatus> published;

    Fixture()
    {
        // The callback holds this, so a Fixture must not be copied or moved once built. It is set
        // before any configure(), so the first status is recorded too.
        trigger.setOnChange([this](const WorkTriggerStatus& status) { published.append(status); });
    }

    QList<WorkPhase> phases() const
    {
        QList<WorkPhase> result;
        for (const WorkTriggerStatus& status : published)
            result.append(status.phase);
        return result;
    }
    // Seconds from the start of each sample.
    QList<double> pollTimes() const
    {
        QList<double> result;
        for (const Date& date : monitor->sampledAt)
            result.append(date - start);
        return result;
    }
    // -1 stands for no timer pending, the same marker pollDelay_data() uses.
    double nextPollIn() const { return sim.scheduler.nextDueIn().value_or(-1); }
};

} // namespace

class WorkTriggerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pollDelay_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("graceLeft");
        QTest::addColumn<double>("closed"); // -1: no timer
        QTest::addColumn<double>("open");

        const int grace = int(WorkPhase::Kind::grace);
        QTest::newRow("off") << int(WorkPhase::Kind::off) << 0.0 << -1.0 << -1.0;
        QTest::newRow("waiting") << int(WorkPhase::Kind::waiting) << 0.0 << 10.0 << 3.0;
        QTest::newRow("working") << int(WorkPhase::Kind::working) << 0.0 << 30.0 << 3.0;
        QTest::newRow("grace, 100 s left") << grace << 100.0 << 10.0 << 3.0;
        // The end of the grace comes before the usual interval, so the poll is set for that
        // moment, with the menu open or closed.
        QTest::newRow("grace, 2 s left") << grace << 2.0 << 2.0 << 2.0;
        // The delay never falls below 1 second, so a grace about to end, or already over, cannot
        // cause a burst of polls.
        QTest::newRow("grace, 0.2 s left") << grace << 0.2 << 1.0 << 1.0;
        QTest::newRow("grace, already over") << grace << -5.0 << 1.0 << 1.0;
    }

    void pollDelay()
    {
        QFETCH(int, kind);
        QFETCH(double, graceLeft);
        QFETCH(double, closed);
        QFETCH(double, open);

        const Date now(1000.0);
        // A grace phase carries its end date, so the phase is rebuilt here from the plain numbers
        // in the row.
        WorkPhase phase = WorkPhase::off();
        switch (WorkPhase::Kind(kind)) {
        case WorkPhase::Kind::grace: phase = WorkPhase::grace(now + graceLeft); break;
        case WorkPhase::Kind::off: break;
        case WorkPhase::Kind::waiting: phase = WorkPhase::waiting(); break;
        case WorkPhase::Kind::working: phase = WorkPhase::working(); break;
        }
        QCOMPARE(WorkTrigger::pollDelay(phase, false, now).value_or(-1), closed);
        QCOMPARE(WorkTrigger::pollDelay(phase, true, now).value_or(-1), open);
    }

    void uploadThreshold_data()
    {
        QTest::addColumn<WorkSample>("sample");
        QTest::addColumn<bool>("working");

        // The limit is inclusive: 64 * 1024 = 65536 bytes per second already counts as work.
        QTest::newRow("64 KiB/s") << WorkSample{{}, 65536.0} << true;
        QTest::newRow("just under 64 KiB/s") << WorkSample{{}, 65535.9} << false;
        QTest::newRow("no rate yet") << WorkSample{{}, std::nullopt} << false;
        // Either sign of work is enough; the slow upload does not cancel the process.
        QTest::newRow("a working process, slow upload") << WorkSample{kRendering.processes, 10.0} << true;
    }

    void uploadThreshold()
    {
        QFETCH(WorkSample, sample);
        QFETCH(bool, working);

        Fixture f;
        f.monitor->next = sample;
        // configure() polls at once, so no time has to pass before the status is checked.
        f.trigger.configure(WorkSource::upload | WorkSource::assertions, 0);
        QCOMPARE(f.trigger.status(), (WorkTriggerStatus{working ? WorkPhase::working() : WorkPhase::waiting(), sample}));
    }

    void graceTimeline()
    {
        Fixture f;
        f.monitor->next = kRendering;
        f.trigger.configure(WorkSource::cpu, 45);
        QCOMPARE(f.monitor->sampledSources, QList<WorkSources>{WorkSource::cpu});
        QCOMPARE(f.nextPollIn(), 30.0);

        // The work stops: grace until 45 s after it was last seen, waking at its end.
        f.monitor->next = kIdle;
        f.sim.advance(30);
        // The grace counts from the last sample that showed work, at 0 s, and not from the poll at
        // 30 s that found it gone.
        QCOMPARE(f.trigger.status(), (WorkTriggerStatus{WorkPhase::grace(f.start + 45), kIdle}));
        // 15 s of grace are left, so the usual 10 s interval applies. At 40 s only 5 s remain, and
        // the next poll is set for the end itself.
        QCOMPARE(f.nextPollIn(), 10.0);
        f.sim.advance(10);
        QCOMPARE(f.nextPollIn(), 5.0);
        f.sim.advance(5);
        QCOMPARE(f.trigger.status().phase, WorkPhase::waiting());
        QCOMPARE(f.pollTimes(), (QList<double>{0, 30, 40, 45}));
        // The poll inside the grace changed nothing, so nothing was published for it.
        QCOMPARE(f.phases(), (QList<WorkPhase>{WorkPhase::working(), WorkPhase::grace(f.start + 45), WorkPhase::waiting()}));

        // The last work is forgotten: a longer grace now does not bring the grace back.
        f.trigger.configure(WorkSource::cpu, 600);
        QCOMPARE(f.trigger.status().phase, WorkPhase::waiting());
        QCOMPARE(f.nextPollIn(), 10.0);
    }

    void changingTheGraceMovesItsEnd()
    {
        Fixture f;
        f.monitor->next = kRendering;
        f.trigger.configure(WorkSource::cpu, 100);
        f.monitor->next = kIdle;
        f.sim.advance(30);
        QCOMPARE(f.trigger.status().phase, WorkPhase::grace(f.start + 100));
        f.sim.advance(5);
        f.trigger.configure(WorkSource::cpu, 200);
        // The end is recomputed from the work seen at 0 s, giving 200 and not 35 + 200 = 235.
        QCOMPARE(f.trigger.status().phase, WorkPhase::grace(f.start + 200));
    }

    void noGraceGoesStraightToWaiting_data()
    {
        QTest::addColumn<double>("grace");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -30.0;
        // Comparisons with NaN are false, so a plain check for a negative grace would let it
        // through.
        QTest::newRow("not a number") << std::nan("");
    }

    void noGraceGoesStraightToWaiting()
    {
        QFETCH(double, grace);
        Fixture f;
        f.monitor->next = kRendering;
        f.trigger.configure(WorkSource::cpu, grace);
        // Negative and NaN values are stored as 0, not just treated as 0 later.
        QCOMPARE(f.trigger.grace(), 0.0);
        f.monitor->next = kIdle;
        f.sim.advance(30);
        QCOMPARE(f.phases(), (QList<WorkPhase>{WorkPhase::working(), WorkPhase::waiting()}));
    }

    void turningEverySourceOffStopsAtOnce()
    {
        Fixture f;
        // Without sources a poll does nothing.
        f.trigger.poll();
        QCOMPARE(f.monitor->sampledAt.size(), 0);

        f.monitor->next = kRendering;
        f.trigger.configure(WorkSource::cpu | WorkSource::upload, 300);
        QCOMPARE(f.trigger.status().phase, WorkPhase::working());

        f.trigger.configure({}, 300);
        QCOMPARE(f.published.last(), WorkTriggerStatus::off());
        // Only the change to no sources has reset the baselines; turning sources on did not.
        QCOMPARE(f.monitor->resets, 1);
        // The timer is gone as well, so the 600 s that follow add no sample.
        QCOMPARE(f.sim.scheduler.pendingCount(), 0);
        f.sim.advance(600);
        QCOMPARE(f.monitor->sampledAt.size(), 1);

        // On again: polls at once, and the work seen before is forgotten.
        f.monitor->next = kIdle;
        f.trigger.configure(WorkSource::assertions, 300);
        QCOMPARE(f.pollTimes(), (QList<double>{0, 600}));
        QCOMPARE(f.trigger.status().phase, WorkPhase::waiting());
    }

    void openMenuPollsOftener()
    {
        Fixture f;
        f.trigger.configure(WorkSource::assertions, 0);
        QCOMPARE(f.nextPollIn(), 10.0);

        f.sim.advance(4);
        f.trigger.setMenuOpen(true);
        QVERIFY(f.trigger.menuOpen());
        // Opening the menu polls at 4 s without waiting for the timer due at 10 s.
        QCOMPARE(f.pollTimes(), (QList<double>{0, 4}));
        QCOMPARE(f.nextPollIn(), 3.0);
        f.trigger.setMenuOpen(true);
        // Setting the same state again neither polls nor counts as a new opening.
        QCOMPARE(f.monitor->sampledAt.size(), 2);

        f.sim.advance(6);
        QCOMPARE(f.pollTimes(), (QList<double>{0, 4, 7, 10}));
        // Closing re-arms at the longer interval without polling.
        f.trigger.setMenuOpen(false);
        QCOMPARE(f.monitor->sampledAt.size(), 4);
        // The 10 s run from the moment of closing, so the next poll falls at 20 s.
        QCOMPARE(f.nextPollIn(), 10.0);
        // One pending timer shows that re-arming replaced the 3 s timer instead of adding to it.
        QCOMPARE(f.sim.scheduler.pendingCount(), 1);
    }

    void publishesOnlyChanges()
    {
        Fixture f;
        // 100 bytes per second is far below the limit, so the phase stays waiting and only the
        // sample can differ.
        f.monitor->next = WorkSample{{}, 100.0};
        f.trigger.configure(WorkSource::upload, 0);
        f.sim.advance(10);
        QCOMPARE(f.published.size(), 1);
        // Same phase, new rate: published.
        f.monitor->next = WorkSample{{}, 200.0};
        f.sim.advance(10);
        QCOMPARE(f.published.size(), 2);
        QCOMPARE(f.published.last(), (WorkTriggerStatus{WorkPhase::waiting(), WorkSample{{}, 200.0}}));
    }

    void destroyingTheTriggerCancelsItsTimer()
    {
        SimPlatform sim;
        // The test keeps its own reference, so the sample count can still be read after the
        // trigger is gone.
        auto monitor = std::make_shared<FakeWorkMonitor>(sim.clock);
        {
            // The inner scope ends the trigger while the simulation lives on, which a Fixture
            // could not do.
            WorkTrigger trigger(monitor, sim.clock, sim.scheduler);
            trigger.configure(WorkSource::cpu, 60);
            QCOMPARE(sim.scheduler.pendingCount(), 1);
        }
        QCOMPARE(sim.scheduler.pendingCount(), 0);
        // Long enough for the cancelled timer to have fired; the single sample is the one
        // configure() took.
        sim.advance(60);
        QCOMPARE(monitor->sampledAt.size(), 1);
    }
};

QUELVAR_TEST(WorkTriggerTest);
#include "WorkTriggerTest.moc"
