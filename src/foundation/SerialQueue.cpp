#include "foundation/SerialQueue.h"

#include "foundation/GuardedCall.h"
#include "foundation/Logger.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <pthread.h>

namespace quelvar {

namespace {

const Logger& serialQueueLogger()
{
    static const Logger instance(QStringLiteral("SerialQueue"));
    return instance;
}

// Linux thread names hold 15 bytes; cut at a character boundary so the name stays valid UTF-8.
QByteArray threadName(const QString& label)
{
    QByteArray name = label.toUtf8();
    if (name.size() <= 15)
        return name;
    qsizetype length = 15;
    while (length > 0 && (static_cast<unsigned char>(name.at(length)) & 0xC0) == 0x80)
        --length;
    return name.left(length);
}

// The queue whose worker this thread is; null on every other thread. Each worker sets it once,
// so it needs no lock, and it stays right across the workers a queue starts one after another.
thread_local const void* t_currentQueue = nullptr;

} // namespace

// Every field below the mutex is guarded by it.
//
// The worker's life: `async` starts one when `workerAlive` is false; the worker sets it false
// itself, under the lock, in the same step in which it finds the queue still empty after its
// idle time-out, and then only returns. So an item submitted at any moment either finds a worker
// that will still look at the queue, or finds none and starts one: it is never left behind.
// The ended worker's std::thread is joined by whoever replaces or destroys it, outside the lock.
struct SerialQueue::Private {
    QString label;
    std::chrono::milliseconds idleTimeout;
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable becameIdle;
    std::deque<std::function<void()>> pending;
    bool running = false;
    bool stopping = false;
    bool workerAlive = false;
    std::thread worker;

    void run();
    void runItem(const std::function<void()>& work) const;
    // Under the lock. The thread it replaces, to be joined once the lock is released.
    std::thread startWorker(QString& failure);
};

void SerialQueue::Private::run()
{
    t_currentQueue = this;
    const QByteArray name = threadName(label);
    pthread_setname_np(pthread_self(), name.constData());

    std::unique_lock lock(mutex);
    for (;;) {
        const bool woken = workAvailable.wait_for(lock, idleTimeout, [this] { return stopping || !pending.empty(); });
        if (!woken || stopping) {
            workerAlive = false;
            return;
        }
        std::function<void()> work = std::move(pending.front());
        pending.pop_front();
        running = true;
        lock.unlock();
        runItem(work);
        // The item's captures go before the queue counts as idle, so a waiter sees their effects.
        work = nullptr;
        lock.lock();
        running = false;
        if (pending.empty())
            becameIdle.notify_all();
    }
}

void SerialQueue::Private::runItem(const std::function<void()>& work) const
{
    // An exception must not escape the worker: that would end the whole process.
    runGuarded(serialQueueLogger(), [this] { return QStringLiteral("Work on queue %1").arg(label); }, work);
}

std::thread SerialQueue::Private::startWorker(QString& failure)
{
    std::thread ended = std::move(worker);
    try {
        worker = std::thread([this] { run(); });
        workerAlive = true;
    } catch (const std::system_error& error) {
        // The work stays queued; the next submission tries again.
        failure = QString::fromLocal8Bit(error.what());
    }
    return ended;
}

SerialQueue::SerialQueue(QString label, std::chrono::milliseconds idleTimeout)
    : d(std::make_unique<Private>())
{
    d->label = std::move(label);
    d->idleTimeout = idleTimeout;
}

SerialQueue::~SerialQueue()
{
    std::deque<std::function<void()>> dropped;
    std::thread worker;
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
        dropped.swap(d->pending);
        worker = std::move(d->worker);
        d->becameIdle.notify_all();
    }
    d->workAvailable.notify_all();
    // Dropped work is destroyed here, outside the lock, since its captures may do anything.
    dropped.clear();
    if (isCurrent()) {
        // Destroyed by its own work item: joining would wait for itself, and the worker still
        // reads the shared state once the item returns, so that state is left to it.
        serialQueueLogger().error("Queue %s destroyed on its own worker thread", d->label);
        worker.detach();
        (void)d.release();
        return;
    }
    if (worker.joinable())
        worker.join();
}

const QString& SerialQueue::label() const
{
    return d->label;
}

void SerialQueue::async(std::function<void()> work)
{
    if (!work)
        return;
    std::thread ended;
    QString failure;
    {
        std::lock_guard lock(d->mutex);
        if (d->stopping)
            return;
        d->pending.push_back(std::move(work));
        if (!d->workerAlive)
            ended = d->startWorker(failure);
    }
    d->workAvailable.notify_one();
    if (!failure.isEmpty())
        serialQueueLogger().error("Queue %s cannot start its thread (%s); its work waits for the next item", d->label, failure);
    // A worker that ended after its idle time-out has nothing left to do but return.
    if (ended.joinable())
        ended.join();
}

void SerialQueue::waitUntilIdle()
{
    Q_ASSERT_X(!MainThread::isCurrent(), "SerialQueue::waitUntilIdle", "the main thread never waits for a queue");
    if (isCurrent()) {
        serialQueueLogger().error("waitUntilIdle called on queue %s from its own worker; it would never return", d->label);
        return;
    }
    std::unique_lock lock(d->mutex);
    // Without a worker nothing is running; only a worker that could not be started leaves work
    // behind, and waiting for it would never end.
    d->becameIdle.wait(lock, [this] { return d->stopping || !d->workerAlive || (d->pending.empty() && !d->running); });
}

bool SerialQueue::isCurrent() const
{
    return t_currentQueue == d.get();
}

bool SerialQueue::hasWorker() const
{
    std::lock_guard lock(d->mutex);
    return d->workerAlive;
}

} // namespace quelvar
