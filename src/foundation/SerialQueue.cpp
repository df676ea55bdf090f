#include "foundation/SerialQueue.h"

#include "foundation/GuardedCall.h"
#include "foundation/Logger.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace quelvar {

namespace {

const Logger& logger()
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

} // namespace

struct SerialQueue::Private {
    QString label;
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable becameIdle;
    std::deque<std::function<void()>> pending;
    bool running = false;
    bool stopping = false;
    std::thread worker;

    void run();
    void runItem(const std::function<void()>& work) const;
};

void SerialQueue::Private::run()
{
    const QByteArray name = threadName(label);
    pthread_setname_np(pthread_self(), name.constData());

    std::unique_lock lock(mutex);
    for (;;) {
        workAvailable.wait(lock, [this] { return stopping || !pending.empty(); });
        if (stopping)
            return;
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
    runGuarded(logger(), [this] { return QStringLiteral("Work on queue %1").arg(label); }, work);
}

SerialQueue::SerialQueue(QString label)
    : d(std::make_unique<Private>())
{
    d->label = std::move(label);
    d->worker = std::thread([state = d.get()] { state->run(); });
}

SerialQueue::~SerialQueue()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
        dropped.swap(d->pending);
        d->becameIdle.notify_all();
    }
    d->workAvailable.notify_all();
    // Dropped work is destroyed here, outside the lock, since its captures may do anything.
    dropped.clear();
    if (isCurrent()) {
        // Destroyed by its own work item: joining would wait for itself, and the worker still
        // reads the shared state once the item returns, so that state is left to it.
        logger().error("Queue %s destroyed on its own worker thread", d->label);
        d->worker.detach();
        (void)d.release();
        return;
    }
    d->worker.join();
}

const QString& SerialQueue::label() const
{
    return d->label;
}

void SerialQueue::async(std::function<void()> work)
{
    if (!work)
        return;
    {
        std::lock_guard lock(d->mutex);
        if (d->stopping)
            return;
        d->pending.push_back(std::move(work));
    }
    d->workAvailable.notify_one();
}

void SerialQueue::waitUntilIdle()
{
    Q_ASSERT_X(!MainThread::isCurrent(), "SerialQueue::waitUntilIdle", "the main thread never waits for a queue");
    if (isCurrent()) {
        logger().error("waitUntilIdle called on queue %s from its own worker; it would never return", d->label);
        return;
    }
    std::unique_lock lock(d->mutex);
    d->becameIdle.wait(lock, [this] { return d->stopping || (d->pending.empty() && !d->running); });
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == d->worker.get_id();
}

} // namespace quelvar
