#pragma once

#include "foundation/Clock.h"
#include "monitors/SleepBlocker.h"

#include <QList>

namespace quelvar {

// One read of the sleep blockers, dated by the instant the read began.
struct BlockerRead {
    QList<SleepBlocker> blockers;
    ContinuousInstant at;

    bool operator==(const BlockerRead&) const = default;
};

} // namespace quelvar
