#include "monitors/ProcessWalker.h"

#include "foundation/Clock.h"

#include <algorithm>
#include <optional>

namespace quelvar {

struct ProcessWalker::Shared {
    const ProcessList* processes;
    const Clock* clock;
    // The last pass and when it was made, on the continuous clock: a pass from before a sleep is
    // never fresh after it.
    std::optional<ProcessSnapshot> last;
    qint64 lastAt = 0;
    std::atomic<int> passes = 0;
};

ProcessWalker::ProcessWalker(const ProcessList& processes, const Clock& clock, Mode mode)
    : m_shared(std::make_shared<Shared>(&processes, &clock))
{
    if (mode == Mode::background)
        m_queue = std::make_unique<SerialQueue>(QStringLiteral("com.mirtel.ProcessWalker"));
}

// The queue goes first: it lets a running pass finish and drops the rest.
ProcessWalker::~ProcessWalker() = default;

const ProcessList& ProcessWalker::processes() const
{
    return *m_shared->processes;
}

int ProcessWalker::passCount() const
{
    return m_shared->passes.load();
}

const ProcessSnapshot& ProcessWalker::current(Shared& shared)
{
    const qint64 now = shared.clock->continuousNow().sinceOrigin().count();
    if (shared.last && now >= shared.lastAt && quint64(now - shared.lastAt) < kShareNanoseconds)
        return *shared.last;
    const qint64 takenAt = shared.clock->suspendingNow().sinceOrigin().count();
    shared.last = ProcessSnapshot{quint64(std::max<qint64>(0, takenAt)), shared.processes->records()};
    shared.lastAt = now;
    ++shared.passes;
    return *shared.last;
}

} // namespace quelvar
