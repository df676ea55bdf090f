#pragma once

#include "monitors/SleepBlocker.h"

#include <QList>

namespace quelvar {

// Asks the processes that hold sleep-preventing assertions to quit.
class BlockerTerminating {
public:
    virtual ~BlockerTerminating() = default;
    // The ids that were asked to quit or sent SIGTERM, ascending; empty when none was.
    virtual QList<qint32> terminate(const QList<SleepBlocker>& blockers) = 0;
};

} // namespace quelvar
