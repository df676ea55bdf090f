#pragma once

#include "platform/ProcessList.h"

#include <optional>
#include <string_view>

namespace quelvar {

// The process table read from procfs. Each reader opens only what it needs: the kernel record
// and the processor time are one `stat` file, whose owner is the process's effective user; a
// `stat` file owned by root may stand for a process that is not dumpable (the kernel hands their
// files to root), so only for those is the effective user read from the status record. The
// executable path and name are one link. The boot time that start times count from is read once.
// The status record is the `status` file (effective owner, parent, name); the current folder is
// the `cwd` link; the argument record is built from `cmdline` and the `exe` link. A pass over the
// whole table (records()) reads each process's `stat` file and nothing else: one open, one read.
class ProcfsProcessList final : public ProcessList {
public:
    // `procRoot` is where procfs is mounted; tests point it at a prepared folder. Signal probes
    // always go to the real kernel.
    explicit ProcfsProcessList(const QByteArray& procRoot = QByteArrayLiteral("/proc"));
    ~ProcfsProcessList() override;
    ProcfsProcessList(const ProcfsProcessList&) = delete;
    ProcfsProcessList& operator=(const ProcfsProcessList&) = delete;

    // Linux keeps 15 bytes of a command name (16 with the terminating NUL).
    qsizetype commandNameLimit() const override { return 15; }
    QList<qint32> allPIDs() const override;
    QList<Record> records() const override;
    std::optional<QByteArray> executablePath(qint32 pid) const override;
    QByteArray processName(qint32 pid) const override;
    std::optional<KernelInfo> kernelInfo(qint32 pid) const override;
    // One `stat` file: user and system time (fields 14 and 15, in clock ticks) and its owner.
    std::optional<CpuTime> cpuTime(qint32 pid) const override;
    SignalProbe probeSignal(qint32 pid) const override;
    std::optional<Status> status(qint32 pid) const override;
    std::optional<QByteArray> workingDirectory(qint32 pid) const override;
    std::optional<QByteArray> argumentRecord(qint32 pid) const override;

private:
    struct StatRecord;
    // The `stat` record and its process's effective user; absent when gone or unreadable.
    std::optional<StatRecord> readStat(qint32 pid) const;
    // The effective user of the process whose `stat` file, owned by `fileOwner`, is open as
    // `statFd` and reads `record`; absent when it cannot be told.
    std::optional<quint32> effectiveUid(qint32 pid, int statFd, quint32 fileOwner, std::string_view record) const;
    std::optional<QByteArray> readLink(qint32 pid, const char* name) const;
    // An open descriptor of the process's entry `name`, or -1.
    int openEntry(qint32 pid, const char* name) const;

    quint64 startTimeMicroseconds(quint64 ticksSinceBoot) const;
    quint64 nanoseconds(quint64 ticks) const;
    // The record of process `pid` from the text of its `stat` file; absent when malformed.
    std::optional<Record> parseRecord(qint32 pid, std::string_view text) const;

    int m_rootFd = -1;
    std::optional<quint64> m_bootTime; // seconds since 1970
    quint64 m_ticksPerSecond = 0;
};

} // namespace quelvar
