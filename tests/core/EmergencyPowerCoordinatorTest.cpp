/*
 * Checks how EmergencyPowerCoordinator ties the machine's wake to the state object and, through
 * it, to the controller. attach() hands the services to the host and keeps one wake registration
 * for as long as the coordinator lives. A wake reaches the host with the time of the suspending
 * clock; the controller then stops a sounding alarm and restarts the cooldowns that are set.
 */
#include "FakeEscalationHost.h"

#include "core/EmergencyPowerCoordinator.h"
#include "platform/sim/SimPlatform.h"
#include "services/EmergencySleepService.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <memory>

using namespace quelvar;
using test::FakeEscalationHost;

namespace {

// The simulated machine, a controller and a state object that hands the wake to it, as the
// program wires them.
struct Wiring {
    test::LogCapture log;
    SimPlatform sim;
    FakeEscalationHost::Audio audio;
    EmergencyPowerController controller{audio, sim.scheduler};
    // Held by pointer so that a test can destroy the state object while the coordinator stays
    // registered.
    std::unique_ptr<FakeEscalationHost> host = std::make_unique<FakeEscalationHost>(controller, sim.clock);
    // Declared last and so destroyed first, which ends the wake registration while the simulated
    // machine still exists.
    EmergencyPowerCoordinator coordinator{sim.platform()};

    void attach() { coordinator.attach(*host, host->monitor, &host->sleepService, host->terminator); }
};

const QString kWokeLine = QStringLiteral("Woke — emergency cooldowns restarted from now");

} // namespace

class EmergencyPowerCoordinatorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void attachingAgainKeepsOneWakeRegistration()
    {
        Wiring w;
        w.attach();
        w.attach();
        // The second call attaches the host again but adds no observer; with two, one wake would
        // be reported twice.
        QCOMPARE(w.sim.systemSleep.wakeObserverCount(), 1);
        QCOMPARE(w.host->attachments, 2);
        QCOMPARE(w.controller.host(), w.host.get());
        QCOMPARE(w.host->emergencySleep(), &w.host->sleepService);

        // The machine slept for an hour; the wake is dated by the clock that stood still meanwhile.
        w.sim.clock.sleep(3600);
        w.sim.systemSleep.simulateWake();
        QCOMPARE(w.host->wakes, QList<SuspendingInstant>{w.sim.clock.suspendingNow()});
    }

    void withoutASleepServiceItMakesItsOwn()
    {
        Wiring w;
        w.coordinator.attach(*w.host, w.host->monitor, nullptr, w.host->terminator);
        // The cast succeeds only for the real service, which shows that the coordinator filled in
        // for the null pointer.
        QVERIFY(dynamic_cast<EmergencySleepService*>(w.host->emergencySleep()));
    }

    void aWakeStopsTheAlarmAndRestartsOnlyTheCooldownsThatRun()
    {
        Wiring w;
        w.attach();
        // Set by hand, since no escalation has run. With no cooldown set, this wake stops the
        // alarm but must not log a restart.
        w.controller.isAlarmActive = true;
        w.sim.systemSleep.simulateWake();
        QVERIFY(!w.controller.isAlarmActive);
        QCOMPARE(w.audio.stops, 1);
        QVERIFY(w.log.contains(QStringLiteral("Emergency alarm OFF — the machine woke up"), LogLevel::info));
        QVERIFY(!w.log.contains(kWokeLine));
        QCOMPARE(w.controller.lastActionAt, std::nullopt);
        QCOMPARE(w.controller.lastTerminateAt, std::nullopt);

        const SuspendingInstant sent = w.sim.clock.suspendingNow();
        w.controller.lastActionAt = sent;
        w.sim.advance(30);
        w.sim.systemSleep.simulateWake();
        // The cooldown began at sent and the wake comes 30 s later, so it now counts from sent
        // plus 30.
        QCOMPARE(w.controller.lastActionAt, sent.advanced(30));
        QCOMPARE(w.controller.lastTerminateAt, std::nullopt);
        QVERIFY(w.log.contains(kWokeLine, LogLevel::info));
        // No alarm was sounding the second time: nothing to stop.
        QCOMPARE(w.audio.stops, 1);
    }

    void aWakeAfterTheStateIsGoneDoesNothing()
    {
        Wiring w;
        w.attach();
        w.controller.lastActionAt = w.sim.clock.suspendingNow();
        w.host.reset();
        w.sim.advance(30);
        w.sim.systemSleep.simulateWake();
        // The clock now stands 30 s after the moment that was set, so taking 30 off shows that
        // lastActionAt did not move.
        QCOMPARE(w.controller.lastActionAt, w.sim.clock.suspendingNow().advanced(-30));
        QVERIFY(!w.log.contains(kWokeLine));
    }

    void releasingTheCoordinatorEndsItsRegistration()
    {
        SimPlatform sim;
        FakeEscalationHost::Audio audio;
        EmergencyPowerController controller{audio, sim.scheduler};
        FakeEscalationHost host{controller, sim.clock};
        {
            // The inner block ends the coordinator's life before the host's, so the wake after it
            // would still find a host if the registration had stayed.
            EmergencyPowerCoordinator coordinator{sim.platform()};
            coordinator.attach(host, host.monitor, &host.sleepService, host.terminator);
            QCOMPARE(sim.systemSleep.wakeObserverCount(), 1);
        }
        QCOMPARE(sim.systemSleep.wakeObserverCount(), 0);
        sim.systemSleep.simulateWake();
        QVERIFY(host.wakes.isEmpty());
    }
};

QUELVAR_TEST(EmergencyPowerCoordinatorTest);
#include "EmergencyPowerCoordinatorTest.moc"
