#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace quelvar {

// A serial background queue: one worker thread that runs submitted work one item at a time, in
// the order submitted. Results come back to the main thread through a queued call. All program
// state lives on the main thread; work on the queue reads what it was given and returns a value.
//
// The worker thread exists only while there is work: the first item starts it, and it ends once
// the queue has been empty for `idleTimeout`, so a program holding many queues that are seldom
// used keeps no threads for them. Items still run one at a time and in order across workers.
//
// The main thread never waits for a queue (asserted in debug builds): blocking the event loop on
// slow work is what the queue exists to prevent. Destroying the queue lets the item that is
// running finish, drops the rest, and joins the worker.
class SerialQueue {
public:
    static constexpr std::chrono::milliseconds kDefaultIdleTimeout{5000};

    explicit SerialQueue(QString label, std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const;

    void async(std::function<void()> work);

    // Runs `work` on the queue and hands its result to `onMain` on the main thread, unless
    // `context` was destroyed meanwhile.
    template <class Result>
    void async(std::function<Result()> work, QObject* context, std::function<void(Result)> onMain);

    // Blocks the calling thread until every item submitted so far has run. Never on the main
    // thread; tests wait with the event-loop helper instead.
    void waitUntilIdle();

    // True on this queue's worker thread.
    bool isCurrent() const;
    // True while a worker thread exists: from the first item submitted until the queue has
    // stayed empty for its idle time-out.
    bool hasWorker() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quelvar

#include "foundation/MainThread.h"

namespace quelvar {

template <class Result>
void SerialQueue::async(std::function<Result()> work, QObject* context, std::function<void(Result)> onMain)
{
    // The guard is made here, on the submitting thread, and only read on the main thread.
    QPointer<QObject> guard(context);
    async([work = std::move(work), guard, onMain = std::move(onMain)]() mutable {
        Result result = work();
        MainThread::post([guard, onMain = std::move(onMain), result = std::move(result)]() mutable {
            if (guard)
                onMain(std::move(result));
        });
    });
}

} // namespace quelvar
