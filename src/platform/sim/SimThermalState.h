#pragma once

#include "platform/ThermalStateSource.h"

namespace quelvar {

// The simulated thermal pressure, nominal at first. Linux has no such levels, so the running
// program uses this too: it stays nominal unless something sets it.
class SimThermalState final : public ThermalStateSource {
    Q_OBJECT
public:
    using ThermalStateSource::ThermalStateSource;

    ThermalState thermalState() const override { return m_state; }

    // Sets the level and sends the change notice, also when the level is the same.
    void setThermalState(ThermalState state)
    {
        m_state = state;
        Q_EMIT thermalStateChanged();
    }

private:
    ThermalState m_state = ThermalState::nominal;
};

} // namespace quelvar
