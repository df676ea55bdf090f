#pragma once

#include "platform/ThermalStateSource.h"

namespace quelvar {

// The simulated thermal pressure, nominal at first. Linux has no such levels, so the running
// program uses this too: it stays nominal unless something sets it.
class SimThermalState final : public ThermalStateSource {
    Q_OBJECT
public:
    using ThermalStateSource::ThermalStateSource;

    bool isReported() const override { return m_reported; }
    ThermalState thermalState() const override { return m_state; }

    // Whether the level counts as reported by the system; it does unless switched off, as for a
    // system that has no such levels.
    void setReported(bool reported) { m_reported = reported; }

    // Sets the level and sends the change notice, also when the level is the same.
    void setThermalState(ThermalState state)
    {
        m_state = state;
        Q_EMIT thermalStateChanged();
    }

private:
    ThermalState m_state = ThermalState::nominal;
    bool m_reported = true;
};

} // namespace quelvar
