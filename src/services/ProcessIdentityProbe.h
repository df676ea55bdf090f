#pragma once

#include "services/ProcessIdentityProbing.h"

namespace quelvar {

// Reads identities through the sleep-blocker monitor that lists the holders, so both sides read
// the same source in the same way.
class ProcessIdentityProbe final : public ProcessIdentityProbing {
public:
    explicit ProcessIdentityProbe(const SleepBlockerMonitor& monitor);

    QString processName(qint32 pid) const override;
    std::optional<SleepBlockerMonitor::ProcInfo> procInfo(qint32 pid) const override;

private:
    const SleepBlockerMonitor* m_monitor;
};

} // namespace quelvar
