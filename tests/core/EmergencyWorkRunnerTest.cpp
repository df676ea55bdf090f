/*
 * Checks the ways an EmergencyWorkRunner can carry a piece of work and its completion: inline,
 * held until a test steps it, and on a background queue. In each, the work's return value is
 * handed to the completion, and the tests pin down when and on which thread each half runs. The
 * first test covers the end of the queues lent to a controller, which must wait for running work.
 */
#include "core/EmergencyPowerController.h"
#include "core/EmergencyQueues.h"
#include "core/EmergencyWorkRunner.h"
#include "FakeEscalationHost.h"
#include "foundation/VirtualScheduler.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace quelvar;

class EmergencyWorkRunnerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The program's emergency work reads objects that are destroyed right after its queues, so
    // the queues may only end once the item they run has returned.
    void theProgramsQueuesEndOnlyAfterTheWorkTheyRun()
    {
        ManualClock clock;
        VirtualScheduler scheduler{clock};
        test::FakeEscalationHost::Audio audio;
        std::atomic<bool> started{false};
        std::atomic<bool> released{false};
        std::atomic<bool> finished{false};
        // Declared outside the inner scope, like the flags, because the thread and the work still
        // use them while the queues are being destroyed.
        std::thread releaser;
        {
            // Locals are destroyed in reverse order, so the controller goes first and the queues
            // after it, at the closing brace where the waiting has to happen.
            EmergencyQueues queues;
            EmergencyPowerController power(audio, scheduler);
            queues.lendTo(power);
            // The lent queue must have replaced the process-wide one; otherwise the scope's end
            // would say nothing about the queue the work runs on.
            QVERIFY(power.blockerWork.queue() != EmergencyWorkRunner::blockers().queue());
            power.blockerWork.run(
                [&] {
                    started = true;
                    while (!released)
                        std::this_thread::yield();
                    finished = true;
                    return 0;
                },
                [](int) {});
            // Work that is merely queued would not do: the test needs an item that is already
            // running when the queues end.
            QVERIFY(test::waitUntil([&] { return started.load(); }));
            // Held a moment so the queues begin to end while the work still runs.
            releaser = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                released = true;
            });
        }
        // Read before anything else can let the work go on. Had the queues ended without waiting,
        // the work would still be spinning in the 50 ms pause and this would be false.
        const bool finishedWhenTheQueuesEnded = finished;
        // Lets the work's loop end even if the queues did not wait. The join must follow before
        // the thread object is destroyed, since destroying a joinable std::thread terminates the
        // program.
        released = true;
        releaser.join();
        QVERIFY(finishedWhenTheQueuesEnded);
        // Delivers what is still posted to the main thread, such as the work's completion, so that
        // it does not run during a later test.
        test::drainPostedEvents();
    }

    void inlineRunsBothBeforeRunReturns()
    {
        QStringList steps;
        EmergencyWorkRunner::inlined().run(
            [&] {
                steps.append(QStringLiteral("work"));
                return 7;
            },
            [&](int result) { steps.append(QStringLiteral("completion %1").arg(result)); });
        // The 7 returned by the work arrives as the completion's argument, and both steps are
        // present as soon as run has returned.
        QCOMPARE(steps, QStringList({"work", "completion 7"}));
    }

    void heldRunsNothingUntilSteppedAndKeepsOnlyTheLastPair()
    {
        // The cell is shared: the runner puts pairs into it, and the test steps them from outside.
        auto held = std::make_shared<EmergencyWorkRunner::Held>();
        const EmergencyWorkRunner runner = EmergencyWorkRunner::deferred(held);
        QStringList steps;
        runner.run([&] { steps.append(QStringLiteral("first work")); return QStringLiteral("first"); },
            [&](const QString& result) { steps.append(QStringLiteral("completion ") + result); });
        // Replaces the first pair before it was stepped, so neither its work nor its completion
        // may ever appear in the steps.
        runner.run([&] { steps.append(QStringLiteral("second work")); return QStringLiteral("second"); },
            [&](const QString& result) { steps.append(QStringLiteral("completion ") + result); });
        QVERIFY(steps.isEmpty());

        // The completion before the work has nothing to hand on, and waits for it.
        QVERIFY(!held->stepCompletion());
        QVERIFY(steps.isEmpty());

        // Runs the work alone and keeps its result, "second", until stepCompletion hands it on.
        QVERIFY(held->stepWork());
        QCOMPARE(steps, QStringList({"second work"}));
        QVERIFY(held->stepCompletion());
        QCOMPARE(steps, QStringList({"second work", "completion second"}));

        // Each ran once: the cell is empty now.
        QVERIFY(!held->stepWork());
        QVERIFY(!held->stepCompletion());
        QVERIFY(!held->step());
        QCOMPARE(steps.size(), 2);
    }

    // A completion that hands the runner its next piece of work replaces the cell's pair while
    // it runs; the step it runs in must not be affected.
    void aHeldCompletionMayQueueTheNextWork()
    {
        auto held = std::make_shared<EmergencyWorkRunner::Held>();
        const EmergencyWorkRunner runner = EmergencyWorkRunner::deferred(held);
        QStringList steps;
        const QString first = QStringLiteral("first");
        // The string is captured by value so that it lives inside the completion itself. If the
        // step left the completion in the cell while running it, the nested run would destroy it
        // and the last append would read a dead string.
        runner.run([first] { return first; }, [&steps, &runner, first](const QString& result) {
            steps.append(result);
            runner.run([] { return 2; }, [&steps](int next) { steps.append(QStringLiteral("next %1").arg(next)); });
            // What this completion captured is still there after it handed on.
            steps.append(first + QStringLiteral(" (again)"));
        });

        // One step runs the work and its completion together. The pair queued from within is left
        // for the next step, so "next 2" is still absent here.
        QVERIFY(held->step());
        QCOMPARE(steps, QStringList({"first", "first (again)"}));
        QVERIFY(held->step());
        QCOMPARE(steps, QStringList({"first", "first (again)", "next 2"}));
        QVERIFY(!held->step());
    }

    void backgroundWorksOnItsQueueAndCompletesOnTheMainThreadLater()
    {
        auto queue = std::make_shared<SerialQueue>(QStringLiteral("runner test"));
        const EmergencyWorkRunner runner = EmergencyWorkRunner::background(queue);
        // Atomic because the queue's thread sets it while the main thread polls it. The plain
        // workOnQueue is written before it, so its value is visible once the loop has seen true.
        std::atomic<bool> workDone = false;
        bool workOnQueue = false;
        std::optional<int> result;
        bool completionOnMain = false;

        runner.run(
            [&] {
                workOnQueue = queue->isCurrent() && !MainThread::isCurrent();
                workDone = true;
                return 42;
            },
            [&](int value) {
                result = value;
                completionOnMain = MainThread::isCurrent();
            });
        // The work has finished and posted its completion, but the completion waits for the
        // main thread's event loop.
        while (!workDone)
            std::this_thread::yield();
        // The polling loop above only yields and runs no events; waiting with an event loop there
        // could deliver the completion and defeat this check.
        QVERIFY(!result);

        QVERIFY(test::waitUntil([&] { return result.has_value(); }));
        QCOMPARE(*result, 42);
        QVERIFY(workOnQueue);
        QVERIFY(completionOnMain);
    }

    void processWideRunnersEachHaveTheirOwnQueue()
    {
        const struct {
            const EmergencyWorkRunner& runner;
            const char* label;
        } runners[] = {
            {EmergencyWorkRunner::emergency(), "com.mirtel.AppState.emergency"},
            {EmergencyWorkRunner::consent(), "com.mirtel.AppState.consent"},
            {EmergencyWorkRunner::blockers(), "com.mirtel.AppState.blockers"},
            {EmergencyWorkRunner::interactiveSleep(), "com.mirtel.AppState.interactiveSleep"},
        };
        for (const auto& [runner, label] : runners) {
            QCOMPARE(runner.kind(), EmergencyWorkRunner::Kind::background);
            QVERIFY(runner.queue());
            QCOMPARE(runner.queue()->label(), QString::fromLatin1(label));
        }
        // The accessor must return the same object on each call, not an equal copy.
        QCOMPARE(&EmergencyWorkRunner::emergency(), &EmergencyWorkRunner::emergency());

        std::optional<bool> onMain;
        // The work returns whether it ran on the main thread, so the final value is true only if
        // the work ran elsewhere and the completion on the main thread.
        EmergencyWorkRunner::blockers().run([] { return MainThread::isCurrent(); }, [&](bool workOnMain) {
            onMain = !workOnMain && MainThread::isCurrent();
        });
        QVERIFY(test::waitUntil([&] { return onMain.has_value(); }));
        QVERIFY(*onMain);
    }
};

QUELVAR_TEST(EmergencyWorkRunnerTest);
#include "EmergencyWorkRunnerTest.moc"
