#include "foundation/MainThread.h"

#include "foundation/Logger.h"

#include <QCoreApplication>
#include <QThread>

namespace quelvar::MainThread {

namespace {

const Logger& logger()
{
    static const Logger instance(QStringLiteral("MainThread"));
    return instance;
}

} // namespace

bool isCurrent()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void post(std::function<void()> work)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        // Before the application exists or after it is gone there is no loop to run the work.
        logger().error("No application object; dropping work posted to the main thread");
        return;
    }
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

void post(QObject* context, std::function<void()> work)
{
    // The guard is made on the caller's thread, while `context` is known to be alive.
    QPointer<QObject> guard(context);
    post([guard, work = std::move(work)] {
        if (guard)
            work();
    });
}

} // namespace quelvar::MainThread
