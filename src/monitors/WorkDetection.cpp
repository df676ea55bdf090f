/*
 * Holds the rules that decide what counts as work, as calculations on readings passed in, with no
 * state kept between calls. Two readings of the same counters give a machine load, a set of heavy
 * processes or an upload rate. workingProcesses() then merges the candidate pids, filters them by
 * path and sorts them for display.
 */
#include "monitors/WorkDetection.h"

#include <QCollator>

#include <algorithm>

namespace quelvar {

namespace {

bool startsWithAny(const QString& path, const QStringList& prefixes)
{
    return std::any_of(prefixes.cbegin(), prefixes.cend(), [&path](const QString& prefix) { return path.startsWith(prefix); });
}

} // namespace

WorkDetection::CPUTicks WorkDetection::CPUTicks::from(const ProcessorLoad::Ticks& ticks)
{
    // The sums are kept in 32 bits and may wrap; machineBusy() subtracts in the same width, so the
    // increase still comes out right.
    const quint32 busy = ticks.user + ticks.nice + ticks.system;
    return {busy, quint32(busy + ticks.idle)};
}

const QStringList& WorkDetection::systemPathPrefixes()
{
    static const QStringList prefixes{
        QStringLiteral("/System/"),
        QStringLiteral("/usr/libexec/"),
        QStringLiteral("/usr/sbin/"),
        QStringLiteral("/sbin/"),
        QStringLiteral("/Library/Apple/"),
    };
    return prefixes;
}

const QStringList& WorkDetection::userSystemPathPrefixes()
{
    static const QStringList prefixes{
        QStringLiteral("/System/Applications/"),
        QStringLiteral("/System/Cryptexes/App/System/Applications/"),
        QStringLiteral("/System/Volumes/Preboot/Cryptexes/App/System/Applications/"),
    };
    return prefixes;
}

bool WorkDetection::machineBusy(CPUTicks previous, CPUTicks current, int coreCount)
{
    // Unsigned differences are taken modulo 2^32, so a wrapped counter still gives its increase.
    const quint32 total = current.total - previous.total;
    if (total == 0)
        return false;
    const quint32 busy = current.busy - previous.busy;
    const double share = double(busy) / double(total);
    // The share is scaled to cores, so the limit is half a core whatever the machine's size. On 8
    // cores, 50 busy ticks of 800 give 0.0625 * 8 = 0.5, which just counts as busy.
    return share * double(coreCount) >= 0.5;
}

QSet<qint32> WorkDetection::cpuHeavyPIDs(const QHash<qint32, quint64>& from, const QHash<qint32, quint64>& to, quint64 elapsedNanoseconds)
{
    QSet<qint32> heavy;
    if (elapsedNanoseconds == 0)
        return heavy;
    const double halfCore = double(elapsedNanoseconds) * 0.5;
    for (auto it = to.cbegin(); it != to.cend(); ++it) {
        const auto earlier = from.constFind(it.key());
        // A process missing from the earlier reading has no delta. A lower time, as when a pid was
        // reused, would wrap to a huge unsigned difference.
        if (earlier == from.cend() || it.value() < earlier.value())
            continue;
        // Over 2.5 s the limit is 1.25 s of processor time: going from 4.0 s to 5.3 s is heavy, to
        // 5.2 s is not.
        if (double(it.value() - earlier.value()) >= halfCore)
            heavy.insert(it.key());
    }
    return heavy;
}

double WorkDetection::uploadRate(const QHash<QString, quint32>& from, const QHash<QString, quint32>& to, double elapsedSeconds)
{
    if (!(elapsedSeconds > 0))
        return 0;
    constexpr quint32 kHalfRange = 0x8000'0000u;
    quint64 sum = 0;
    for (auto it = to.cbegin(); it != to.cend(); ++it) {
        const auto earlier = from.constFind(it.key());
        if (earlier == from.cend())
            continue;
        const quint32 before = earlier.value();
        const quint32 now = it.value();
        // A smaller value means a wrap if the counter was in its upper half, else a restart. From
        // 4294967290 to 10 adds 16; from 5000 to 300 adds 300.
        if (now >= before || before > kHalfRange)
            sum += quint32(now - before); // modulo 2^32: a wrapped counter adds its true increase
        else
            sum += now; // the interface was created again and counts from 0
    }
    return double(sum) / elapsedSeconds;
}

QList<WorkingProcess> WorkDetection::workingProcesses(const QSet<qint32>& assertionPIDs, const QSet<qint32>& cpuPIDs, qint32 ownPID, const Identify& identify)
{
    const QSet<qint32> pids = assertionPIDs + cpuPIDs;
    QList<WorkingProcess> processes;
    for (const qint32 pid : pids) {
        if (pid <= 0 || pid == ownPID)
            continue;
        const auto identification = identify(pid);
        if (!identification || identification->path.isEmpty())
            continue;
        const QString& path = identification->path;
        // The user-facing folders lie inside "/System/", so they are tested first; by the system
        // prefixes alone their applications would be dropped.
        if (!startsWithAny(path, userSystemPathPrefixes()) && startsWithAny(path, systemPathPrefixes()))
            continue;
        processes.append({pid, identification->name, path});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A set has no fixed order, so equal names are ordered by pid to keep the list the same from
    // sample to sample.
    std::sort(processes.begin(), processes.end(), [&collator](const WorkingProcess& a, const WorkingProcess& b) {
        const int order = collator.compare(a.name, b.name);
        return order != 0 ? order < 0 : a.pid < b.pid;
    });
    return processes;
}

} // namespace quelvar
