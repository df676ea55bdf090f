#include "core/SleepPreventionError.h"
#include "core/SleepPreventionService.h"
#include "foundation/Clock.h"
#include "foundation/LocalizedText.h"
#include "foundation/VirtualScheduler.h"
#include "monitors/SleepBlockerMonitor.h"
#include "platform/linux/DBusServiceCall.h"
#include "platform/linux/LinuxPowerAssertions.h"
#include "platform/sim/SimProcessIdentity.h"
#include "platform/sim/SimProcessList.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/LogindInhibitorList.h"
#include "support/ScreenSaverMock.h"
#include "support/SleepBlockerSummary.h"
#include "support/SystemBusNames.h"
#include "support/TestRegistry.h"
#include "support/ThrownError.h"

#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QTest>

#include <csignal>
#include <memory>
#include <thread>

using namespace quelvar;

namespace {

const QString kWho = QStringLiteral("Quelvar");
const QString kSleepName = QStringLiteral("Mirtel prevents sleep");

// A desktop of mocks: logind on a private system bus, the screen saver on a private session bus,
// the real adapter on both, and the keep-awake service on top of it in virtual time.
struct Desktop {
    test::LogCapture log;
    test::DBusMockBus systemBus;
    test::DBusMockBus sessionBus;
    ManualClock clock;
    VirtualScheduler scheduler{clock};
    std::unique_ptr<LinuxPowerAssertions> assertions;
    std::unique_ptr<SleepPreventionService> service;

    bool startLogind() { return systemBus.startTemplate(QStringLiteral("logind"), test::kLogindService); }

    bool startScreenSaver() { return test::ScreenSaverMock::start(sessionBus); }

    void makeService()
    {
        assertions = std::make_unique<LinuxPowerAssertions>(systemBus.connection(), sessionBus.connection(), kWho);
        service = std::make_unique<SleepPreventionService>(*assertions, scheduler);
    }

    // Starts the service and waits for logind's answer, which the adapter takes without waiting.
    void start(AssertionType type)
    {
        service->start(type);
        QVERIFY(test::waitUntil([&] { return !service->isAwaitingAnswer(); }));
    }

    // logind's list as "what|who|why|mode".
    QStringList inhibitors() { return test::logindInhibitors(systemBus); }

    // What each decision does: an assertion that still keeps the machine awake is kept (and a
    // lapsed display part asked for again); one that no longer holds at all is taken anew.
    void keepOrRenew(AssertionType type)
    {
        if (!service->keepAssertionHeld())
            start(type);
    }

    // Keeps logind's mock busy for `seconds`: it answers nothing meanwhile.
    std::optional<QDBusPendingCall> hang(int seconds)
    {
        return systemBus.hang(test::kLogindService, test::kLogindPath, test::kLogindManager, seconds);
    }

    // How often logind was asked for a lock.
    int logindInhibitCalls()
    {
        return int(systemBus.methodCalls(test::kLogindService, test::kLogindPath, QStringLiteral("Inhibit")).size());
    }

    QStringList screenSaverInhibits() { return test::ScreenSaverMock::heldInhibits(sessionBus); }
    uint screenSaverInhibitCalls() { return test::ScreenSaverMock::inhibitCalls(sessionBus); }

    // The mocks notice a closed lock or a lifted inhibit on their own time.
    bool nothingHeld()
    {
        return test::waitUntil([&] { return inhibitors().isEmpty() && screenSaverInhibits().isEmpty(); });
    }
};

QString lock(const QString& what, const QString& why = kSleepName)
{
    return QStringList{what, kWho, why, QStringLiteral("block")}.join(QLatin1Char('|'));
}

} // namespace

// The keep-awake service on the real adapter, against logind's and the screen saver's mocks; and
// the sleep blockers read from logind's list of inhibitors.
class LinuxPowerAssertionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachDepthTakesItsLocksAndReleasesThem_data()
    {
        QTest::addColumn<AssertionType>("type");
        QTest::addColumn<QStringList>("logind");
        QTest::addColumn<QStringList>("screenSaver");
        QTest::newRow("no idle sleep") << AssertionType::noIdleSleep << QStringList{lock(QStringLiteral("idle"))}
                                       << QStringList{};
        QTest::newRow("no system sleep") << AssertionType::noSystemSleep
                                         << QStringList{lock(QStringLiteral("sleep:idle"))} << QStringList{};
        QTest::newRow("no display sleep") << AssertionType::noDisplaySleep << QStringList{lock(QStringLiteral("idle"))}
                                          << QStringList{kWho + QStringLiteral("|") + kSleepName};
    }

    void eachDepthTakesItsLocksAndReleasesThem()
    {
        QFETCH(AssertionType, type);
        QFETCH(QStringList, logind);
        QFETCH(QStringList, screenSaver);
        Desktop desktop;
        QVERIFY(desktop.startLogind());
        QVERIFY(desktop.startScreenSaver());
        desktop.makeService();

        desktop.start(type);
        // The display part is asked for without waiting, once the lock holds.
        QVERIFY(test::waitUntil([&] { return desktop.service->isAssertionStillHeld(); }));
        QCOMPARE(desktop.inhibitors(), logind);
        QCOMPARE(desktop.screenSaverInhibits(), screenSaver);

        desktop.service->stop();
        QVERIFY(desktop.nothingHeld());
        QVERIFY(desktop.log.texts(QStringLiteral("PowerAssertions")).isEmpty());
    }

    void aTypeChangeReplacesTheLocksAndDestructionDropsThem()
    {
        Desktop desktop;
        QVERIFY(desktop.startLogind());
        QVERIFY(desktop.startScreenSaver());
        desktop.makeService();

        desktop.start(AssertionType::noDisplaySleep);
        desktop.start(AssertionType::noSystemSleep);
        QVERIFY(test::waitUntil([&] { return desktop.inhibitors().size() == 1; }));
        QCOMPARE(desktop.inhibitors(), QStringList{lock(QStringLiteral("sleep:idle"))});
        QCOMPARE(desktop.screenSaverInhibits(), QStringList{});

        desktop.service->startScreenSaverPrevention();
        desktop.service.reset();
        desktop.assertions.reset();
        QVERIFY(desktop.nothingHeld());
    }

    // The screen saver's inhibit lasts until it is lifted: one inhibit, and no timer that wakes
    // the program to renew it.
    void screenSaverPreventionIsOneInhibitWithoutRenewals()
    {
        Desktop desktop;
        QVERIFY(desktop.startLogind());
        QVERIFY(desktop.startScreenSaver());
        desktop.makeService();

        desktop.service->startScreenSaverPrevention();
        QCOMPARE(desktop.scheduler.pendingCount(), 0);
        // It is asked for without waiting, and holds once the screen saver has answered.
        QVERIFY(!desktop.service->isScreenSaverPreventionActive());
        QVERIFY(test::waitUntil([&] { return desktop.service->isScreenSaverPreventionActive(); }));
        QCOMPARE(desktop.screenSaverInhibits(), QStringList{kWho + QStringLiteral("|Mirtel prevents screensaver")});
        QCOMPARE(desktop.screenSaverInhibitCalls(), 1u);
        QCOMPARE(desktop.inhibitors(), QStringList{});

        desktop.service->stopScreenSaverPrevention();
        QVERIFY(desktop.nothingHeld());
    }

    // Without logind nothing can be kept awake, and the adapter says so until logind answers.
    void withoutLogindCreationFailsWithTheAssertionError()
    {
        Desktop desktop;
        QVERIFY(desktop.startScreenSaver());
        desktop.makeService();
        QVERIFY(desktop.service->isAvailable());

        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto error = test::errorThrownBy<SleepPreventionError>([&] { desktop.service->start(AssertionType::noDisplaySleep); });
            QVERIFY(error.has_value());
            QCOMPARE(*error, SleepPreventionError::assertionCreationFailed(PowerAssertions::kNotResponding));
            QCOMPARE(error->description(), L(QStringLiteral("error.assertion_failed"), PowerAssertions::kNotResponding));
        }
        QVERIFY(!desktop.service->isActive());
        // Nothing of the display part is left behind either.
        QCOMPARE(desktop.screenSaverInhibits(), QStringList{});
        // One line for the outage, not one per attempt.
        QCOMPARE(desktop.log.startingWith(QStringLiteral("logind is unavailable")).size(), 1);
        // The service's own line names logind's call and what its failure means.
        QCOMPARE(desktop.log.count(QStringLiteral("logind Inhibit failed: not on the bus or not answering")), 2);
        QVERIFY(!desktop.service->isAvailable());

        QVERIFY(desktop.startLogind());
        desktop.start(AssertionType::noIdleSleep);
        QVERIFY(desktop.service->isAvailable());
    }

    // The sleep part holds without a screen saver and is never let go for it: each decision asks
    // for the display part alone, and a screen saver that takes the bus name grants it at once.
    void withoutTheScreenSaverTheSleepPartHoldsAndTheDisplayPartComesWithIt()
    {
        Desktop desktop;
        QVERIFY(desktop.startLogind());
        desktop.makeService();

        desktop.start(AssertionType::noDisplaySleep);
        QVERIFY(desktop.service->isActive());
        QCOMPARE(desktop.inhibitors(), QStringList{lock(QStringLiteral("idle"))});
        QCOMPARE(desktop.assertions->assertionHold(desktop.service->assertionID()), PowerAssertions::Hold::withoutDisplay);
        QVERIFY(!desktop.service->isAssertionStillHeld());

        const auto error = test::errorThrownBy<SleepPreventionError>([&] { desktop.service->startScreenSaverPrevention(); });
        QVERIFY(error.has_value());
        QCOMPARE(*error, SleepPreventionError::screenSaverPreventionFailed(PowerAssertions::kNotResponding));
        QVERIFY(!desktop.service->isScreenSaverPreventionActive());

        for (int pass = 0; pass < 3; ++pass)
            desktop.keepOrRenew(AssertionType::noDisplaySleep);
        QVERIFY(!desktop.service->isAssertionStillHeld());
        QCOMPARE(desktop.logindInhibitCalls(), 1);
        QCOMPARE(desktop.inhibitors(), QStringList{lock(QStringLiteral("idle"))});
        QCOMPARE(desktop.log.startingWith(QStringLiteral("The screen saver service is unavailable, so the display may sleep"))
                     .size(),
                 1);

        // The screen saver's hold-off, wanted since the failed start, is taken with the display part.
        QVERIFY(desktop.startScreenSaver());
        QVERIFY(test::waitUntil(
            [&] { return desktop.service->isAssertionStillHeld() && desktop.service->isScreenSaverPreventionActive(); }));
        QStringList inhibits = desktop.screenSaverInhibits();
        inhibits.sort();
        QCOMPARE(inhibits, (QStringList{kWho + QStringLiteral("|Mirtel prevents screensaver"), kWho + QStringLiteral("|") + kSleepName}));
        QCOMPARE(desktop.logindInhibitCalls(), 1);
        desktop.service->startScreenSaverPrevention();
        QVERIFY(desktop.service->isScreenSaverPreventionActive());
        QCOMPARE(desktop.screenSaverInhibits().size(), 2);
    }

    // logind leaving drops the lock: the assertion is no longer held, and whoever holds it is told
    // at once, and told again when logind is back, so that the lock is taken again without
    // waiting for the next check.
    void logindLeavingAndComingBackIsToldAtOnce()
    {
        Desktop desktop;
        QVERIFY(desktop.startLogind());
        desktop.makeService();
        int changes = 0;
        desktop.service->setOnPowerManagerChanged([&] { ++changes; });
        desktop.start(AssertionType::noSystemSleep);
        QVERIFY(desktop.service->isAssertionStillHeld());

        desktop.systemBus.stopService(test::kLogindService);
        QVERIFY(test::waitUntil([&] { return changes == 1; }));
        QVERIFY(!desktop.service->isAvailable());
        QVERIFY(!desktop.service->isAssertionStillHeld());
        QVERIFY(!desktop.service->keepAssertionHeld());

        QVERIFY(desktop.startLogind());
        QVERIFY(test::waitUntil([&] { return changes == 2; }));
        QVERIFY(desktop.service->isAvailable());
        desktop.keepOrRenew(AssertionType::noSystemSleep);
        QVERIFY(desktop.service->isAssertionStillHeld());
        QCOMPARE(desktop.inhibitors(), QStringList{lock(QStringLiteral("sleep:idle"))});
    }

    // logind's name is watched from the first turn of the event loop; a logind found absent before
    // then and there by then is told of, as its return would be.
    void aLogindThatArrivesBeforeTheFirstTurnIsTold()
    {
        Desktop desktop;
        desktop.makeService();
        int changes = 0;
        desktop.service->setOnPowerManagerChanged([&] { ++changes; });
        std::optional<QVariant> table;
        QCOMPARE(desktop.assertions->copyAssertionsByProcess(table), PowerAssertions::kNotResponding);
        QVERIFY(!desktop.service->isAvailable());

        QVERIFY(desktop.systemBus.startTemplate(QStringLiteral("logind"), test::kLogindService, {}, test::DBusMockBus::Waiting::withoutTheEventLoop));
        QVERIFY(test::waitUntil([&] { return changes == 1; }));
        QVERIFY(desktop.service->isAvailable());
    }

    // The names are watched from the first turn of the event loop: an adapter let go before then
    // leaves nothing behind to run.
    void anAdapterLetGoBeforeTheFirstTurnLeavesNothingToRun()
    {
        Desktop desktop;
        QVERIFY(desktop.startLogind());
        desktop.makeService();
        desktop.service.reset();
        desktop.assertions.reset();
        test::drainPostedEvents();
        QCOMPARE(desktop.inhibitors(), QStringList{});
    }

    // A logind that does not answer costs a blocking call one wait of the full limit; until it
    // answers again, each call gives up after a short one, so the thread that asks keeps
    // answering its own callers.
    void aHungLogindCostsOneLongWait()
    {
        Desktop desktop;
        QVERIFY(desktop.startLogind());
        desktop.makeService();
        std::optional<QDBusPendingCall> hang = desktop.hang(5);
        QVERIFY(hang);

        QElapsedTimer timer;
        timer.start();
        const auto readList = [&] {
            std::optional<QVariant> table;
            return desktop.assertions->copyAssertionsByProcess(table);
        };
        QCOMPARE(readList(), PowerAssertions::kNotResponding);
        QVERIFY(timer.elapsed() >= DBusServiceCall::kTimeoutMs - 500);
        for (int call = 0; call < 3; ++call) {
            timer.restart();
            QCOMPARE(readList(), PowerAssertions::kNotResponding);
            QVERIFY2(timer.elapsed() < 1500, QByteArray::number(timer.elapsed()).constData());
        }
        QCOMPARE(desktop.log.startingWith(QStringLiteral("logind did not answer ListInhibitors within 3000 ms")).size(), 1);

        hang->waitForFinished();
        QVERIFY(test::waitUntil([&] { return readList() == PowerAssertions::kSuccess; }));
        desktop.start(AssertionType::noIdleSleep);
        QVERIFY(desktop.service->isAssertionStillHeld());
    }

    // A lock is asked for without waiting: while logind is busy the assertion is pending and
    // counts as held (it is not asked for again), and it holds once logind answers. One let go
    // while its answer was on the way leaves no lock in logind once the answer has come.
    void aLockIsAskedForWithoutWaiting()
    {
        Desktop desktop;
        QVERIFY(desktop.startLogind());
        QVERIFY(desktop.startScreenSaver());
        desktop.makeService();
        QList<std::optional<SleepPreventionError>> answers;
        desktop.service->setOnAssertionAnswered([&](const std::optional<SleepPreventionError>& failure) { answers.append(failure); });
        std::optional<QDBusPendingCall> hang = desktop.hang(1);
        QVERIFY(hang);

        QElapsedTimer timer;
        timer.start();
        PowerAssertions::AssertionId released = 0;
        QCOMPARE(desktop.assertions->createAssertion(QString::fromLatin1(PowerAssertions::kPreventUserIdleSystemSleep),
                                                     PowerAssertions::kLevelOn, QStringLiteral("let go"), released),
                 PowerAssertions::kSuccess);
        QCOMPARE(desktop.assertions->assertionHold(released), PowerAssertions::Hold::pending);
        QCOMPARE(desktop.assertions->releaseAssertion(released), PowerAssertions::kSuccess);
        QCOMPARE(desktop.assertions->assertionHold(released), PowerAssertions::Hold::gone);
        desktop.service->start(AssertionType::noDisplaySleep);
        QVERIFY2(timer.elapsed() < 500, QByteArray::number(timer.elapsed()).constData());
        QVERIFY(desktop.service->isAwaitingAnswer());
        QCOMPARE(desktop.assertions->assertionHold(desktop.service->assertionID()), PowerAssertions::Hold::pending);
        QVERIFY(desktop.service->isActive());
        QVERIFY(!desktop.service->isAssertionStillHeld());
        desktop.keepOrRenew(AssertionType::noDisplaySleep);
        QVERIFY(desktop.service->isAwaitingAnswer());

        QVERIFY(test::waitUntil([&] { return !answers.isEmpty(); }, 10000));
        QCOMPARE(answers, QList<std::optional<SleepPreventionError>>{std::nullopt});
        QVERIFY(test::waitUntil([&] { return desktop.service->isAssertionStillHeld(); }));
        QCOMPARE(desktop.logindInhibitCalls(), 2);
        // The display part comes with the lock.
        QCOMPARE(desktop.screenSaverInhibits(), QStringList{kWho + QStringLiteral("|") + kSleepName});
        QVERIFY(test::waitUntil([&] { return desktop.inhibitors() == QStringList{lock(QStringLiteral("idle"))}; }));
        hang->waitForFinished();
    }

    // logind's refusal, and its silence past the limit, come as a late failure with their code:
    // the service then holds nothing. Only the silence makes logind count as not answering.
    void aLateFailureIsReportedWithItsCode_data()
    {
        QTest::addColumn<bool>("refuses");
        QTest::addColumn<PowerAssertions::ReturnCode>("code");
        QTest::addColumn<QString>("line");
        QTest::newRow("refused") << true << DBusServiceCall::kNotPermitted << QStringLiteral("logind refused the call");
        QTest::newRow("no answer in time") << false << PowerAssertions::kNotResponding
                                           << QStringLiteral("logind did not answer Inhibit within 3000 ms");
    }
    void aLateFailureIsReportedWithItsCode()
    {
        QFETCH(bool, refuses);
        QFETCH(PowerAssertions::ReturnCode, code);
        QFETCH(QString, line);
        Desktop desktop;
        std::optional<QDBusPendingCall> hang;
        if (refuses) {
            QVERIFY(desktop.systemBus.startObject(test::kLogindService, test::kLogindPath, test::kLogindManager));
            QCOMPARE(desktop.systemBus
                         .mock(test::kLogindService, test::kLogindPath, QStringLiteral("AddMethod"),
                               {QString(), QStringLiteral("Inhibit"), QStringLiteral("ssss"), QStringLiteral("h"),
                                QStringLiteral("raise dbus.exceptions.DBusException('no', "
                                               "name='org.freedesktop.DBus.Error.AccessDenied')")})
                         .type(),
                     QDBusMessage::ReplyMessage);
        } else {
            QVERIFY(desktop.startLogind());
            hang = desktop.hang(5);
            QVERIFY(hang);
        }
        desktop.makeService();
        QList<std::optional<SleepPreventionError>> answers;
        desktop.service->setOnAssertionAnswered([&](const std::optional<SleepPreventionError>& failure) { answers.append(failure); });

        desktop.service->start(AssertionType::noSystemSleep);
        QVERIFY(desktop.service->isAwaitingAnswer());
        QVERIFY(test::waitUntil([&] { return !answers.isEmpty(); }, 10000));
        QCOMPARE(answers, QList<std::optional<SleepPreventionError>>{SleepPreventionError::assertionCreationFailed(code)});
        QVERIFY(!desktop.service->isActive());
        QVERIFY(!desktop.service->keepAssertionHeld());
        QCOMPARE(desktop.service->isAvailable(), refuses);
        QCOMPARE(desktop.log.startingWith(line).size(), 1);
        QCOMPARE(desktop.log.count(QStringLiteral("logind Inhibit failed: ") + desktop.assertions->describeFailure(code)), 1);
        if (hang)
            hang->waitForFinished();
    }

    // logind answering after the limit: the request was never given up, so its lock comes, and
    // is closed at once, as nobody wants it then: the assertion was let go while it waited, or
    // failed as unanswered at the limit. logind answering again is told to the holder, which
    // asks for a new assertion at once.
    void aLockGrantedAfterTheLimitIsClosed_data()
    {
        QTest::addColumn<bool>("releasedWhileWaiting");
        QTest::newRow("released while it waited") << true;
        QTest::newRow("failed at the limit") << false;
    }
    void aLockGrantedAfterTheLimitIsClosed()
    {
        QFETCH(bool, releasedWhileWaiting);
        Desktop desktop;
        QVERIFY(desktop.startLogind());
        desktop.makeService();
        int changes = 0;
        desktop.assertions->setOnPowerManagerChanged([&] { ++changes; });
        QList<PowerAssertions::ReturnCode> answers;
        desktop.assertions->setOnAssertionAnswered([&](PowerAssertions::AssertionId, PowerAssertions::ReturnCode code) { answers.append(code); });
        test::drainPostedEvents();
        std::optional<QDBusPendingCall> hang = desktop.hang(5);
        QVERIFY(hang);

        PowerAssertions::AssertionId id = 0;
        QCOMPARE(desktop.assertions->createAssertion(QString::fromLatin1(PowerAssertions::kPreventSystemSleep), PowerAssertions::kLevelOn,
                                                     kSleepName, id),
                 PowerAssertions::kSuccess);
        QList<PowerAssertions::ReturnCode> atTheLimit;
        if (releasedWhileWaiting) {
            QCOMPARE(desktop.assertions->releaseAssertion(id), PowerAssertions::kSuccess);
        } else {
            atTheLimit = {PowerAssertions::kNotResponding};
            QVERIFY(test::waitUntil([&] { return answers == atTheLimit && !desktop.assertions->isAvailable(); }, 10000));
        }
        QCOMPARE(desktop.assertions->assertionHold(id), PowerAssertions::Hold::gone);

        hang->waitForFinished();
        QVERIFY(test::waitUntil([&] { return desktop.logindInhibitCalls() == 1; }));
        // The mock lists the lock from its grant until it sees the descriptor closed.
        QVERIFY(test::waitUntil([&] { return desktop.inhibitors().isEmpty(); }));
        QVERIFY(test::holdsThroughout([&] { return desktop.inhibitors().isEmpty(); }));
        QCOMPARE(answers, atTheLimit);
        QCOMPARE(desktop.assertions->assertionHold(id), PowerAssertions::Hold::gone);
        if (!releasedWhileWaiting) {
            QVERIFY(desktop.assertions->isAvailable());
            QCOMPARE(changes, 1);
            QCOMPARE(desktop.log.count(QStringLiteral("logind answers again")), 1);
        }
    }

    // logind leaving with an Inhibit unanswered ends that request: the holder hears that logind
    // did not answer and reads it as away, and a logind that comes back is told, with no lock left
    // from before; the assertion taken then is the only lock.
    void logindLeavingWithARequestUnansweredLeavesOneLockOnceBack()
    {
        Desktop desktop;
        QVERIFY(desktop.startLogind());
        desktop.makeService();
        int changes = 0;
        desktop.service->setOnPowerManagerChanged([&] { ++changes; });
        QList<std::optional<SleepPreventionError>> answers;
        desktop.service->setOnAssertionAnswered([&](const std::optional<SleepPreventionError>& failure) { answers.append(failure); });
        test::drainPostedEvents();
        std::optional<QDBusPendingCall> hang = desktop.hang(30);
        QVERIFY(hang);
        desktop.service->start(AssertionType::noIdleSleep);
        QVERIFY(desktop.service->isAwaitingAnswer());

        desktop.systemBus.stopService(test::kLogindService);
        QVERIFY(test::waitUntil([&] { return changes == 1 && !answers.isEmpty(); }));
        QCOMPARE(answers, QList<std::optional<SleepPreventionError>>{SleepPreventionError::assertionCreationFailed(PowerAssertions::kNotResponding)});
        QVERIFY(!desktop.service->isActive());
        QVERIFY(!desktop.service->isAvailable());
        // No word of an answer that was waited for past its limit: none could come.
        QVERIFY(test::holdsThroughout([&] { return answers.size() == 1; }, 3500));
        QCOMPARE(desktop.log.startingWith(QStringLiteral("logind has not answered")).size(), 0);

        QVERIFY(desktop.startLogind());
        QVERIFY(test::waitUntil([&] { return changes == 2; }));
        QVERIFY(desktop.service->isAvailable());
        QCOMPARE(desktop.inhibitors(), QStringList{});
        desktop.start(AssertionType::noIdleSleep);
        QVERIFY(desktop.service->isAssertionStillHeld());
        QVERIFY(test::holdsThroughout([&] { return desktop.inhibitors() == QStringList{lock(QStringLiteral("idle"))}; }));
        QCOMPARE(desktop.logindInhibitCalls(), 1);
    }

    // A screen saver that leaves the bus takes its inhibits along: the display assertion holds
    // without its display (its logind lock stays). A screen saver that comes back grants the
    // display part and the prevention's inhibit at once.
    void aScreenSaverThatLeftTakesTheDisplayPartAlong()
    {
        Desktop desktop;
        QVERIFY(desktop.startLogind());
        QVERIFY(desktop.startScreenSaver());
        desktop.makeService();
        desktop.start(AssertionType::noDisplaySleep);
        desktop.service->startScreenSaverPrevention();
        QVERIFY(test::waitUntil([&] { return desktop.service->isScreenSaverPreventionActive(); }));
        int changes = 0;
        desktop.service->setOnScreenSaverChanged([&] { ++changes; });

        // The loss is told and read at once, with no decision in between.
        desktop.sessionBus.stopService(test::ScreenSaverMock::kService);
        QVERIFY(test::waitUntil([&] { return changes > 0; }));
        QVERIFY(!desktop.service->isAssertionStillHeld());
        QVERIFY(!desktop.service->holdsDisplay());
        QVERIFY(!desktop.service->isScreenSaverPreventionActive());
        QCOMPARE(desktop.service->screenSaverPreventionFailure(),
                 SleepPreventionError::screenSaverPreventionFailed(PowerAssertions::kNotResponding));
        desktop.keepOrRenew(AssertionType::noDisplaySleep);
        QVERIFY(!desktop.service->isAssertionStillHeld());
        QCOMPARE(desktop.assertions->assertionHold(desktop.service->assertionID()), PowerAssertions::Hold::withoutDisplay);

        QVERIFY(desktop.startScreenSaver());
        QVERIFY(test::waitUntil([&] { return desktop.service->isAssertionStillHeld() && desktop.screenSaverInhibits().size() == 2; }));
        QStringList inhibits = desktop.screenSaverInhibits();
        inhibits.sort();
        QCOMPARE(inhibits, (QStringList{kWho + QStringLiteral("|Mirtel prevents screensaver"), kWho + QStringLiteral("|") + kSleepName}));
        QVERIFY(test::waitUntil([&] { return desktop.service->isScreenSaverPreventionActive(); }));
        QCOMPARE(desktop.service->screenSaverPreventionFailure(), std::nullopt);
        QCOMPARE(desktop.inhibitors(), QStringList{lock(QStringLiteral("idle"))});
        QCOMPARE(desktop.logindInhibitCalls(), 1);
    }

    // A screen saver that does not answer never holds the main thread: the inhibits go out
    // without waiting, a timer on the thread fires on time meanwhile, and what the screen saver
    // grants once it answers is kept. Letting go of everything with the screen saver hung again
    // (as at quit) takes no wait either, and the screen saver lets go when it answers.
    void aHungScreenSaverNeverHoldsTheMainThread()
    {
        Desktop desktop;
        QVERIFY(desktop.startLogind());
        QVERIFY(desktop.startScreenSaver());
        desktop.makeService();
        test::drainPostedEvents();
        std::optional<QDBusPendingCall> hang =
            desktop.sessionBus.hang(test::ScreenSaverMock::kService, test::ScreenSaverMock::kPath, test::ScreenSaverMock::kService, 5);
        QVERIFY(hang);

        QElapsedTimer clock;
        clock.start();
        qint64 timerFiredAt = -1;
        QTimer::singleShot(200, [&] { timerFiredAt = clock.elapsed(); });
        desktop.start(AssertionType::noDisplaySleep);
        desktop.service->startScreenSaverPrevention();
        for (int pass = 0; pass < 3; ++pass)
            desktop.keepOrRenew(AssertionType::noDisplaySleep);
        QVERIFY2(clock.elapsed() < 500, QByteArray::number(clock.elapsed()).constData());
        QVERIFY(test::waitUntil([&] { return timerFiredAt >= 0; }));
        QVERIFY2(timerFiredAt < 600, QByteArray::number(timerFiredAt).constData());
        QVERIFY(desktop.service->isActive());
        QVERIFY(!desktop.service->holdsDisplay());
        QVERIFY(!desktop.service->isScreenSaverPreventionActive());
        QCOMPARE(desktop.service->screenSaverPreventionFailure(), std::nullopt);

        hang->waitForFinished();
        QVERIFY(test::waitUntil([&] { return desktop.service->holdsDisplay() && desktop.service->isScreenSaverPreventionActive(); }, 10000));
        QCOMPARE(desktop.screenSaverInhibits().size(), 2);
        // One request each: no request was repeated while the first was unanswered.
        QCOMPARE(desktop.screenSaverInhibitCalls(), 2u);

        hang = desktop.sessionBus.hang(test::ScreenSaverMock::kService, test::ScreenSaverMock::kPath, test::ScreenSaverMock::kService, 3);
        QVERIFY(hang);
        clock.restart();
        desktop.service.reset();
        desktop.assertions.reset();
        QVERIFY2(clock.elapsed() < 500, QByteArray::number(clock.elapsed()).constData());
        hang->waitForFinished();
        QVERIFY(desktop.nothingHeld());
    }

    // The holder starts a child that outlives it: a lock leaked to that child would survive.
    void aKilledHolderLeavesNoLockBehind()
    {
        Desktop desktop;
        QVERIFY(desktop.startLogind());
        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(QStringLiteral(QUELVAR_POWER_ASSERTION_HOLDER),
                     {desktop.systemBus.address(), QString::fromLatin1(PowerAssertions::kPreventSystemSleep)});
        QVERIFY(holder.waitForStarted());
        QVERIFY(test::waitUntil([&] { return holder.canReadLine(); }, 15000));
        const QStringList answer = QString::fromLatin1(holder.readLine()).split(QLatin1Char(' '));
        QCOMPARE(answer.value(0), QStringLiteral("0"));
        const auto grandchild = pid_t(answer.value(1).trimmed().toInt());
        QVERIFY(grandchild > 0);
        QCOMPARE(desktop.inhibitors().size(), 1);

        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished());
        const bool released = test::waitUntil([&] { return desktop.inhibitors().isEmpty(); });
        ::kill(grandchild, SIGKILL);
        QVERIFY(released);
    }

    // Only block locks on sleep or idle are holders; the program's own are left out by pid;
    // texts from other programs are cleaned by the monitor.
    void holdersAreOtherProgramsBlockLocksOnSleepOrIdle()
    {
        Desktop desktop;
        QVERIFY(desktop.systemBus.startObject(test::kLogindService, test::kLogindPath, test::kLogindManager));
        const QString rows = QStringLiteral(
            "ret = ["
            "('sleep:idle', 'Quelvar', 'Mirtel prevents sleep', 'block', 501, 4242),"
            "('sleep', 'updater', 'Installing updates', 'block', 0, 300),"
            "('sleep', 'NetworkManager', 'wait for network', 'delay', 0, 200),"
            "('shutdown:sleep', 'packagekit', 'Package\\ttransaction\\n\\x07', 'block', 0, 250),"
            "('idle', 'player', 'x' * 250, 'block', 501, 100),"
            "('handle-lid-switch', 'dock', 'docked', 'block', 0, 150),"
            "('idle:sleep', 'mixed', 'delayed', 'delay', 501, 120),"
            "('idle', 'player', 'second', 'block', 501, 100),"
            "]");
        QCOMPARE(desktop.systemBus
                     .mock(test::kLogindService, test::kLogindPath, QStringLiteral("AddMethod"),
                           {QString(), QStringLiteral("ListInhibitors"), QString(), QStringLiteral("a(ssssuu)"), rows})
                     .type(),
                 QDBusMessage::ReplyMessage);
        desktop.makeService();
        SimProcessIdentity identity; // pid 4242
        SimProcessList processes;
        const SleepBlockerMonitor monitor(*desktop.assertions, processes, identity);

        const QString idle = QString::fromLatin1(PowerAssertions::kPreventUserIdleSystemSleep);
        const QString system = QString::fromLatin1(PowerAssertions::kPreventSystemSleep);
        const QStringList expected{
            QStringLiteral("100 %1 %2").arg(idle, QString(200, QLatin1Char('x')) + QChar(0x2026)),
            QStringLiteral("100 %1 second").arg(idle),
            QStringLiteral("250 %1 Packagetransaction").arg(system),
            QStringLiteral("300 %1 Installing updates").arg(system),
        };
        QCOMPARE(test::sleepBlockerSummary(monitor.currentBlockers()), expected);

        // The state object reads the list on a background queue.
        QList<SleepBlocker> readByWorker;
        std::thread worker([&] { readByWorker = monitor.currentBlockers(); });
        worker.join();
        QCOMPARE(test::sleepBlockerSummary(readByWorker), expected);
    }

    void anUnreadableListGivesNoHolders_data()
    {
        QTest::addColumn<QString>("replySignature");
        QTest::addColumn<PowerAssertions::ReturnCode>("code");
        QTest::addColumn<QString>("adapterLine");
        QTest::addColumn<QString>("readerLine");
        QTest::newRow("logind absent") << QString() << PowerAssertions::kNotResponding
                                       << QStringLiteral("logind is unavailable")
                                       << QStringLiteral("logind ListInhibitors failed: not on the bus or not answering");
        QTest::newRow("wrong shape") << QStringLiteral("as") << DBusServiceCall::kError
                                     << QStringLiteral(
                                            "logind answered ListInhibitors with the signature \"as\" instead of \"a(ssssuu)\"")
                                     << QStringLiteral("logind ListInhibitors failed: an error or an unexpected reply");
    }

    void anUnreadableListGivesNoHolders()
    {
        QFETCH(QString, replySignature);
        QFETCH(PowerAssertions::ReturnCode, code);
        QFETCH(QString, adapterLine);
        QFETCH(QString, readerLine);
        Desktop desktop;
        if (!replySignature.isEmpty()) {
            QVERIFY(desktop.systemBus.startObject(test::kLogindService, test::kLogindPath, test::kLogindManager));
            desktop.systemBus.mock(test::kLogindService, test::kLogindPath, QStringLiteral("AddMethod"),
                                   {QString(), QStringLiteral("ListInhibitors"), QString(), replySignature,
                                    QStringLiteral("ret = ['sleep']")});
        }
        desktop.makeService();
        SimProcessIdentity identity;
        SimProcessList processes;
        const SleepBlockerMonitor monitor(*desktop.assertions, processes, identity);

        QCOMPARE(monitor.currentBlockers(), QList<SleepBlocker>{});
        QCOMPARE(desktop.log.startingWith(adapterLine).size(), 1);
        // The reader's line names what was asked of this system, not another system's call.
        QVERIFY(desktop.log.contains(readerLine, LogLevel::error));
        QCOMPARE(desktop.assertions->describeFailure(code), readerLine.section(QStringLiteral(": "), 1));
    }
};

QUELVAR_TEST(LinuxPowerAssertionsTest);
#include "LinuxPowerAssertionsTest.moc"
