#pragma once

#include "platform/PanelAppearance.h"

namespace quelvar {

// A panel whose look tests set; unknown until they do. A change is announced, a repeat is not.
class SimPanelAppearance final : public PanelAppearance {
    Q_OBJECT
public:
    using PanelAppearance::PanelAppearance;

    Reading reading() const override { return m_reading; }

    void setReading(const Reading& reading)
    {
        if (reading == m_reading)
            return;
        m_reading = reading;
        Q_EMIT changed();
    }

private:
    Reading m_reading;
};

} // namespace quelvar
