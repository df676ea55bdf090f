/*
 * Picks the label for a sleep blocker from the names known for its process, and hashes the same
 * fields that equality compares.
 */
#include "monitors/SleepBlocker.h"

#include "monitors/MonitorText.h"

#include <algorithm>

namespace quelvar {

QString SleepBlocker::displayName() const
{
    if (!processName.isEmpty())
        return processName;
    if (commName.isEmpty())
        return QStringLiteral("PID %1").arg(pid);
    // The limit counts bytes, hence the UTF-8 size. With a limit of 16, "com.example.help" fills
    // it, so an assertion named "com.example.helper is busy" yields "com.example.helper".
    if (commNameLimit > 0 && commName.toUtf8().size() >= commNameLimit && assertionName.startsWith(commName)) {
        const auto space = std::find_if(assertionName.cbegin(), assertionName.cend(), [](QChar c) { return c.isSpace(); });
        const QString word = assertionName.left(space - assertionName.cbegin());
        if (MonitorText::characterCount(word) > MonitorText::characterCount(commName))
            return word;
    }
    return commName;
}

size_t qHash(const SleepBlocker& blocker, size_t seed) noexcept
{
    return qHashMulti(seed, blocker.pid, blocker.processName, blocker.assertionType, blocker.assertionName,
        blocker.isOwnedByCurrentUser, blocker.commName, blocker.startTime, blocker.commNameLimit);
}

} // namespace quelvar
