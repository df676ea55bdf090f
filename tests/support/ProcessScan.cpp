/*
 * Parses procfs stat files into records and filters them. Both the general scan and the leftover
 * check use one walk over the numeric entries of /proc, which hands each parsed record to a
 * predicate. The walk is no snapshot: processes can start or exit while it runs.
 */
#include "support/ProcessScan.h"

#include "support/TestFiles.h"

#include <QDir>

#include <unistd.h>

namespace quelvar::test {

std::optional<ProcessRecord> readProcess(qint32 pid)
{
    // An unreadable file comes back empty, so a process that is already gone ends as an absent
    // result below.
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name in parentheses may hold spaces and parentheses; the fields after it do not.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // For "42 (a) b) S 1 42 42 0" the last parenthesis stands before S; skipping it and the space
    // leaves S, 1, 42, 42: state, parent, group, session.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 4 || fields[0].isEmpty())
        return std::nullopt;
    return ProcessRecord{pid, fields[0][0], fields[1].toInt(), fields[2].toInt(), fields[3].toInt()};
}

QList<ProcessRecord> processesWhere(const std::function<bool(const ProcessRecord&)>& select)
{
    QList<ProcessRecord> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPID = false;
        const int pid = entry.toInt(&isPID);
        if (!isPID)
            continue;
        // A process that exited after the listing yields no record and is skipped.
        if (const auto record = readProcess(pid); record && select(*record))
            found.append(*record);
    }
    return found;
}

QList<ProcessRecord> leftoverProcesses(const QList<qint32>& groups)
{
    const qint32 self = qint32(::getpid());
    return processesWhere([&](const ProcessRecord& record) {
        // A zombie outside our children belongs to whoever adopted it; it runs nothing.
        return record.parent == self || (groups.contains(record.group) && record.state != 'Z');
    });
}

QString describe(const QList<ProcessRecord>& records)
{
    QStringList lines;
    for (const ProcessRecord& record : records)
        lines.append(QStringLiteral("%1 %2 %3 %4").arg(record.pid).arg(QChar::fromLatin1(record.state)).arg(record.parent).arg(record.group));
    return lines.join(QStringLiteral("; "));
}

} // namespace quelvar::test
