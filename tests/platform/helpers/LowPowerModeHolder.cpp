// A process that switches the low-power mode on through the real adapter and waits to be killed:
//
//     low_power_mode_holder <bus address> <profile record path>
//
// Prints the switch's status ("0" once it is on, "-" when it could not run) and then waits.

#include "platform/linux/LogindPowerManagerSwitches.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: low_power_mode_holder <bus address> <profile record path>\n");
        return 2;
    }
    const auto bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("holder"));
    quelvar::LogindPowerManagerSwitches switches(bus, QString::fromLocal8Bit(argv[2]));
    const auto run = switches.set(QStringLiteral("-b"), QStringLiteral("lowpowermode"), true);
    if (run.status)
        std::printf("%d\n", *run.status);
    else
        std::printf("- %s\n", qPrintable(run.error));
    std::fflush(stdout);
    return app.exec();
}
