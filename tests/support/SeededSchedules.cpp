/*
 * Runs a callback over consecutive seeds with one log category muted, and reports the first fault
 * with its seed.
 */
#include "support/SeededSchedules.h"

#include <QLoggingCategory>

namespace quelvar::test {

QString firstScheduleFault(const char* firstSeedVariable, int schedules, const QString& quietCategory,
                           const std::function<QString(quint32)>& run)
{
    QLoggingCategory::setFilterRules(QStringLiteral("com.mirtel.%1*=false").arg(quietCategory));
    const auto firstSeed = quint32(qEnvironmentVariableIntValue(firstSeedVariable));
    QString fault;
    for (int schedule = 0; schedule < schedules && fault.isEmpty(); ++schedule) {
        // With the variable at 40 and three schedules, the seeds are 40, 41 and 42.
        const quint32 seed = firstSeed + quint32(schedule);
        if (const QString found = run(seed); !found.isEmpty())
            fault = QStringLiteral("seed %1: %2").arg(seed).arg(found);
    }
    // Replaces the muting rule with an empty set before returning, fault or not.
    QLoggingCategory::setFilterRules(QString());
    return fault;
}

} // namespace quelvar::test
