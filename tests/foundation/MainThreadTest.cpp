/*
 * Checks that work posted to the main thread runs there, in posting order, and only if its context
 * object still exists. Nothing posted runs until the test turns the event loop.
 */
#include "foundation/MainThread.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <thread>

using namespace quelvar;

class MainThreadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void postsFromAnyThreadRunInOrderOnTheMainThread()
    {
        QVERIFY(MainThread::isCurrent());
        QList<int> order;
        bool allOnMain = true;
        bool workerIsMain = true;
        std::thread worker([&] {
            workerIsMain = MainThread::isCurrent();
            for (int i = 0; i < 3; ++i) {
                // The index is copied because the loop has moved on, and ended, before the action
                // runs.
                MainThread::post([&, i] {
                    allOnMain = allOnMain && MainThread::isCurrent();
                    order.append(i);
                });
            }
        });
        // After the join all three posts are queued and the worker's result can be read without a
        // race. The main thread has not turned its event loop yet, so the list must still be
        // empty.
        worker.join();
        QVERIFY(!workerIsMain);
        QVERIFY(order.isEmpty());
        QVERIFY(test::waitUntil([&] { return order.size() == 3; }));
        QCOMPARE(order, QList<int>({0, 1, 2}));
        QVERIFY(allOnMain);
    }

    void postWithContextIsDroppedWhenTheContextIsGone()
    {
        auto* doomed = new QObject;
        QObject alive;
        bool doomedRan = false;
        bool aliveRan = false;
        MainThread::post(doomed, [&] { doomedRan = true; });
        // Posted second on purpose: once it has run, the dropped action's turn has passed.
        MainThread::post(&alive, [&] { aliveRan = true; });
        delete doomed;
        QVERIFY(test::waitUntil([&] { return aliveRan; }));
        QVERIFY(!doomedRan);
    }
};

QUELVAR_TEST(MainThreadTest);
#include "MainThreadTest.moc"
