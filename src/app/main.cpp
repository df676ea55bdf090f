#include "Version.h"
#include "app/AppDelegate.h"
#include "app/ApplicationPlatform.h"
#include "core/Localization.h"
#include "foundation/LogFile.h"
#include "foundation/Logger.h"
#include "foundation/ProcessLogBuffer.h"
#include "foundation/StringTable.h"
#include "platform/linux/TerminationSignals.h"

#include <QApplication>
#include <QDBusConnection>

#include <csignal>
#include <cstdio>
#include <cstdlib>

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
    // Whatever reads the standard error can go away (a closed terminal, a stopped supervisor). A
    // log line written after that must fail quietly instead of ending the program on its way
    // out, before the quit path has put power state back in order. Children start with default
    // dispositions, so they are not affected.
    std::signal(SIGPIPE, SIG_IGN);
    // SIGTERM, SIGINT and SIGHUP take the normal termination path. The handlers come first, so a
    // request that arrives while the program is still starting waits for the event loop.
    TerminationSignals termination;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelvar"));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    // A menu-bar utility: closing its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // The launch's first choice of texts is read on a worker while the platform connects to the
    // system's services, which is mostly waiting.
    StringTable::readAhead(Localization::systemLanguageCode(), Localization::tableRoot());

    LogFile logFile;
    ScopedLogSink logFileSink(&logFile);
    // This run's lines for a bug report, also when the log file cannot be written.
    ProcessLogBuffer processLog;
    ScopedLogSink processLogSink(&processLog);

    ApplicationPlatform platform;
    if (const QStringList missing = platform.platform().missingInterfaces(); !missing.isEmpty()) {
        logger().error("Cannot start: the platform has no %{public}s", missing.join(QStringLiteral(", ")));
        return EXIT_FAILURE;
    }
    AppDelegate::Options options;
    options.processLog = &processLog;
    // The desktop opens the program's links by starting it with the address as its argument.
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        if (!argument.startsWith(QLatin1Char('-')))
            options.launchURLs.append(argument);
    }
    options.intentsBus = QDBusConnection::sessionBus();
    AppDelegate delegate(platform.platform(), std::move(options));

    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [](int signalNumber) {
        logger().info("Signal %{public}d received — quitting", signalNumber);
        QCoreApplication::quit();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });

    // The launch runs before the event loop starts: the status item and the bus name come first,
    // and what Qt does as its loop starts (accessibility) follows.
    delegate.applicationDidFinishLaunching();
    StringTable::forgetReadAhead();
    termination.startDelivering();
    const int status = app.exec();

    // The battery emergency's worker threads live as long as the process, and work under way on
    // them (a slow consent read, a sleep request) goes on using the services and the platform.
    // The quit path has put the power state back in order and written the settings; the process
    // ends here instead of tearing down what that work still uses. The kernel drops every lock
    // the program held; the single-instance lock and socket are given back first.
    delegate.releaseSingleInstance();
    std::fflush(nullptr);
    std::_Exit(status);
}
