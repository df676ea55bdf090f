#pragma once

#include "monitors/SleepBlockerMonitorProtocol.h"

#include <QSet>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace quelvar {

class Logger;
class PowerAssertions;
class ProcessIdentity;
class ProcessList;

// Lists the power assertions of other processes that keep the machine from sleeping. It keeps no
// state of its own and every call works on its own data, so the main thread and background
// queues may call it at once (the injected services are safe from any thread).
class SleepBlockerMonitor final : public SleepBlockerMonitorProtocol {
public:
    // What the kernel tells about a process, cleaned for display.
    struct ProcInfo {
        quint32 uid = 0;
        QString comm;
        quint64 startTime = 0; // microseconds since 1970

        bool operator==(const ProcInfo&) const = default;
    };

    // One process's entry of the assertion table: the process number as the table holds it (its
    // integer value) and its assertion records.
    struct ProcessAssertions {
        qint64 processNumber = 0;
        QList<QVariantMap> records;
    };
    using AssertionsByProcess = QList<ProcessAssertions>;

    // The work of one read is bounded: at most this many holder processes, this many records each.
    static constexpr int kHolderCap = 50;
    static constexpr int kRecordsPerProcessCap = 10;
    // Texts read from other processes are cut to this many characters (plus an ellipsis).
    static constexpr qsizetype kTextCharacterLimit = 200;

    SleepBlockerMonitor(PowerAssertions& powerAssertions, const ProcessList& processes, const ProcessIdentity& identity);

    QList<SleepBlocker> currentBlockers() const override;

    // The holders listed in `table`, leaving out the process `ownPID`; ownership is judged
    // against `ownUID`. Sorted by pid, each process's records in table order.
    QList<SleepBlocker> blockers(const AssertionsByProcess& table, qint32 ownPID, quint32 ownUID) const;
    // Absent when the process is gone or its record cannot be read.
    std::optional<ProcInfo> procInfo(qint32 pid) const;
    // Empty when the name cannot be read.
    QString processName(qint32 pid) const;

    // The assertion types that keep the machine from sleeping. Display-sleep assertions do not.
    static const QSet<QString>& sleepBlockingTypes();
    // Cleans a text read from another process: control, format, line and paragraph separator
    // characters are removed; beyond 200 user-perceived characters the text is cut to 200 and
    // "…" is added.
    static QString sanitize(const QString& text);
    // The by-process table in the shape the monitor reads it: a dictionary from numbers to lists
    // of dictionaries. Anything else, anywhere in it, makes the whole table unreadable.
    static std::optional<AssertionsByProcess> assertionsByProcess(const QVariant& table);

private:
    static const Logger& logger();

    PowerAssertions* m_powerAssertions;
    const ProcessList* m_processes;
    const ProcessIdentity* m_identity;
};

} // namespace quelvar
