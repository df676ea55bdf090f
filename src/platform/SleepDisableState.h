#pragma once

#include <optional>

namespace quelvar {

// Whether the machine-wide sleep-disable flag is set: while it is, the machine stays awake even
// with its lid closed. The privileged sleep-control service owns the flag; this is the read-only
// view the root power domain reports it through.
class SleepDisableState {
public:
    virtual ~SleepDisableState() = default;

    // Absent when the flag cannot be read.
    virtual std::optional<bool> isSleepDisabled() const = 0;
};

} // namespace quelvar
