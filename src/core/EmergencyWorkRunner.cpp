#include "core/EmergencyWorkRunner.h"

namespace quelvar {

namespace {

// Serial queues have no quality-of-service classes here; the labels name them in thread lists.
const EmergencyWorkRunner& processWideRunner(const char* label)
{
    // Made once and never destroyed: destroying a queue joins its worker, and a worker in the
    // middle of a slow read or sleep request must not hold up the program's exit.
    return *new EmergencyWorkRunner(EmergencyWorkRunner::background(std::make_shared<SerialQueue>(QString::fromLatin1(label))));
}

} // namespace

bool EmergencyWorkRunner::Held::stepWork()
{
    if (!m_work)
        return false;
    const std::function<void()> work = std::exchange(m_work, nullptr);
    work();
    return true;
}

bool EmergencyWorkRunner::Held::stepCompletion()
{
    if (!m_completion)
        return false;
    const std::function<bool()> completion = std::exchange(m_completion, nullptr);
    if (completion())
        return true;
    // Its work has not run, so it did nothing and cannot have replaced the pair: keep it.
    m_completion = completion;
    return false;
}

bool EmergencyWorkRunner::Held::step()
{
    if (!stepWork())
        return false;
    stepCompletion();
    return true;
}

EmergencyWorkRunner::EmergencyWorkRunner(Kind kind, std::shared_ptr<SerialQueue> queue, std::shared_ptr<Held> held)
    : m_kind(kind)
    , m_queue(std::move(queue))
    , m_held(std::move(held))
{
}

EmergencyWorkRunner EmergencyWorkRunner::background(std::shared_ptr<SerialQueue> queue)
{
    Q_ASSERT(queue);
    return EmergencyWorkRunner(Kind::background, std::move(queue), nullptr);
}

EmergencyWorkRunner EmergencyWorkRunner::deferred(std::shared_ptr<Held> held)
{
    Q_ASSERT(held);
    return EmergencyWorkRunner(Kind::deferred, nullptr, std::move(held));
}

EmergencyWorkRunner EmergencyWorkRunner::inlined()
{
    return EmergencyWorkRunner(Kind::inlined, nullptr, nullptr);
}

const EmergencyWorkRunner& EmergencyWorkRunner::emergency()
{
    static const EmergencyWorkRunner& runner = processWideRunner(kEmergencyLabel);
    return runner;
}

const EmergencyWorkRunner& EmergencyWorkRunner::consent()
{
    static const EmergencyWorkRunner& runner = processWideRunner(kConsentLabel);
    return runner;
}

const EmergencyWorkRunner& EmergencyWorkRunner::blockers()
{
    static const EmergencyWorkRunner& runner = processWideRunner(kBlockersLabel);
    return runner;
}

const EmergencyWorkRunner& EmergencyWorkRunner::interactiveSleep()
{
    static const EmergencyWorkRunner& runner = processWideRunner(kInteractiveSleepLabel);
    return runner;
}

} // namespace quelvar
