#include "foundation/LocalizedText.h"
#include "foundation/UserDefaults.h"
#include "platform/sim/SimPlatform.h"
#include "services/DavivUzadaduService.h"
#include "services/LowPowerModeController.h"
#include "services/NotificationService.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <memory>

using namespace quelvar;

namespace {

const QString category = QStringLiteral("LowPowerMode");
using Call = SimPowerManagerSwitches::Call;
using Run = PowerManagerSwitches::Run;
const Call on{QStringLiteral("-b"), QStringLiteral("lowpowermode"), true};
const Call off{QStringLiteral("-b"), QStringLiteral("lowpowermode"), false};

struct Watchdog final : DisableSleepWatchdogProtocol {
    bool arm() override { return true; }
    void disarm() override {}
};

// The simulated machine with the privileged service (installed unless a test refuses the probe
// first), notifications allowed, and the controller; `start()` builds them.
struct Fixture {
    SimPlatform sim;
    UserDefaults defaults;
    Watchdog watchdog;
    std::unique_ptr<DavivUzadaduService> davivUzadadu;
    std::unique_ptr<NotificationService> notifications;
    std::unique_ptr<LowPowerModeController> controller;

    LowPowerModeController& start()
    {
        davivUzadadu = std::make_unique<DavivUzadaduService>(sim.platform(), defaults, watchdog);
        notifications = std::make_unique<NotificationService>(sim.platform());
        notifications->setup();
        test::drainPostedEvents();
        controller = std::make_unique<LowPowerModeController>(sim.platform(), *davivUzadadu, notifications.get());
        return *controller;
    }
    QList<Call> lowPowerCalls() const
    {
        QList<Call> calls;
        for (const auto& call : sim.powerSwitches.calls()) {
            if (call.key == on.key)
                calls.append(call);
        }
        return calls;
    }
};

} // namespace

class LowPowerModeControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Localization::setPseudoLocalization(false); }

    void closedOffATrustedNetworkOrWithoutTheSettingOnlyLogs_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("autoEnable");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("untrusted") << false << true << QStringLiteral("LPM lid-close: skip (trusted=false autoEnable=true)");
        QTest::newRow("setting off") << true << false << QStringLiteral("LPM lid-close: skip (trusted=true autoEnable=false)");
    }
    void closedOffATrustedNetworkOrWithoutTheSettingOnlyLogs()
    {
        QFETCH(bool, trusted);
        QFETCH(bool, autoEnable);
        QFETCH(QString, logLine);
        Fixture f;
        auto& controller = f.start();
        test::LogCapture log;
        controller.handleLidClosed(trusted, autoEnable);
        QCOMPARE(log.texts(category), QStringList{logLine});
        QVERIFY(f.lowPowerCalls().isEmpty());
        QVERIFY(f.sim.notifications.requests().isEmpty());
    }

    void aModeTheUserSwitchedOnIsLeftAlone()
    {
        Fixture f;
        auto& controller = f.start();
        f.sim.powerSwitches.setLowPowerModeEnabled(true);
        test::LogCapture log;
        controller.handleLidClosed(true, true);
        controller.handleLidOpened();
        controller.restoreOnTerminate();
        QCOMPARE(log.texts(category), (QStringList{QStringLiteral("LPM lid-close: skip (already on, not ours)"),
                                                   QStringLiteral("LPM lid-open: nothing to restore (we didn't enable it)")}));
        QVERIFY(f.lowPowerCalls().isEmpty());
        QVERIFY(f.sim.powerSwitches.isLowPowerModeEnabled());
    }

    void switchesOnAtLidCloseAndBackAtLidOpenOrQuit()
    {
        Fixture f;
        auto& controller = f.start();
        test::LogCapture log;
        controller.handleLidClosed(true, true);
        QVERIFY(controller.enabledByUs());
        QVERIFY(f.sim.powerSwitches.isLowPowerModeEnabled());
        controller.handleLidOpened();
        QVERIFY(!controller.enabledByUs());
        QVERIFY(!f.sim.powerSwitches.isLowPowerModeEnabled());
        QCOMPARE(log.texts(category), (QStringList{QStringLiteral("LPM lid-close: ENABLED via DavivUzadadu"),
                                                   QStringLiteral("LPM lid-open: RESTORED via DavivUzadadu")}));

        controller.handleLidClosed(true, true);
        controller.restoreOnTerminate();
        controller.restoreOnTerminate();
        QVERIFY(!controller.enabledByUs());
        QCOMPARE(f.lowPowerCalls(), (QList<Call>{on, off, on, off}));
    }

    // The lid-open line says what became of the mode: back off, or left as someone else put it.
    void theLidOpenSaysWhatHappened_data()
    {
        QTest::addColumn<bool>("offMeanwhile");
        QTest::addColumn<bool>("onAfterRelease"); // someone else holds it on as well
        QTest::addColumn<QString>("logLine");
        QTest::newRow("restored") << false << false << QStringLiteral("LPM lid-open: RESTORED via DavivUzadadu");
        QTest::newRow("switched off meanwhile") << true << false
                                                << QStringLiteral("LPM lid-open: left alone (switched off by someone else meanwhile)");
        QTest::newRow("someone else's too") << false << true << QStringLiteral("LPM lid-open: left on (switched on by someone else too)");
    }
    void theLidOpenSaysWhatHappened()
    {
        QFETCH(bool, offMeanwhile);
        QFETCH(bool, onAfterRelease);
        QFETCH(QString, logLine);
        Fixture f;
        auto& controller = f.start();
        controller.handleLidClosed(true, true);
        if (offMeanwhile)
            f.sim.powerSwitches.setLowPowerModeEnabled(false);
        f.sim.powerSwitches.setLowPowerModeHeldElsewhere(onAfterRelease);
        test::LogCapture log;
        controller.handleLidOpened();
        QCOMPARE(log.texts(category), QStringList{logLine});
        QCOMPARE(f.lowPowerCalls(), (QList<Call>{on, off}));
        QVERIFY(!controller.enabledByUs());
    }

    // A lid close never waits for the mode: the reading and the switch are answered when the
    // service answers, for the lid as it is then. A reading for a lid that opened since switches
    // nothing; a switch-on that ends after the lid opened is switched back off at once.
    void aLidCloseWaitsForNoAnswer_data()
    {
        QTest::addColumn<int>("answersBeforeOpening");
        QTest::addColumn<QList<Call>>("calls");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("opened before the reading came") << 0 << QList<Call>{}
            << QStringList{QStringLiteral("LPM lid-open: nothing to restore (we didn't enable it)")};
        QTest::newRow("opened while switching on") << 1 << QList<Call>{on, off}
            << QStringList{QStringLiteral("LPM lid-open: switching back once the switch-on under way has ended"),
                           QStringLiteral("LPM lid-close: ENABLED via DavivUzadadu"),
                           QStringLiteral("LPM lid-open: RESTORED via DavivUzadadu")};
    }
    void aLidCloseWaitsForNoAnswer()
    {
        QFETCH(int, answersBeforeOpening);
        QFETCH(QList<Call>, calls);
        QFETCH(QStringList, lines);
        Fixture f;
        auto& controller = f.start();
        SimPowerManagerSwitches& service = f.sim.powerSwitches;
        service.setHoldingAnswers(true);
        test::LogCapture log;
        controller.handleLidClosed(true, true);
        QCOMPARE(service.heldAnswers(), 1);
        for (int answer = 0; answer < answersBeforeOpening; ++answer)
            service.answerHeld();
        QVERIFY(f.lowPowerCalls().isEmpty());
        QVERIFY(!controller.enabledByUs());

        controller.handleLidOpened();
        for (int answer = 0; answer < 10 && service.heldAnswers() > 0; ++answer)
            service.answerHeld();
        QCOMPARE(service.heldAnswers(), 0);
        QCOMPARE(f.lowPowerCalls(), calls);
        QVERIFY(!service.isLowPowerModeEnabled());
        QVERIFY(!controller.enabledByUs());
        QCOMPARE(log.texts(category), lines);

        // The next close switches on as usual once the service answers.
        controller.handleLidClosed(true, true);
        service.setHoldingAnswers(false);
        service.answerHeld();
        QVERIFY(controller.enabledByUs());
        QVERIFY(service.isLowPowerModeEnabled());
    }

    // A controller let go before the service answers hears nothing more.
    void aControllerLetGoBeforeTheAnswerHearsNothing()
    {
        Fixture f;
        f.start().handleLidClosed(true, true);
        f.sim.powerSwitches.setHoldingAnswers(true);
        f.controller->handleLidOpened();
        f.controller->handleLidClosed(true, true);
        f.controller.reset();
        f.sim.powerSwitches.answerHeld();
        QCOMPARE(f.sim.powerSwitches.heldAnswers(), 0);
        QCOMPARE(f.lowPowerCalls(), (QList<Call>{on}));
    }

    // A machine without a low-power mode: nothing is switched or suggested, and the controller
    // adds nothing to the reading's own line.
    void withoutALowPowerModeALidCloseDoesNothing_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("installed") << true;
        QTest::newRow("not installed") << false;
    }
    void withoutALowPowerModeALidCloseDoesNothing()
    {
        QFETCH(bool, installed);
        Fixture f;
        if (!installed)
            f.sim.powerSwitches.setProbeOutcome(Run{1, {}});
        f.sim.powerSwitches.setLowPowerModeReadable(false);
        auto& controller = f.start();
        test::LogCapture log;
        controller.handleLidClosed(true, true);
        controller.handleLidClosed(true, true);
        QVERIFY(log.texts(category).isEmpty());
        QVERIFY(f.lowPowerCalls().isEmpty());
        QVERIFY(f.sim.notifications.requests().isEmpty());
        QVERIFY(!controller.enabledByUs());
    }

    void aFailedSwitchOnOwnsNothing()
    {
        Fixture f;
        auto& controller = f.start();
        f.sim.powerSwitches.setOutcome(on.scope, on.key, true, Run{1, {}});
        test::LogCapture log;
        controller.handleLidClosed(true, true);
        QVERIFY(!controller.enabledByUs());
        controller.handleLidOpened();
        QCOMPARE(log.texts(category), (QStringList{QStringLiteral("LPM lid-close: setLowPowerMode(true) failed"),
                                                   QStringLiteral("LPM lid-open: nothing to restore (we didn't enable it)")}));
        QCOMPARE(f.lowPowerCalls(), QList<Call>{on});
    }

    // A switch-on whose answer has not come may still take effect when it does: the lid open
    // switches it back all the same, and nothing says it failed.
    void aSwitchOnNotAnsweredYetIsSwitchedBackAtLidOpen()
    {
        Fixture f;
        auto& controller = f.start();
        f.sim.powerSwitches.setOutcome(on.scope, on.key, true, Run{std::nullopt, QStringLiteral("no answer within 3000 ms"), true});
        test::LogCapture log;
        controller.handleLidClosed(true, true);
        QVERIFY(controller.enabledByUs());
        controller.handleLidOpened();
        QVERIFY(!controller.enabledByUs());
        QCOMPARE(f.lowPowerCalls(), (QList<Call>{on, off}));
        QVERIFY(!log.contains(QStringLiteral("LPM lid-close: setLowPowerMode(true) failed")));
    }

    // The controller's own switch whose answer has not come is never taken for someone else's:
    // a switch-on not answered yet says nothing about who switched the mode off, a mode that reads
    // on while the own switch-off is unanswered may be the own late switch-on and is asked for
    // again, and the quit switches back what is still unanswered.
    void ownUnansweredSwitchesAreNotTakenForSomeoneElses()
    {
        const Run notKnownYet{std::nullopt, QStringLiteral("no answer within 3000 ms"), true};
        Fixture f;
        auto& controller = f.start();
        f.sim.powerSwitches.setOutcome(on.scope, on.key, true, notKnownYet);
        test::LogCapture log;
        controller.handleLidClosed(true, true);
        controller.handleLidOpened();
        QCOMPARE(log.texts(category).value(1), QStringLiteral("LPM lid-open: RESTORED via DavivUzadadu"));

        f.sim.powerSwitches.setOutcome(on.scope, on.key, true, Run{0, {}});
        f.sim.powerSwitches.setOutcome(off.scope, off.key, false, notKnownYet);
        controller.handleLidClosed(true, true);
        controller.handleLidOpened();
        QVERIFY(f.sim.powerSwitches.isLowPowerModeEnabled()); // the switch-off has not landed
        controller.handleLidClosed(true, true);
        QVERIFY(controller.enabledByUs());
        QVERIFY(log.startingWith(QStringLiteral("LPM lid-close: skip")).isEmpty());
        QVERIFY(log.startingWith(QStringLiteral("LPM lid-open: left")).isEmpty());
        controller.handleLidOpened();
        controller.restoreOnTerminate();
        QCOMPARE(f.lowPowerCalls(), (QList<Call>{on, off, on, off, on, off, off}));
    }

    // Switching back fails, and the user later switches the mode off by hand: the service still
    // remembers it on, yet the next lid close switches it on for real.
    void aFailedRestoreIsReportedAndTheNextCloseSwitchesForReal()
    {
        Fixture f;
        auto& controller = f.start();
        f.sim.powerSwitches.setOutcome(off.scope, off.key, false, Run{1, {}});
        test::LogCapture log;
        controller.handleLidClosed(true, true);
        controller.handleLidOpened();
        QVERIFY(!controller.enabledByUs());
        QVERIFY(log.contains(QStringLiteral("LPM lid-open: setLowPowerMode(false) failed"), LogLevel::error));
        QVERIFY(!log.contains(QStringLiteral("LPM lid-open: RESTORED via DavivUzadadu")));

        f.sim.powerSwitches.setLowPowerModeEnabled(false);
        controller.handleLidClosed(true, true);
        QCOMPARE(f.lowPowerCalls(), (QList<Call>{on, off, on}));
        QVERIFY(f.sim.powerSwitches.isLowPowerModeEnabled());
        QVERIFY(controller.enabledByUs());
    }

    void withoutThePrivilegedServiceItSuggestsAtMostEveryHalfHour()
    {
        Localization::setPseudoLocalization(true);
        Fixture f;
        f.sim.powerSwitches.setProbeOutcome(Run{1, {}});
        auto& controller = f.start();
        QVERIFY(!f.davivUzadadu->isInstalled());
        test::LogCapture log;
        controller.handleLidClosed(true, true);
        f.sim.advance(1000);
        controller.handleLidClosed(true, true);
        f.sim.advance(799);
        controller.handleLidClosed(true, true);
        QCOMPARE(f.sim.notifications.requests().size(), 1);
        f.sim.advance(1);
        controller.handleLidClosed(true, true);

        const NotificationRequest suggestion{QStringLiteral("lpm-suggestion"), QStringLiteral("notification.lpm_suggestion.title"),
                                             QStringLiteral("notification.lpm_suggestion.body"), QStringLiteral("LPM_SUGGESTION"), true};
        QCOMPARE(f.sim.notifications.requests(), (QList<NotificationRequest>{suggestion, suggestion}));
        QCOMPARE(log.count(QStringLiteral("LPM lid-close: DavivUzadadu not installed, sending suggestion")), 4);
        QVERIFY(f.lowPowerCalls().isEmpty());

        // Without the notification service the suggestion goes nowhere, and is still counted.
        f.notifications.reset();
        f.sim.advance(1800);
        controller.handleLidClosed(true, true);
        QCOMPARE(f.sim.notifications.requests().size(), 2);
    }
};

QUELVAR_TEST(LowPowerModeControllerTest);
#include "LowPowerModeControllerTest.moc"
