#pragma once

namespace quelvar {

// Whether the machine's low-power mode is on now, whoever switched it. The privileged
// sleep-control service switches it; this is the reading. Main thread only.
class LowPowerModeState {
public:
    virtual ~LowPowerModeState() = default;

    // Off when it cannot be read.
    virtual bool isLowPowerModeEnabled() const = 0;
};

} // namespace quelvar
