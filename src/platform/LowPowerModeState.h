#pragma once

#include <optional>

namespace quelvar {

// Whether the machine's low-power mode is on now, whoever switched it. The privileged
// sleep-control service switches it; this is the reading. Main thread only.
class LowPowerModeState {
public:
    virtual ~LowPowerModeState() = default;

    // Absent where the machine has no low-power mode that can be read: nothing to switch there.
    virtual std::optional<bool> lowPowerMode() const = 0;
    // Off when it cannot be read.
    bool isLowPowerModeEnabled() const { return lowPowerMode().value_or(false); }
};

} // namespace quelvar
