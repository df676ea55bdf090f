#pragma once

#include "monitors/SleepBlocker.h"

#include <QList>

namespace quelvar {

// What the emergency code and the work sampler need of the sleep-blocker monitor.
class SleepBlockerMonitorProtocol {
public:
    virtual ~SleepBlockerMonitorProtocol() = default;
    // Callable from any thread.
    virtual QList<SleepBlocker> currentBlockers() const = 0;
};

} // namespace quelvar
