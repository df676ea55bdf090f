#include "services/DisableSleepWatchdog.h"

#include "platform/PowerManagerSwitches.h"

#include <utility>

namespace quelvar {

DisableSleepWatchdog::DisableSleepWatchdog(const Platform& platform)
    : DisableSleepWatchdog(*platform.lifelines)
{
    m_lifelineNeeded = !platform.powerSwitches->sleepDisableEndsWithProgram();
}

DisableSleepWatchdog::DisableSleepWatchdog(LifelineLauncher& launcher, QString command)
    : m_launcher(launcher)
    , m_command(std::move(command))
{
}

DisableSleepWatchdog::~DisableSleepWatchdog() = default;

bool DisableSleepWatchdog::arm()
{
    if (!m_lifelineNeeded) {
        if (!std::exchange(m_unneededLogged, true))
            m_log.debug("disablesleep watchdog not needed: the system clears the flag when the program ends");
        return true;
    }
    if (m_process && m_process->isRunning())
        return true;
    auto launch = m_launcher.launch(QString(shellPath), {QStringLiteral("-c"), m_command});
    if (!launch.process) {
        m_log.error("disablesleep watchdog failed to start: %s", launch.error);
        return false;
    }
    // A shell that ended on its own is replaced; letting go of its lifeline wakes nobody.
    m_process = std::move(launch.process);
    m_log.info("disablesleep watchdog armed (pid %d)", m_process->pid());
    return true;
}

void DisableSleepWatchdog::disarm()
{
    if (!m_process)
        return;
    // The shell must be gone before the lifeline closes: closing first would wake it and make it
    // clear the flag.
    if (m_process->isRunning())
        m_process->stop();
    m_process->closeLifeline();
    m_process.reset();
}

} // namespace quelvar
