/*
 * Formats each blocker as one line in list order; trimming drops the space an empty name leaves.
 */
#include "support/SleepBlockerSummary.h"

namespace quelvar::test {

QStringList sleepBlockerSummary(const QList<SleepBlocker>& blockers)
{
    QStringList lines;
    for (const SleepBlocker& b : blockers)
        lines.append(QStringLiteral("%1 %2 %3").arg(b.pid).arg(b.assertionType, b.assertionName).trimmed());
    return lines;
}

} // namespace quelvar::test
