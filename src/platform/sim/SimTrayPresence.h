#pragma once

#include "platform/TrayPresence.h"

namespace quelvar {

// A desktop whose tray tests take down and put up; the tray is there until they do. A change is
// announced, a repeat is not.
class SimTrayPresence final : public TrayPresence {
    Q_OBJECT
public:
    using TrayPresence::TrayPresence;

    State state() const override { return m_state; }

    void setState(State state)
    {
        if (state == m_state)
            return;
        m_state = state;
        Q_EMIT changed();
    }

private:
    State m_state = State::present;
};

} // namespace quelvar
