#include "support/SeededSchedules.h"

namespace quelvar::test {

QString firstScheduleFault(const char* firstSeedVariable, int schedules, const std::function<QString(quint32)>& run)
{
    const auto firstSeed = quint32(qEnvironmentVariableIntValue(firstSeedVariable));
    for (int schedule = 0; schedule < schedules; ++schedule) {
        const quint32 seed = firstSeed + quint32(schedule);
        if (const QString fault = run(seed); !fault.isEmpty())
            return QStringLiteral("seed %1: %2").arg(seed).arg(fault);
    }
    return {};
}

} // namespace quelvar::test
