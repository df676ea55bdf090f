/*
 * Keeps three maps with the same process ids as keys (process, details, program mark) and answers
 * reads from them, logging each read. Callers own the watches; the table holds plain pointers to
 * them, which a watch withdraws when it is destroyed or its exit is reported. An exit goes from
 * endProcess(), or from watchExit() for an id not in the table, through deliverLater() to the
 * event loop. One recursive mutex guards the maps, the log and the watch list, because methods
 * that hold it call others that take it again.
 */
#include "platform/sim/SimProcessList.h"

#include <QObject>

#include <algorithm>

namespace quelvar {

// A watch delivers through a queued call on itself, so destroying it drops a pending delivery.
class SimProcessList::Watch final : public QObject, public ProcessExitWatch {
public:
    Watch(SimProcessList* table, qint32 pid, std::function<void()> onExit)
        : m_table(table)
        , m_pid(pid)
        , m_onExit(std::move(onExit))
    {
    }

    ~Watch() override
    {
        // Takes the plain pointer out of the table, which would otherwise dangle. A detached or
        // already reported watch has no table left to tell.
        if (m_table)
            m_table->forgetWatch(this);
    }

    qint32 pid() const { return m_pid; }
    void detach() { m_table = nullptr; }

    void deliverLater()
    {
        // Leaves the table before the callback runs, so liveWatchCount() drops at once and a
        // second end of the same id cannot report this watch twice.
        if (m_table)
            m_table->forgetWatch(this);
        m_table = nullptr;
        QMetaObject::invokeMethod(this, [this] {
            // The action may destroy this watch, so nothing of it is touched afterwards.
            const auto onExit = std::move(m_onExit);
            // A moved-from std::function is in an unspecified state; this makes it surely empty.
            m_onExit = nullptr;
            if (onExit)
                onExit();
        }, Qt::QueuedConnection);
    }

private:
    SimProcessList* m_table;
    qint32 m_pid;
    std::function<void()> m_onExit;
};

SimProcessList::SimProcessList() = default;

SimProcessList::~SimProcessList()
{
    // Watches may outlive the table, so each must lose its pointer to it before the table is gone.
    for (Watch* watch : std::as_const(m_watches))
        watch->detach();
}

void SimProcessList::record(Call call, qint32 pid) const
{
    std::lock_guard lock(m_mutex);
    m_calls.append({call, pid});
}

std::optional<SimProcessList::Process> SimProcessList::find(qint32 pid) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_processes.constFind(pid);
    if (it == m_processes.cend())
        return std::nullopt;
    return *it;
}

QList<qint32> SimProcessList::allPIDs() const
{
    std::lock_guard lock(m_mutex);
    // Locks the mutex a second time on this thread, which a plain std::mutex would not allow.
    record(Call::allPIDs, 0);
    return m_processes.keys();
}

QList<ProcessList::Record> SimProcessList::records() const
{
    std::lock_guard lock(m_mutex);
    record(Call::records, 0);
    QList<Record> result;
    result.reserve(m_processes.size());
    for (const Process& process : m_processes) {
        // value() returns a copy, and binding the reference to its member keeps that whole copy
        // alive for the rest of the loop body.
        const std::optional<Status>& status = m_details.value(process.pid).status;
        Record entry;
        entry.pid = process.pid;
        entry.parentPID = status ? status->parentPID : 0;
        if (status)
            entry.comm = status->name;
        else if (process.kernelInfo)
            entry.comm = process.kernelInfo->comm;
        else
            entry.comm = process.processName;
        entry.cpuNanoseconds = process.cpuTime ? process.cpuTime->nanoseconds : 0;
        entry.startTime = process.kernelInfo ? process.kernelInfo->startTime : 0;
        entry.programMark = m_programMarks.value(process.pid);
        result.append(std::move(entry));
    }
    return result;
}

std::optional<QByteArray> SimProcessList::executablePath(qint32 pid) const
{
    record(Call::executablePath, pid);
    // find() hands out a copy made under the lock, so it stays valid if another thread changes the
    // table meanwhile.
    const auto process = find(pid);
    return process ? process->executablePath : std::nullopt;
}

QByteArray SimProcessList::processName(qint32 pid) const
{
    record(Call::processName, pid);
    const auto process = find(pid);
    return process ? process->processName : QByteArray();
}

std::optional<ProcessList::KernelInfo> SimProcessList::kernelInfo(qint32 pid) const
{
    record(Call::kernelInfo, pid);
    const auto process = find(pid);
    return process ? process->kernelInfo : std::nullopt;
}

ProcessList::SignalProbe SimProcessList::probeSignal(qint32 pid) const
{
    record(Call::probeSignal, pid);
    // An id of 0 or below is logged but never looked up, since for a real signal it does not name
    // a single process.
    const auto process = pid > 0 ? find(pid) : std::nullopt;
    return process ? process->probe : SignalProbe::noSuchProcess;
}

std::optional<ProcessList::Status> SimProcessList::status(qint32 pid) const
{
    record(Call::status, pid);
    std::lock_guard lock(m_mutex);
    // An unknown id yields default details with every field absent, so it reads the same as a
    // process whose record cannot be read.
    return m_details.value(pid).status;
}

std::optional<QByteArray> SimProcessList::workingDirectory(qint32 pid) const
{
    record(Call::workingDirectory, pid);
    std::lock_guard lock(m_mutex);
    return m_details.value(pid).workingDirectory;
}

std::optional<QByteArray> SimProcessList::argumentRecord(qint32 pid) const
{
    record(Call::argumentRecord, pid);
    std::lock_guard lock(m_mutex);
    return m_details.value(pid).argumentRecord;
}

std::optional<ProcessList::CpuTime> SimProcessList::cpuTime(qint32 pid) const
{
    record(Call::cpuTime, pid);
    const auto process = find(pid);
    return process ? process->cpuTime : std::nullopt;
}

std::unique_ptr<ProcessExitWatch> SimProcessList::watchExit(qint32 pid, std::function<void()> onExit)
{
    auto watch = std::make_unique<Watch>(this, pid, std::move(onExit));
    std::lock_guard lock(m_mutex);
    m_watches.append(watch.get());
    // An id that is not in the table counts as already ended. The report is queued, so the caller
    // holds the returned watch before its callback runs.
    if (!m_processes.contains(pid))
        watch->deliverLater();
    return watch;
}

void SimProcessList::addProcess(const Process& process)
{
    // The empty details also replace those scripted earlier for this id, so nothing of the former
    // process shows through.
    addProcess(process, Details{});
}

void SimProcessList::addProcess(const Process& process, const Details& details)
{
    std::lock_guard lock(m_mutex);
    m_processes.insert(process.pid, process);
    m_details.insert(process.pid, details);
    // The counter only grows, so a reused id gets a new mark: id 7 added first has mark 1, and
    // added again after one other process it has mark 3. Watches on the id stay registered, as
    // replacing a process reports no exit.
    m_programMarks.insert(process.pid, ++m_programsStarted);
}

void SimProcessList::endProcess(qint32 pid)
{
    std::lock_guard lock(m_mutex);
    m_details.remove(pid);
    m_programMarks.remove(pid);
    if (m_processes.remove(pid) == 0)
        return;
    // Iterates over a copy, because deliverLater() removes the watch from m_watches during the
    // loop.
    const QList<Watch*> watches = m_watches;
    for (Watch* watch : watches) {
        if (watch->pid() == pid)
            watch->deliverLater();
    }
}

void SimProcessList::setCpuTime(qint32 pid, const std::optional<CpuTime>& cpuTime)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_processes.find(pid);
    if (it != m_processes.end())
        it->cpuTime = cpuTime;
}

void SimProcessList::forgetWatch(Watch* watch)
{
    std::lock_guard lock(m_mutex);
    m_watches.removeOne(watch);
}

QList<SimProcessList::RecordedCall> SimProcessList::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

int SimProcessList::callCount(Call call, qint32 pid) const
{
    std::lock_guard lock(m_mutex);
    // Both kind and id must match; reads of the whole table are logged with id 0 and are counted
    // by asking for 0.
    return int(std::count(m_calls.begin(), m_calls.end(), RecordedCall{call, pid}));
}

void SimProcessList::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

int SimProcessList::liveWatchCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_watches.size());
}

} // namespace quelvar
