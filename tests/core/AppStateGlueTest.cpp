/*
 * Checks how the application state object passes work, agent and monitor events on to its
 * published values and its set of activation reasons. Each test builds its own fixture, feeds
 * changes into the state object and then reads back signals, stored values and reasons. The
 * trigger tests attach real trigger objects to scripted monitors that answer at once, so results
 * can be checked without waiting. To tell a mere publication from a new decision, two tests leave
 * a display change undecided and see whether the next event picks it up.
 */
#include "core/AgentTrigger.h"
#include "core/AppState.h"
#include "core/WorkTrigger.h"
#include "monitors/WorkActivityMonitorProtocol.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// Calls back before scan() returns, so a test can check the state right after the call that caused
// the scan. The counter lets a test tell a new scan from a reused result.
class ScriptedAgentMonitor final : public AgentMonitorProtocol {
public:
    void scan(const QStringList& custom, std::function<void(QList<AgentProcess>)> found) override
    {
        Q_UNUSED(custom);
        ++scans;
        found(running);
    }
    QList<AgentProcess> running;
    int scans = 0;
};

// Hands out the same sample until a test replaces it. It keeps no earlier readings, so there is no
// baseline to reset.
class ScriptedWorkMonitor final : public WorkActivityMonitorProtocol {
public:
    void sample(WorkSources sources, std::function<void(WorkSample)> done) override
    {
        Q_UNUSED(sources);
        done(next);
    }
    void resetBaselines() override {}
    WorkSample next;
};

const AgentProcess kAgent{11, 1, QStringLiteral("Agent"), std::nullopt};
const AgentProcess kOtherAgent{12, 1, QStringLiteral("Other"), std::nullopt};
const WorkSample kRendering{{{300, QStringLiteral("render"), QStringLiteral("/opt/render")}}, std::nullopt};

// An external display that the state object has not decided on yet: it shows up in the active
// reasons only once something decides again.
void leaveADecisionPending(AppStateFixture& f)
{
    // The setting goes on before the display appears, so a decision made by this setter could not
    // yet include the display.
    f->setAutoActivateOnExternalDisplay(true);
    f.setTriggers(true, false);
}

// Only meaningful after leaveADecisionPending(): the display reason is absent until a later event
// causes a decision.
bool decidedAgain(AppStateFixture& f)
{
    return f->activeReasons().contains(ActivationReason::externalDisplay);
}

} // namespace

class AppStateGlueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addTrustedSSID()
    {
        AppStateFixture f;
        f.build();
        // An empty name is refused and must leave the list untouched.
        QVERIFY(!f->addTrustedSSID(QString()));
        QVERIFY(f->trustedNetworks().isEmpty());
        QVERIFY(f->addTrustedSSID(QStringLiteral("Home")));
        QVERIFY(!f->addTrustedSSID(QStringLiteral("Home")));
        // Names differing only in case, or in spaces, are other networks and are kept as given.
        QVERIFY(f->addTrustedSSID(QStringLiteral("home")));
        QVERIFY(f->addTrustedSSID(QStringLiteral(" Home ")));
        const QList<TrustedNetwork>& networks = f->trustedNetworks();
        QCOMPARE(networks.size(), 3);
        // Entries keep the order in which they were added, so index 2 is the last one, with its
        // spaces intact.
        QCOMPARE(networks.at(2).ssid, QStringLiteral(" Home "));
        QCOMPARE(networks.at(2).addedAt, f.sim.clock.now());
        QVERIFY(networks.at(0).id != networks.at(1).id);
        QVERIFY(f.defaults.contains(QStringLiteral("trustedNetworks")));
    }

    // Every status is published; the machine's state is decided again only when the status
    // starts or stops keeping it awake.
    void workStatusTransitions_data()
    {
        // Qt Test runs workStatusTransitions() once per row; the column names must match those
        // fetched there.
        QTest::addColumn<WorkTriggerStatus>("from");
        QTest::addColumn<WorkTriggerStatus>("to");
        QTest::addColumn<bool>("decides");
        const Date later = Date(900000000.0);
        const WorkTriggerStatus working{WorkPhase::working(), WorkSample::idle()};
        QTest::newRow("waiting to working") << WorkTriggerStatus{WorkPhase::waiting(), {}} << working << true;
        // Working and grace both keep the machine awake, so moving between them decides nothing,
        // whereas grace to off does.
        QTest::newRow("working to grace") << working << WorkTriggerStatus{WorkPhase::grace(later), {}} << false;
        // The phase stays the same and only the sample differs, which is still published.
        QTest::newRow("another working sample") << working << WorkTriggerStatus{WorkPhase::working(), kRendering} << false;
        QTest::newRow("grace to off") << WorkTriggerStatus{WorkPhase::grace(later), {}} << WorkTriggerStatus::off() << true;
        QTest::newRow("off to waiting") << WorkTriggerStatus::off() << WorkTriggerStatus{WorkPhase::waiting(), {}} << false;
    }
    void workStatusTransitions()
    {
        QFETCH(WorkTriggerStatus, from);
        QFETCH(WorkTriggerStatus, to);
        QFETCH(bool, decides);
        AppStateFixture f;
        f.build();
        // The starting status is set before the display is left pending, since a decision caused
        // by it would use up the pending change. The spy comes later still, so it counts only the
        // change to the second status.
        f.setWorkStatus(from);
        leaveADecisionPending(f);
        QSignalSpy published(&f.state(), &AppState::workStatusChanged);
        f->handleWorkStatusChanged(to);
        QCOMPARE(published.size(), 1);
        QCOMPARE(f->workStatus(), to);
        QCOMPARE(decidedAgain(f), decides);
    }

    void agentListTransitions()
    {
        AppStateFixture f;
        f.build();
        QSignalSpy published(&f.state(), &AppState::agentSessionsChanged);
        leaveADecisionPending(f);
        // Going from no agents to one decides again, which also brings in the pending display.
        f->handleAgentSessionsChanged({kAgent});
        QVERIFY(decidedAgain(f));
        QVERIFY(f->activeReasons().contains(ActivationReason::agentRunning));

        // Other agents are published, but nothing is decided: the display's removal stays pending.
        f.setTriggers(false, false);
        f->handleAgentSessionsChanged({kOtherAgent});
        QCOMPARE(f->agentSessions(), QList<AgentProcess>{kOtherAgent});
        QVERIFY(f->activeReasons().contains(ActivationReason::externalDisplay));

        // Emptying the list decides again: the agent reason goes, and so does the display reason
        // left over from before, leaving nothing active.
        f->handleAgentSessionsChanged({});
        QVERIFY(!f->isActive());
        QCOMPARE(published.size(), 3);
    }

    // The trigger is configured from the settings when attached and reports through the state
    // object; opening the menu scans once, however often it is announced.
    void agentTriggerAttachAndMenu()
    {
        AppStateFixture f;
        f.build();
        f->setAgentMenuOpen(true); // no trigger yet: nothing happens
        auto owned = std::make_unique<ScriptedAgentMonitor>();
        // The reference is taken before ownership moves into the trigger, and stays usable as long
        // as the trigger keeps the monitor.
        ScriptedAgentMonitor& monitor = *owned;
        AgentTrigger trigger(std::move(owned), f.sim.scheduler);
        monitor.running = {kAgent};
        // Both settings are made before attaching, so the checks below show that attaching hands
        // them over.
        f->setAgentTriggerEnabled(true);
        f->setCustomAgentNames({QStringLiteral("mybot")});
        f->attachAgentTrigger(trigger);
        QVERIFY(trigger.enabled());
        QCOMPARE(trigger.custom(), QStringList{QStringLiteral("mybot")});
        QCOMPARE(f->agentSessions(), QList<AgentProcess>{kAgent});
        QVERIFY(f->activeReasons().contains(ActivationReason::agentRunning));

        // Attaching has already scanned, so the menu's scans are counted from here.
        const int scans = monitor.scans;
        f->setAgentMenuOpen(true);
        f->setAgentMenuOpen(true);
        QCOMPARE(monitor.scans, scans + 1);
        QVERIFY(trigger.menuOpen());
        f->setAgentMenuOpen(false);
        QVERIFY(!trigger.menuOpen());
        QCOMPARE(monitor.scans, scans + 1);

        // Disabled, opening the menu only records it.
        f->setAgentTriggerEnabled(false);
        // Counted again after disabling, so only a scan caused by opening the menu could change
        // it.
        const int disabledScans = monitor.scans;
        f->setAgentMenuOpen(true);
        QVERIFY(trigger.menuOpen());
        QCOMPARE(monitor.scans, disabledScans);
    }

    void workTriggerAttach()
    {
        AppStateFixture f;
        f.build();
        auto monitor = std::make_shared<ScriptedWorkMonitor>();
        // The sample must be in place before attaching, because the status is checked straight
        // afterwards with no time advanced.
        monitor->next = kRendering;
        WorkTrigger trigger(monitor, f.sim.clock, f.sim.scheduler);
        f->setWorkTriggerEnabled(true);
        f->attachWorkTrigger(trigger);
        QVERIFY(trigger.sources() != WorkSources());
        // The test sets no grace period itself, so 300.0 is the value in force by default.
        QCOMPARE(trigger.grace(), 5 * 60.0);
        QCOMPARE(f->workStatus().phase, WorkPhase::working());
        QVERIFY(f->activeReasons().contains(ActivationReason::working));
    }

    // The display, mirroring and process monitors' readings are decided on at once; the running
    // applications only count up.
    void monitorReadingsDecide()
    {
        AppStateFixture f;
        f.build();
        f->setAutoActivateOnMirroring(true);
        f->setProcessTriggerEnabled(true);
        f->setIsMirroring(true);
        // Comparing the whole set also proves that the enabled process setting adds no reason
        // while its trigger is inactive.
        QCOMPARE(f->activeReasons(), QSet<ActivationReason>{ActivationReason::mirroring});
        f->setIsMirroring(false);
        QVERIFY(!f->isActive());

        QSignalSpy processSpy(&f.state(), &AppState::isProcessTriggerActiveChanged);
        f->setIsProcessTriggerActive(true);
        QCOMPARE(processSpy.size(), 1);
        QCOMPARE(f->activeReasons(), QSet<ActivationReason>{ActivationReason::processRunning});

        f->setAutoActivateOnExternalDisplay(true);
        f->setHasExternalDisplay(true);
        QVERIFY(f->activeReasons().contains(ActivationReason::externalDisplay));

        QSignalSpy revisionSpy(&f.state(), &AppState::runningAppsRevisionChanged);
        f->bumpRunningAppsRevision();
        f->bumpRunningAppsRevision();
        // Two bumps give 2, so the count starts at zero, and each bump sends its own signal.
        QCOMPARE(f->runningAppsRevision(), 2);
        QCOMPARE(revisionSpy.size(), 2);
    }
};

// The class declares Q_OBJECT in a source file, so its generated moc code is included below, after
// the full definition it needs.
QUELVAR_TEST(AppStateGlueTest);
#include "AppStateGlueTest.moc"
