#pragma once

#include <QtGlobal>

#include <optional>

namespace quelvar {

// How busy the machine's processors are, as tick counters since boot. Safe to call from any
// thread.
class ProcessorLoad {
public:
    // Ticks the processors spent in each state, summed over all processors. Each counter wraps at
    // 2^32, so a reader works with differences taken modulo 2^32.
    struct Ticks {
        quint32 user = 0;
        quint32 nice = 0;
        quint32 system = 0;
        quint32 idle = 0;

        bool operator==(const Ticks&) const = default;
    };

    // The ticks, or, when they could not be read, the error code of the failed read (an errno
    // value).
    struct TicksReading {
        std::optional<Ticks> ticks;
        int error = 0;
    };

    virtual ~ProcessorLoad() = default;

    virtual TicksReading ticks() const = 0;
    // Processors currently online; below 1 when the count cannot be read.
    virtual int activeProcessorCount() const = 0;
};

} // namespace quelvar
