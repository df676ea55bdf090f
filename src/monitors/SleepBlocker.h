#pragma once

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

namespace quelvar {

// One power assertion that keeps the machine from sleeping, with the process that holds it.
struct SleepBlocker {
    qint32 pid = 0;
    QString processName; // empty when it cannot be read
    QString assertionType;
    QString assertionName; // empty when the assertion has none
    bool isOwnedByCurrentUser = false;
    QString commName; // the kernel's short command name; empty when it cannot be read
    quint64 startTime = 0; // microseconds since 1970; 0 when it cannot be read
    // The most bytes of a command name the process table keeps, so a command name this long may
    // have been cut; 0 when not known, and then a command name is never taken as cut.
    qsizetype commNameLimit = 0;

    // The label shown for the holder: its process name, else its command name, which is widened
    // to the assertion's first word when the command name fills the table's limit (it may have
    // been cut) and the assertion name carries it in full; "PID <n>" when nothing names it.
    QString displayName() const;

    bool operator==(const SleepBlocker&) const = default;
};

size_t qHash(const SleepBlocker& blocker, size_t seed = 0) noexcept;

} // namespace quelvar
