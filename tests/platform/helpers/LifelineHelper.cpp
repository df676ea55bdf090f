// Stands in for the program in the lifeline tests: arms a watchdog whose shell runs the script
// given as the only argument, then waits to be killed.
#include "platform/linux/PosixLifelineLauncher.h"
#include "services/DisableSleepWatchdog.h"

#include <QString>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    quelvar::PosixLifelineLauncher launcher;
    quelvar::DisableSleepWatchdog watchdog(launcher, QString::fromLocal8Bit(argv[1]));
    if (!watchdog.arm())
        return 1;
    for (;;)
        ::pause();
}
