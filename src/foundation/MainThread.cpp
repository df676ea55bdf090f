#include "foundation/MainThread.h"

#include "foundation/GuardedCall.h"
#include "foundation/Logger.h"

#include <QCoreApplication>
#include <QFileInfo>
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

void post(std::function<void()> work, std::source_location origin)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        // Before the application exists or after it is gone there is no loop to run the work.
        logger().error("No application object; dropping work posted to the main thread");
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [work = std::move(work), origin] {
            runGuarded(
                logger(),
                [origin] {
                    return QStringLiteral("Work posted to the main thread from %1:%2")
                        .arg(QFileInfo(QString::fromUtf8(origin.file_name())).fileName())
                        .arg(origin.line());
                },
                work);
        },
        Qt::QueuedConnection);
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
