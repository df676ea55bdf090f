#pragma once

#include "models/ThermalState.h"

#include <functional>

namespace quelvar {

// What the state object needs of the thermal monitor.
class ThermalMonitorProtocol {
public:
    virtual ~ThermalMonitorProtocol() = default;

    virtual ThermalState currentState() const = 0;
    // Called with the state on every change notice, also one that repeats the state.
    virtual void setOnChanged(std::function<void(ThermalState)> onChanged) = 0;
};

} // namespace quelvar
