#include "app/AppDelegate.h"
#include "Version.h"
#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxProcessIdentity.h"
#include "platform/linux/TerminationSignals.h"

#include <QApplication>

using namespace quelvar;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelvar"));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    // A menu-bar utility: closing its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    LinuxProcessIdentity identity;
    Platform platform;
    platform.clock = &Clock::system();
    platform.identity = &identity;

    AppDelegate delegate(platform);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [](int signalNumber) {
        Logger(QStringLiteral("Launch")).info("Signal %{public}d received — quitting", signalNumber);
        QCoreApplication::quit();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });

    QMetaObject::invokeMethod(&app, [&delegate] { delegate.applicationDidFinishLaunching(); }, Qt::QueuedConnection);
    return app.exec();
}
