/*
 * Serves tick counters that tests set outright or advance by seconds. A scripted failure hides the
 * counters without changing them, so they reappear, with any ticks added meanwhile, once it is
 * cleared.
 */
#include "platform/sim/SimProcessorLoad.h"

#include <cmath>

namespace quelvar {

ProcessorLoad::TicksReading SimProcessorLoad::ticks() const
{
    // Counted before the outcome is known, so failed reads count too.
    ++m_reads;
    std::lock_guard lock(m_mutex);
    if (m_failure != 0)
        return {std::nullopt, m_failure};
    return {m_ticks, 0};
}

void SimProcessorLoad::setTicks(const Ticks& ticks)
{
    std::lock_guard lock(m_mutex);
    m_ticks = ticks;
}

void SimProcessorLoad::addTicks(double busySeconds, double idleSeconds)
{
    // For example, 1.5 busy seconds add 150 user ticks; llround() rounds fractions to the nearest
    // tick.
    constexpr double kTicksPerSecond = 100.0;
    std::lock_guard lock(m_mutex);
    // Unsigned arithmetic wraps at 2^32, as the real counters do.
    m_ticks.user += static_cast<quint32>(std::llround(busySeconds * kTicksPerSecond));
    m_ticks.idle += static_cast<quint32>(std::llround(idleSeconds * kTicksPerSecond));
}

void SimProcessorLoad::setFailure(int error)
{
    std::lock_guard lock(m_mutex);
    m_failure = error;
}

} // namespace quelvar
