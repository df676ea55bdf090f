// The yardstick for the program's running cost: the least a Qt tray program can be. One
// QApplication, one QSystemTrayIcon and one name on the session bus, nothing else, so that
// scripts/measure-cost can set the program's CPU time, wakeups, threads, memory and start-up
// beside what Qt itself costs on the same machine, display and buses. With --tick-every-second it
// also runs an empty one-second timer, the least a countdown that shows seconds can cost.

#include <QApplication>
#include <QColor>
#include <QDBusConnection>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("baretray"));
    QApplication::setQuitOnLastWindowClosed(false);

    // A tray shows nothing without an icon; a plain square costs no file and no image plugin.
    QPixmap square(22, 22);
    square.fill(QColor(0x30, 0x60, 0x90));
    QSystemTrayIcon tray{QIcon(square)};
    tray.show();

    QTimer tick;
    if (argc > 1 && std::strcmp(argv[1], "--tick-every-second") == 0) {
        tick.setTimerType(Qt::CoarseTimer);
        tick.setInterval(1000);
        QObject::connect(&tick, &QTimer::timeout, [] {});
        tick.start();
    }

    // Taken last, as the program takes its own: owning it says that start-up is over.
    const QString busName = QStringLiteral("com.mirtel.baretray");
    if (!QDBusConnection::sessionBus().registerService(busName)) {
        std::fprintf(stderr, "baretray: cannot own %s on the session bus\n", qPrintable(busName));
        return EXIT_FAILURE;
    }
    return app.exec();
}
