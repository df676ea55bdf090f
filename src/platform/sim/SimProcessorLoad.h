#pragma once

#include "platform/ProcessorLoad.h"

#include <atomic>
#include <mutex>

namespace quelvar {

// Processor ticks that tests set, with a count of reads so a test can see when the machine was
// asked. Starts idle on one processor with every counter at 0.
class SimProcessorLoad final : public ProcessorLoad {
public:
    TicksReading ticks() const override;
    int activeProcessorCount() const override { return m_processorCount; }

    void setTicks(const Ticks& ticks);
    // The processors spend `busySeconds` (user time) and `idleSeconds` at 100 ticks a second.
    void addTicks(double busySeconds, double idleSeconds);
    // Reads fail with `error` until cleared with 0.
    void setFailure(int error);
    void setActiveProcessorCount(int count) { m_processorCount = count; }

    int readCount() const { return m_reads.load(); }

private:
    mutable std::mutex m_mutex;
    Ticks m_ticks;
    int m_failure = 0;
    std::atomic<int> m_processorCount{1};
    mutable std::atomic<int> m_reads{0};
};

} // namespace quelvar
