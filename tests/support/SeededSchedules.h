#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace quelvar::test {

// Runs `schedules` random schedules of a loop, seeded one after another from the number in the
// environment variable `firstSeedVariable` (0 when unset, so a failing seed can be run alone),
// and stops at the first that leaves a fault. The loop's log category (`quietCategory`, as its
// Logger names it) is silenced meanwhile: thousands of schedules would write hundreds of
// thousands of lines. Returns "seed N: fault", or empty when every schedule settled as it should.
QString firstScheduleFault(const char* firstSeedVariable, int schedules, const QString& quietCategory,
                           const std::function<QString(quint32 seed)>& run);

} // namespace quelvar::test
