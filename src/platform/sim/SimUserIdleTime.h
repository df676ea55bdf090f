#pragma once

#include "foundation/Clock.h"
#include "platform/UserIdleTime.h"

namespace quelvar {

// The user's last input as a moment on the simulated suspending clock, so the reading grows as
// virtual time passes. The user has just touched the machine when it is made.
class SimUserIdleTime final : public UserIdleTime {
public:
    explicit SimUserIdleTime(const Clock& clock)
        : m_clock(clock)
        , m_lastInput(clock.suspendingNow())
    {
    }

    std::optional<double> secondsSinceLastInput() const override
    {
        if (!m_lastInput)
            return std::nullopt;
        return m_clock.suspendingNow().secondsSince(*m_lastInput);
    }

    // The last input was `seconds` ago; absent makes the time unknown until the next setting.
    void setSecondsSinceLastInput(std::optional<double> seconds)
    {
        m_lastInput = seconds ? std::optional(m_clock.suspendingNow().advanced(-*seconds)) : std::nullopt;
    }

private:
    const Clock& m_clock;
    std::optional<SuspendingInstant> m_lastInput;
};

} // namespace quelvar
