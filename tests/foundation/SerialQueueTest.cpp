#include "foundation/SerialQueue.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <atomic>
#include <thread>

#include <pthread.h>

using namespace quelvar;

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

    void resultReachesTheMainThreadOnlyWhileItsContextLives()
    {
        SerialQueue queue(QStringLiteral("results"));
        std::atomic<bool> release = false;
        queue.async([&] {
            while (!release)
                std::this_thread::yield();
        });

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
        bool done = false;
        bool sawDone = false;
        std::thread waiter([&] {
            queue.async([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                done = true;
            });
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
        std::atomic<int> laterItemsRun = 0;
        auto queue = std::make_unique<SerialQueue>(QStringLiteral("teardown"));
        queue->async([&] {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished = true;
        });
        for (int i = 0; i < 5; ++i)
            queue->async([&] { ++laterItemsRun; });
        while (!started)
            std::this_thread::yield();

        queue.reset();
        QVERIFY(finished);
        QCOMPARE(laterItemsRun.load(), 0);
    }
};

QUELVAR_TEST(SerialQueueTest);
#include "SerialQueueTest.moc"
