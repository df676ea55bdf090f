#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <optional>

namespace quelvar {

// The kernel's table of processes. Every reader answers for one process at the moment it is
// asked: a process can end between two reads, so each reader has its own "gone or unreadable"
// value and none of them fails a whole scan. Texts come as the kernel's bytes; decoding and
// cleaning them is the caller's business. Safe to call from any thread.
class ProcessList {
public:
    // What the kernel records about a process.
    struct KernelInfo {
        quint32 uid = 0; // effective user id of the owner
        QByteArray comm; // the kernel's short command name, as stored (see commandNameLimit)
        quint64 startTime = 0; // start in microseconds since 1970; 0 when unknown

        bool operator==(const KernelInfo&) const = default;
    };

    // The process's status record: who it runs as, who started it and its name.
    struct Status {
        quint32 effectiveUid = 0;
        qint32 parentPID = 0;
        QByteArray name; // the kernel's short command name, as stored

        bool operator==(const Status&) const = default;
    };

    // One process as the table's cheapest pass shows it: the kernel's one-line record, without its
    // owner (telling the owner costs a further read; a reader asks for it where it matters).
    struct Record {
        qint32 pid = 0;
        qint32 parentPID = 0;
        QByteArray comm; // the kernel's short command name, as stored
        bool kernelThread = false;
        quint64 cpuNanoseconds = 0; // user and system time since the process started
        quint64 startTime = 0; // start in microseconds since 1970; 0 when unknown
        // Changes when the process starts another program in its place (which keeps its id and
        // start time), so a reader may keep what it learned of the process until this changes.
        quint64 programMark = 0;

        bool operator==(const Record&) const = default;
    };

    // Processor time a process has used, read together with its owner.
    struct CpuTime {
        quint32 uid = 0; // effective user id of the owner
        quint64 nanoseconds = 0; // user and system time since the process started

        bool operator==(const CpuTime&) const = default;
    };

    // The result of probing a process with signal 0, which tests existence and permission
    // without delivering anything.
    enum class SignalProbe {
        succeeded, // the process exists and this user may signal it
        permissionDenied, // the process exists but belongs to someone this user may not signal
        noSuchProcess,
    };

    virtual ~ProcessList() = default;

    // The most bytes of a command name the kernel keeps: a command name this long may have been
    // cut from a longer one.
    virtual qsizetype commandNameLimit() const = 0;

    // Ids of every process; empty when the table cannot be read.
    virtual QList<qint32> allPIDs() const = 0;
    // Every process's record in one pass, in the order of allPIDs(); a process that ends or cannot
    // be read mid-pass is left out. Empty when the table cannot be read.
    virtual QList<Record> records() const = 0;
    // The full path of the process's executable; absent when gone or not readable.
    virtual std::optional<QByteArray> executablePath(qint32 pid) const = 0;
    // The process's own name (the file name of its executable, not cut to the kernel's short
    // command name); empty when gone or not readable.
    virtual QByteArray processName(qint32 pid) const = 0;
    // Absent when the process is gone or its record cannot be read.
    virtual std::optional<KernelInfo> kernelInfo(qint32 pid) const = 0;
    // Absent when the process is gone or its record cannot be read.
    virtual std::optional<CpuTime> cpuTime(qint32 pid) const = 0;
    // Ids below 1 name process groups to the kernel; they are answered with noSuchProcess and
    // never probed.
    virtual SignalProbe probeSignal(qint32 pid) const = 0;
    // Absent when the process is gone or its status cannot be read.
    virtual std::optional<Status> status(qint32 pid) const = 0;
    // The full path of the process's current folder; absent when gone or not readable.
    virtual std::optional<QByteArray> workingDirectory(qint32 pid) const = 0;
    // The process's argument record: the argument count (32-bit, little-endian), the executable
    // path, one or more NULs, then each argument followed by a NUL (the last one may lack it).
    // Absent when the process is gone, has no arguments (a kernel thread) or hides them. Costly:
    // read it only for processes whose arguments matter.
    virtual std::optional<QByteArray> argumentRecord(qint32 pid) const = 0;
};

} // namespace quelvar
