#include "SleepRig.h"
#include "platform/BoundedProcess.h"
#include "services/EmergencySleepService.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

// The sleep paths with the real sleep service over the simulated machine, on the program's own
// background queues: the sends leave the main thread and their answers and last-moment questions
// come back to it.
class AppStateSleepThreadsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The service's unattended sender asks whether the sleep is still wanted from its own queue;
    // the question is answered on the main thread while the sender waits.
    void sessionEndSleepIsConfirmedOnTheMainThread()
    {
        SleepRig rig(false);
        EmergencySleepService service(rig.f.sim.platform());
        useBackgroundQueues(rig, service);
        LogCapture log;
        rig.f->sleepAfterSessionEndWithLidClosed(true, rig.now());
        QVERIFY(waitUntil([&] { return !rig.power().sleepSendInFlight; }));
        QCOMPARE(rig.f.sim.systemSleep.sleepRequests(), 1);
        QCOMPARE(log.startingWith(QStringLiteral("Auto-sleep (session-end re-check): sleep=true")).size(), 2);
        QCOMPARE(rig.power().lastActionAt, std::optional(rig.now()));
        QVERIFY(waitUntil([&] { return !service.isSleepRequestInFlight(); }));
    }

    // Run as root, a root sleep command that fails falls back to the sleep request, once.
    void sleepNowAsRootFallsBackToTheRequestOnce()
    {
        SleepRig rig(false);
        rig.f.sim.identity.setUserId(0);
        rig.f.sim.boundedProcess.setResult(QStringLiteral("/usr/bin/systemctl"), {QStringLiteral("suspend")},
                                           BoundedProcess::Result{1, {}});
        EmergencySleepService service(rig.f.sim.platform());
        useBackgroundQueues(rig, service);
        rig.f.startManualSession(Duration::indefinite());
        rig.f->sleepNow(rig.now());
        QVERIFY(waitUntil([&] { return !rig.power().sleepClickInFlight && !rig.power().sleepSendInFlight; }));
        QCOMPARE(rig.f.sim.boundedProcess.calls().size(), 1);
        QCOMPARE(rig.f.sim.systemSleep.sleepRequests(), 1);
        QCOMPARE(rig.power().lastActionAt, std::optional(rig.now()));
        QVERIFY(!rig.f->hasUserControlledSession());
    }

private:
    static void useBackgroundQueues(SleepRig& rig, EmergencySleepService& service)
    {
        rig.power().work = EmergencyWorkRunner::emergency();
        rig.power().interactiveSleepWork = EmergencyWorkRunner::interactiveSleep();
        rig.f->attachEmergencyPower(rig.monitor, service, rig.terminator);
    }
};

QUELVAR_TEST(AppStateSleepThreadsTest);
#include "AppStateSleepThreadsTest.moc"
