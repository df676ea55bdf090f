#include "foundation/MainThread.h"

#include "foundation/GuardedCall.h"
#include "foundation/Logger.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <deque>
#include <mutex>

namespace quelvar::MainThread {

namespace {

const Logger& mainThreadLogger()
{
    static const Logger instance(QStringLiteral("MainThread"));
    return instance;
}

// Work waits here, under our own lock, rather than inside the event Qt posts: the hand-over is then
// visible to the thread sanitizer (Qt is not built with it), and the event carries nothing.
struct Posted {
    std::function<void()> work;
    std::source_location origin;
};

struct PostedQueue {
    std::mutex mutex;
    std::deque<Posted> items;
};

PostedQueue& postedQueue()
{
    static PostedQueue queue;
    return queue;
}

// Runs the posted work on the main thread. Qt delivers each call by name, through its own code
// only, so nothing the thread sanitizer watches is written on one thread and read on the other
// outside our lock.
class PostedWorkRunner final : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void runNext();
};

PostedWorkRunner& postedWorkRunner(QCoreApplication& application)
{
    static PostedWorkRunner* runner = [&application] {
        auto* made = new PostedWorkRunner;
        made->moveToThread(application.thread());
        return made;
    }();
    return *runner;
}

// One call a posted item, so the items run in the order they were posted.
void PostedWorkRunner::runNext()
{
    Posted posted;
    {
        PostedQueue& queue = postedQueue();
        std::lock_guard lock(queue.mutex);
        if (queue.items.empty())
            return;
        posted = std::move(queue.items.front());
        queue.items.pop_front();
    }
    runGuarded(
        mainThreadLogger(),
        [&posted] {
            return QStringLiteral("Work posted to the main thread from %1:%2")
                .arg(QFileInfo(QString::fromUtf8(posted.origin.file_name())).fileName())
                .arg(posted.origin.line());
        },
        posted.work);
}

} // namespace

bool isCurrent()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void post(std::function<void()> work, std::source_location origin)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        // Before the application exists or after it is gone there is no loop to run the work.
        mainThreadLogger().error("No application object; dropping work posted to the main thread");
        return;
    }
    {
        PostedQueue& queue = postedQueue();
        std::lock_guard lock(queue.mutex);
        queue.items.push_back({std::move(work), origin});
    }
    QMetaObject::invokeMethod(&postedWorkRunner(*application), "runNext", Qt::QueuedConnection);
}

void post(QObject* context, std::function<void()> work, std::source_location origin)
{
    // The guard is made on the caller's thread, while `context` is known to be alive.
    QPointer<QObject> guard(context);
    post(
        [guard, work = std::move(work)] {
            if (guard)
                work();
        },
        origin);
}

} // namespace quelvar::MainThread

#include "MainThread.moc"
