#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace quelvar::test {

// One process as procfs shows it, for tests that must prove no process was left behind.
struct ProcessRecord {
    qint32 pid = 0;
    char state = '?'; // 'Z' for a zombie: exited, not reaped yet
    qint32 parent = 0;
    qint32 group = 0;
    qint32 session = 0;
};

std::optional<ProcessRecord> readProcess(qint32 pid);
// Every process for which `select` holds.
QList<ProcessRecord> processesWhere(const std::function<bool(const ProcessRecord&)>& select);
// Children of this process (zombies included), and live members of the given process groups.
QList<ProcessRecord> leftoverProcesses(const QList<qint32>& groups = {});
// For a failure message: "pid state parent group" of each record.
QString describe(const QList<ProcessRecord>& records);

} // namespace quelvar::test
