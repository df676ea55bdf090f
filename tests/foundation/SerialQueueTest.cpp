#include "foundation/SerialQueue.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <pthread.h>

using namespace quelvar;

namespace {

// How many of this process's threads carry `name` now.
int threadsNamed(const QByteArray& name)
{
    int count = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

// For threads other than the main one, which have no event loop to turn while they wait.
bool spinUntil(const std::function<bool()>& condition, std::chrono::seconds deadline = std::chrono::seconds(5))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    return condition();
}

bool spinUntil(const std::atomic<bool>& flag)
{
    return spinUntil([&flag] { return flag.load(); });
}

} // namespace

class SerialQueueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runsWorkInOrderOnItsOwnThread()
    {
        SerialQueue queue(QStringLiteral("com.mirtel.processMonitor"));
        QVERIFY(!queue.isCurrent());
        QList<int> order;
        bool alwaysOnQueue = true;
        for (int i = 0; i < 100; ++i) {
            queue.async([&, i] {
                alwaysOnQueue = alwaysOnQueue && queue.isCurrent() && !MainThread::isCurrent();
                order.append(i);
            });
        }
        QObject context;
        std::optional<QByteArray> threadName;
        queue.async<QByteArray>(
            [] {
                char name[16] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                return QByteArray(name);
            },
            &context, [&](QByteArray name) { threadName = name; });

        QVERIFY(test::waitUntil([&] { return threadName.has_value(); }));
        QCOMPARE(order.size(), 100);
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(order.at(i), i);
        QVERIFY(alwaysOnQueue);
        QCOMPARE(*threadName, QByteArray("com.mirtel.proc"));
    }

    // No thread before the first item, none after a quiet while, and a fresh one for later work.
    void keepsAThreadOnlyWhileThereIsWork()
    {
        const QByteArray name("quelvar.lazy");
        SerialQueue queue(QString::fromLatin1(name), std::chrono::milliseconds(50));
        QVERIFY(!queue.hasWorker());
        QCOMPARE(threadsNamed(name), 0);

        QObject context;
        for (int round = 0; round < 2; ++round) {
            std::optional<bool> onQueue;
            queue.async<bool>([&queue] { return queue.isCurrent(); }, &context, [&](bool current) { onQueue = current; });
            QVERIFY(queue.hasWorker());
            QVERIFY(test::waitUntil([&] { return onQueue.has_value(); }));
            QVERIFY(*onQueue);
            QVERIFY(!queue.isCurrent());

            QVERIFY(test::waitUntil([&] { return !queue.hasWorker() && threadsNamed(name) == 0; }));
        }
    }

    // With no idle time the worker ends whenever the queue runs dry, which here is right after
    // each item: every submission meets the moment the worker decides to end, from two threads at
    // once. Each item must run without help from a later one.
    void anItemSubmittedAsTheWorkerEndsStillRuns()
    {
        SerialQueue queue(QStringLiteral("race"), std::chrono::milliseconds(0));
        constexpr int perThread = 1000;
        std::atomic<int> ran[2] = {0, 0};
        std::atomic<bool> stranded = false;
        const auto submit = [&](int source) {
            for (int i = 1; i <= perThread && !stranded; ++i) {
                queue.async([&ran, source] { ++ran[source]; });
                if (!spinUntil([&] { return ran[source] == i; }))
                    stranded = true;
            }
        };
        std::thread first(submit, 0);
        std::thread second(submit, 1);
        first.join();
        second.join();

        QVERIFY(!stranded);
        QCOMPARE(ran[0].load(), perThread);
        QCOMPARE(ran[1].load(), perThread);
    }

    void resultReachesTheMainThreadOnlyWhileItsContextLives()
    {
        SerialQueue queue(QStringLiteral("results"));
        std::atomic<bool> release = false;
        queue.async([&] { spinUntil(release); });

        auto* doomed = new QObject;
        bool doomedReached = false;
        queue.async<int>([] { return 1; }, doomed, [&](int) { doomedReached = true; });
        QObject context;
        std::optional<int> result;
        bool onMain = false;
        queue.async<int>([] { return 42; }, &context, [&](int value) {
            result = value;
            onMain = MainThread::isCurrent();
        });

        delete doomed;
        release = true;
        QVERIFY(test::waitUntil([&] { return result.has_value(); }));
        QCOMPARE(*result, 42);
        QVERIFY(onMain);
        // Both results were posted in order, so the dropped one has had its turn.
        QVERIFY(!doomedReached);
    }

    void waitUntilIdleBlocksOtherThreadsUntilTheWorkIsDone()
    {
        SerialQueue queue(QStringLiteral("idle"));
        std::atomic<bool> waiting = false;
        bool done = false;
        bool sawDone = false;
        std::thread waiter([&] {
            // The item is still held when the wait begins, so only a wait that lasts sees it done.
            queue.async([&] {
                spinUntil(waiting);
                for (int i = 0; i < 1000; ++i)
                    std::this_thread::yield();
                done = true;
            });
            waiting = true;
            queue.waitUntilIdle();
            sawDone = done;
        });
        waiter.join();
        QVERIFY(sawDone);
    }

    void destroyingLetsTheRunningItemFinishAndDropsTheRest()
    {
        std::atomic<bool> started = false;
        std::atomic<bool> finished = false;
        std::atomic<bool> restDropped = false;
        std::atomic<int> laterItemsRun = 0;
        auto queue = std::make_unique<SerialQueue>(QStringLiteral("teardown"));
        // The running item finishes only once the destructor has dropped the items behind it, so
        // the destructor is known to wait for it.
        queue->async([&] {
            started = true;
            spinUntil(restDropped);
            finished = true;
        });
        {
            const std::shared_ptr<void> dropToken(nullptr, [&](void*) { restDropped = true; });
            for (int i = 0; i < 5; ++i)
                queue->async([&, dropToken] { ++laterItemsRun; });
        }
        QVERIFY(spinUntil(started));

        queue.reset();
        QVERIFY(restDropped);
        QVERIFY(finished);
        QCOMPARE(laterItemsRun.load(), 0);
    }
};

QUELVAR_TEST(SerialQueueTest);
#include "SerialQueueTest.moc"
