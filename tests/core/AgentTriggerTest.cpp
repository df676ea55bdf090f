/*
 * Checks when an AgentTrigger scans for agents and when it publishes what it found. A scripted
 * monitor answers each scan on the spot, and a wrapper around the virtual scheduler notes the
 * tolerance of one-shot timers. Advancing the simulated time fires the timers, so the tests can
 * read scan counts, pending timers and published lists without waiting. The Fixture ties these
 * together and appends every list its callback receives to published.
 */
#include "core/AgentTrigger.h"
#include "platform/sim/SimPlatform.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <memory>

using namespace quelvar;

namespace {

// Answers scans with a list the test sets, and counts them.
class ScriptedAgentMonitor final : public AgentMonitorProtocol {
public:
    // Calls back before it returns, so a scan is complete as soon as it was asked for. A change to
    // running shows from the next scan on.
    void scan(const QStringList& custom, std::function<void(QList<AgentProcess>)> found) override
    {
        scans.append(custom);
        found(running);
    }

    QList<AgentProcess> running;
    QList<QStringList> scans; // the custom names of each scan
};

// Passes timers on to the virtual scheduler, noting the tolerance each one asked for.
class TolerancesNoted final : public Scheduler {
public:
    explicit TolerancesNoted(Scheduler& inner)
        : m_inner(inner)
    {
    }
    TimerId scheduleOnce(double afterSeconds, std::function<void()> action, double tolerance) override
    {
        // Just one-shot timers are noted; repeating and dated ones pass straight through. The
        // trigger arms a new one-shot timer per scan, so the list grows with each.
        tolerances.append(tolerance);
        return m_inner.scheduleOnce(afterSeconds, std::move(action), tolerance);
    }
    TimerId scheduleRepeating(double intervalSeconds, std::function<void()> action, double tolerance) override
    {
        return m_inner.scheduleRepeating(intervalSeconds, std::move(action), tolerance);
    }
    TimerId scheduleAt(Date date, std::function<void()> action, double tolerance) override
    {
        return m_inner.scheduleAt(date, std::move(action), tolerance);
    }
    void cancel(TimerId id) override { m_inner.cancel(id); }
    bool isScheduled(TimerId id) const override { return m_inner.isScheduled(id); }

    QList<double> tolerances;

private:
    Scheduler& m_inner;
};

const AgentProcess kClaude{11, 1, QStringLiteral("Claude Code"), QStringLiteral("api")};
const AgentProcess kCodex{12, 1, QStringLiteral("Codex"), std::nullopt};

// The trigger is declared after both schedulers, so it is destroyed before them and can still
// cancel its timer.
struct Fixture {
    SimPlatform sim;
    TolerancesNoted scheduler{sim.scheduler};
    // The trigger takes ownership on the next line. This pointer is for looking in from the test,
    // and it dangles once the trigger is reset, as does scanCount.
    ScriptedAgentMonitor* monitor = new ScriptedAgentMonitor;
    std::unique_ptr<AgentTrigger> trigger = std::make_unique<AgentTrigger>(std::unique_ptr<AgentMonitorProtocol>(monitor), scheduler);
    QList<QList<AgentProcess>> published;

    Fixture()
    {
        monitor->running = {kClaude};
        trigger->setOnChange([this](const QList<AgentProcess>& list) { published.append(list); });
    }

    qsizetype scanCount() const { return monitor->scans.size(); }
    std::optional<double> nextScanIn() const { return sim.scheduler.nextDueIn(); }
};

} // namespace

class AgentTriggerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void switchingOnScansAtOnceAndEveryTenSeconds()
    {
        Fixture f;
        const QStringList custom{QStringLiteral("helper")};
        f.trigger->configure(true, custom);
        QCOMPARE(f.monitor->scans, QList<QStringList>{custom});
        QCOMPARE(f.published, QList<QList<AgentProcess>>{{kClaude}});
        QCOMPARE(f.trigger->sessions(), QList<AgentProcess>{kClaude});
        QCOMPARE(f.nextScanIn(), 10.0);
        // The tolerance is a fifth of the interval, here 10 * 0.2 = 2 seconds.
        QCOMPARE(f.scheduler.tolerances, QList<double>{2.0});

        // An unchanged list is not published again; one timer at a time, re-armed by each scan.
        f.sim.advance(10.0);
        QCOMPARE(f.scanCount(), 2);
        QCOMPARE(f.published.size(), 1);
        QCOMPARE(f.sim.scheduler.pendingCount(), 1);
        QCOMPARE(f.nextScanIn(), 10.0);

        f.monitor->running = {kClaude, kCodex};
        f.sim.advance(10.0);
        QCOMPARE(f.published.last(), (QList<AgentProcess>{kClaude, kCodex}));

        // New custom names take effect in a scan at once.
        const QStringList more{QStringLiteral("helper"), QStringLiteral("other")};
        f.trigger->configure(true, more);
        QCOMPARE(f.monitor->scans.last(), more);
        // The scan for the new names replaced the waiting timer instead of adding a second one.
        QCOMPARE(f.sim.scheduler.pendingCount(), 1);
    }

    void switchingOffWithdrawsOnceAndStopsScanning()
    {
        Fixture f;
        f.trigger->configure(true, {});
        f.trigger->configure(false, {});
        // Switching off publishes an empty list, which is how the owner learns that the sessions
        // are gone.
        QCOMPARE(f.published, (QList<QList<AgentProcess>>{{kClaude}, {}}));
        QCOMPARE(f.sim.scheduler.pendingCount(), 0);

        f.trigger->configure(false, {});
        // While scanning is off the menu's state is remembered but starts nothing. The 60 seconds
        // that follow would hold six scans at the long interval.
        f.trigger->setMenuOpen(true);
        f.sim.advance(60.0);
        QCOMPARE(f.published.size(), 2);
        QCOMPARE(f.scanCount(), 1);
        QVERIFY(f.trigger->menuOpen());
        f.trigger->setMenuOpen(false);
        QCOMPARE(f.sim.scheduler.pendingCount(), 0);
        QCOMPARE(f.scanCount(), 1);
    }

    void openMenuScansAtOnceAndEveryThreeSeconds()
    {
        Fixture f;
        f.trigger->configure(true, {});
        // Four seconds into the ten-second interval, 6 would be left. Opening the menu scans now
        // and arms 3 seconds from here instead.
        f.sim.advance(4.0);
        f.trigger->setMenuOpen(true);
        QCOMPARE(f.scanCount(), 2);
        QCOMPARE(f.nextScanIn(), 3.0);
        QCOMPARE(f.scheduler.tolerances.last(), 3.0 * 0.2);
        f.trigger->setMenuOpen(true); // unchanged: nothing
        QCOMPARE(f.scanCount(), 2);
        f.sim.advance(3.0);
        QCOMPARE(f.scanCount(), 3);
        QCOMPARE(f.nextScanIn(), 3.0);

        // Closing scans nothing and goes back to the long interval.
        f.trigger->setMenuOpen(false);
        QCOMPARE(f.scanCount(), 3);
        QCOMPARE(f.nextScanIn(), 10.0);
        QCOMPARE(f.sim.scheduler.pendingCount(), 1);
    }

    void releasedTriggerLeavesNoTimer()
    {
        Fixture f;
        f.trigger->configure(true, {});
        // The timer armed by the scan must go with the trigger, or it would fire for an object
        // that no longer exists.
        f.trigger.reset();
        QCOMPARE(f.sim.scheduler.pendingCount(), 0);
    }

    void ownerMayPublishAgainFromTheCallback()
    {
        Fixture f;
        // Calls back into the trigger while it is still publishing. The check for an empty list
        // ends the recursion: the first call gets Claude and updates to nothing, the nested call
        // gets the empty list and stops.
        f.trigger->setOnChange([&](const QList<AgentProcess>& list) {
            f.published.append(list);
            if (!list.isEmpty())
                f.trigger->update({});
        });
        f.trigger->configure(true, {});
        QCOMPARE(f.published, (QList<QList<AgentProcess>>{{kClaude}, {}}));
        // The nested update has to win. If the outer one stored its list after the callback,
        // Claude would be back here.
        QCOMPARE(f.trigger->sessions(), QList<AgentProcess>());
    }
};

QUELVAR_TEST(AgentTriggerTest);
#include "AgentTriggerTest.moc"
