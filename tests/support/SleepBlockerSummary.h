#pragma once

#include "monitors/SleepBlocker.h"

#include <QList>
#include <QStringList>

namespace quelvar::test {

// "pid type name" per blocker, for compact comparisons of blocker lists.
QStringList sleepBlockerSummary(const QList<SleepBlocker>& blockers);

} // namespace quelvar::test
