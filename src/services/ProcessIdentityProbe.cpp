/*
 * Forwards both identity reads unchanged to the sleep-blocker monitor, kept by address only, so
 * the monitor must outlive the probe.
 */
#include "services/ProcessIdentityProbe.h"

namespace quelvar {

ProcessIdentityProbe::ProcessIdentityProbe(const SleepBlockerMonitor& monitor)
    : m_monitor(&monitor)
{
}

QString ProcessIdentityProbe::processName(qint32 pid) const
{
    return m_monitor->processName(pid);
}

std::optional<SleepBlockerMonitor::ProcInfo> ProcessIdentityProbe::procInfo(qint32 pid) const
{
    return m_monitor->procInfo(pid);
}

} // namespace quelvar
