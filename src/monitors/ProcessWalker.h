#pragma once

#include "foundation/SerialQueue.h"
#include "platform/ProcessList.h"

#include <QList>

#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace quelvar {

class Clock;

// The process table as one pass read it.
struct ProcessSnapshot {
    quint64 takenAt = 0; // the suspending clock in nanoseconds, as the pass began
    QList<ProcessList::Record> records;
};

// One pass over the process table serves every reader that asks at about the same moment. The
// agent scan and the work sample tick on timers of their own, mostly together; a pass made for
// one is handed to the other when it asks within kShareNanoseconds, so a tick costs one pass
// however many readers it has. The pass reads each process's one-line kernel record and nothing
// else; each reader then reads further only what it needs of the processes that matter to it,
// on the same thread as the pass. Nothing is read while nobody asks.
//
// In the program the pass and the readers' work run on a background queue and their results come
// back on the main thread; tests run both inline. Asked on the main thread only.
class ProcessWalker {
public:
    enum class Mode {
        background, // the pass and the readers' work on a serial queue, results posted back
        inlined, // everything at once on the calling thread, before read() returns
    };

    // How long a pass serves later readers: well under the slack of their timers, so a reader
    // never works on a table older than its own tick could have been.
    static constexpr quint64 kShareNanoseconds = 500'000'000;

    // `processes` and `clock` must outlive the walker.
    ProcessWalker(const ProcessList& processes, const Clock& clock, Mode mode);
    ~ProcessWalker();
    ProcessWalker(const ProcessWalker&) = delete;
    ProcessWalker& operator=(const ProcessWalker&) = delete;

    // For the readers' further reads, which are made inside their `read` work.
    const ProcessList& processes() const;

    // Hands a snapshot to `read` on the walk's thread (a fresh pass unless the last one is recent
    // enough), then its result to `onMain` on the main thread unless `context` is gone by then
    // (a walker in the background needs one; inline, `onMain` runs at once and it may be null).
    // `read` must not reach main-thread state: it gets what it needs by value.
    template <class Result>
    void read(std::function<Result(const ProcessSnapshot&)> read, QObject* context, std::function<void(Result)> onMain);

    // How many passes were made. Any thread.
    int passCount() const;

private:
    struct Shared;
    // The snapshot to read now; on the walk's thread only.
    static const ProcessSnapshot& current(Shared& shared);

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<SerialQueue> m_queue; // absent when inlined
};

template <class Result>
void ProcessWalker::read(std::function<Result(const ProcessSnapshot&)> read, QObject* context, std::function<void(Result)> onMain)
{
    if (!m_queue) {
        onMain(read(current(*m_shared)));
        return;
    }
    Q_ASSERT(context);
    // The work holds the shared state, not the walker, so it may finish after the walker is gone.
    m_queue->async<Result>([shared = m_shared, read = std::move(read)] { return read(current(*shared)); }, context,
        std::move(onMain));
}

} // namespace quelvar
