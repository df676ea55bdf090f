#pragma once

#include "monitors/WorkingProcess.h"
#include "platform/ProcessorLoad.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace quelvar {

// The rules that turn readings into work: which processes are heavy on the processor, how fast
// the machine uploads, and which processes are listed. Pure functions of their input.
class WorkDetection {
public:
    WorkDetection() = delete;

    // Processor ticks since boot over the whole machine; both counters wrap at 2^32.
    struct CPUTicks {
        quint32 busy = 0;
        quint32 total = 0;

        // Busy is user, nice and system time; total adds idle time. Sums wrap as the counters do.
        static CPUTicks from(const ProcessorLoad::Ticks& ticks);
        bool operator==(const CPUTicks&) const = default;
    };

    struct Identification {
        QString name;
        QString path;
    };
    // Names a process; absent when it is gone or cannot be read.
    using Identify = std::function<std::optional<Identification>(qint32 pid)>;

    // Executables under these folders are the operating system's own processes, never work…
    static const QStringList& systemPathPrefixes();
    // …except the system's own user applications, which lie under "/System/" too.
    static const QStringList& userSystemPathPrefixes();

    // Whether the machine as a whole was busy for at least half a processor core between two
    // tick readings. The per-process scan is only worth its cost when it was. False when no time
    // passed.
    static bool machineBusy(CPUTicks previous, CPUTicks current, int coreCount);

    // Processes that used at least half a core on average over `elapsedNanoseconds`, from two
    // readings of processor time (pid to nanoseconds). A process missing from the earlier reading,
    // or whose time went backwards (a reused pid), is not heavy.
    static QSet<qint32> cpuHeavyPIDs(const QHash<qint32, quint64>& from, const QHash<qint32, quint64>& to, quint64 elapsedNanoseconds);

    // Bytes per second sent between two readings of interface counters, over interfaces present in
    // both. A counter that went down wrapped past 2^32 only when it was above 2^31 before;
    // otherwise the interface was created again and counts from 0, so its new value is what it
    // sent. 0 when no time passed.
    static double uploadRate(const QHash<QString, quint32>& from, const QHash<QString, quint32>& to, double elapsedSeconds);

    // The processes holding assertions or using the processor, without this program, processes
    // that cannot be named, and operating-system processes; sorted by name without regard to
    // case, then by pid.
    static QList<WorkingProcess> workingProcesses(const QSet<qint32>& assertionPIDs, const QSet<qint32>& cpuPIDs, qint32 ownPID, const Identify& identify);
};

} // namespace quelvar
