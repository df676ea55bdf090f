#pragma once

#include "platform/SleepDisableState.h"

namespace quelvar {

// The sleep-disable flag held in memory: clear at first; absent reads as unreadable.
class SimSleepDisableState final : public SleepDisableState {
public:
    std::optional<bool> isSleepDisabled() const override { return m_value; }
    void setSleepDisabled(std::optional<bool> value) { m_value = value; }

private:
    std::optional<bool> m_value = false;
};

} // namespace quelvar
