#pragma once

#include "foundation/MainThread.h"
#include "foundation/SerialQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quelvar {

// Where a piece of slow emergency work runs (reading the consent, the sleep-disable flag or the
// assertion table, sending a sleep), and how its result reaches the completion that is meant for
// the main thread. The program uses four serial background queues, one per kind of work, so work
// of one kind never overlaps itself while different kinds run side by side. Tests substitute a
// runner that runs everything at once, or one that holds the work until it is stepped.
//
// A runner is a small value; copies share their queue or their cell. Work and completions that
// reach back to an owner hold it weakly (a QPointer), as the owner may be gone when they run.
class EmergencyWorkRunner {
public:
    // The cell of a held runner: the last submitted work and completion, untyped. Whoever steps
    // the runner runs the work and then the completion. Each step takes its function out of the
    // cell before calling it, so a completion may hand the same runner its next work (which
    // replaces the pair) while it runs. For tests, on one thread.
    class Held final {
    public:
        // Runs the held work; false when there is none (never held, or already run).
        bool stepWork();
        // Runs the completion of work that has run; false when there is none, or when its work
        // has not run yet (the completion then stays held for after it).
        bool stepCompletion();
        // The work, then its completion; false when no work was held.
        bool step();

    private:
        friend class EmergencyWorkRunner;
        template <class Result>
        void hold(std::function<Result()> typedWork, std::function<void(Result)> typedCompletion);

        std::function<void()> m_work;
        // True when it handed on a result, false when its work had not run.
        std::function<bool()> m_completion;
    };

    enum class Kind { background, deferred, inlined };

    // The work on `queue`, then the completion posted to the main thread: it never runs before
    // run() returns.
    static EmergencyWorkRunner background(std::shared_ptr<SerialQueue> queue);
    // Nothing runs until the cell is stepped; a later run() replaces the earlier pair.
    static EmergencyWorkRunner deferred(std::shared_ptr<Held> held);
    // The work and then the completion at once, on the calling thread, before run() returns.
    static EmergencyWorkRunner inlined();

    // The four process-wide runners, each on its own serial queue, made on first use. A queue
    // holds a thread only while it has work, so the runners cost nothing while no emergency runs.
    // They never end, so work on them may only read what lives as long as the process; the
    // program lends its controller queues of its own (EmergencyQueues) that end with its services.
    static const EmergencyWorkRunner& emergency(); // obstacle, veto and table reads; unattended sleeps
    static const EmergencyWorkRunner& consent(); // Automation-consent reads
    static const EmergencyWorkRunner& blockers(); // sleep-blocker refreshes
    static const EmergencyWorkRunner& interactiveSleep(); // sleeps asked for from the menu

    // The labels of those four queues, which name their threads; the program's own queues carry
    // the same ones.
    static constexpr const char* kEmergencyLabel = "com.mirtel.AppState.emergency";
    static constexpr const char* kConsentLabel = "com.mirtel.AppState.consent";
    static constexpr const char* kBlockersLabel = "com.mirtel.AppState.blockers";
    static constexpr const char* kInteractiveSleepLabel = "com.mirtel.AppState.interactiveSleep";

    Kind kind() const { return m_kind; }
    // The queue of a background runner; null otherwise.
    const SerialQueue* queue() const { return m_queue.get(); }

    template <class Work, class Completion>
    void run(Work&& work, Completion&& completion) const;

private:
    EmergencyWorkRunner(Kind kind, std::shared_ptr<SerialQueue> queue, std::shared_ptr<Held> held);

    Kind m_kind;
    std::shared_ptr<SerialQueue> m_queue;
    std::shared_ptr<Held> m_held;
};

template <class Result>
void EmergencyWorkRunner::Held::hold(std::function<Result()> typedWork, std::function<void(Result)> typedCompletion)
{
    auto box = std::make_shared<std::optional<Result>>();
    m_work = [box, typedWork = std::move(typedWork)] { box->emplace(typedWork()); };
    m_completion = [box, typedCompletion = std::move(typedCompletion)] {
        if (!box->has_value())
            return false;
        typedCompletion(**box);
        return true;
    };
}

template <class Work, class Completion>
void EmergencyWorkRunner::run(Work&& work, Completion&& completion) const
{
    using Result = std::decay_t<std::invoke_result_t<Work&>>;
    static_assert(!std::is_void_v<Result>, "emergency work hands a result to its completion");
    std::function<Result()> typedWork(std::forward<Work>(work));
    std::function<void(Result)> typedCompletion(std::forward<Completion>(completion));

    switch (m_kind) {
    case Kind::background:
        m_queue->async([typedWork = std::move(typedWork), typedCompletion = std::move(typedCompletion)]() mutable {
            Result result = typedWork();
            MainThread::post([typedCompletion = std::move(typedCompletion), result = std::move(result)]() mutable {
                typedCompletion(std::move(result));
            });
        });
        return;
    case Kind::deferred:
        m_held->hold<Result>(std::move(typedWork), std::move(typedCompletion));
        return;
    case Kind::inlined:
        typedCompletion(typedWork());
        return;
    }
}

} // namespace quelvar
