#pragma once

#include "monitors/SleepBlockerMonitor.h"

#include <QString>

#include <optional>

namespace quelvar {

// Who a process is now, read exactly as the sleep-blocker monitor read it when it listed the
// process, so a recorded holder and a fresh reading compare field for field.
class ProcessIdentityProbing {
public:
    virtual ~ProcessIdentityProbing() = default;
    // The process's name, cleaned; empty when it cannot be read.
    virtual QString processName(qint32 pid) const = 0;
    // Owner, command name and start time; absent when the process cannot be read.
    virtual std::optional<SleepBlockerMonitor::ProcInfo> procInfo(qint32 pid) const = 0;
};

} // namespace quelvar
