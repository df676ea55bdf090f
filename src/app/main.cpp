#include "Version.h"
#include "app/AppDelegate.h"
#include "app/ApplicationPlatform.h"
#include "foundation/LogFile.h"
#include "foundation/Logger.h"
#include "platform/linux/TerminationSignals.h"

#include <QApplication>

using namespace quelvar;

namespace {

const Logger& logger()
{
    static const Logger instance(QStringLiteral("Launch"));
    return instance;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelvar"));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    // A menu-bar utility: closing its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    LogFile logFile;
    ScopedLogSink logFileSink(&logFile);

    ApplicationPlatform platform;
    AppDelegate delegate(platform.platform());

    // SIGTERM, SIGINT and SIGHUP take the normal termination path, so power state is put back in
    // order before the process ends.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [](int signalNumber) {
        logger().info("Signal %{public}d received — quitting", signalNumber);
        QCoreApplication::quit();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });

    QMetaObject::invokeMethod(&app, [&delegate] { delegate.applicationDidFinishLaunching(); }, Qt::QueuedConnection);
    return app.exec();
}
