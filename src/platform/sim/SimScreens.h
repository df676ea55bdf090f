#pragma once

#include "platform/Screens.h"

namespace quelvar {

// Screens that tests attach and detach; each change sends the screen-parameters notice.
class SimScreens final : public Screens {
    Q_OBJECT
public:
    using Screens::Screens;

    int screenCount() const override { return m_count; }

    // Sets the count without any notice, as if the screens had always been there.
    void setScreenCount(int count) { m_count = count; }
    void attach() { changeCount(m_count + 1); }
    void detach() { changeCount(m_count > 0 ? m_count - 1 : 0); }
    // Any other change of the arrangement: the notice without a change of the count.
    void rearrange() { Q_EMIT screenParametersChanged(); }

private:
    void changeCount(int count)
    {
        m_count = count;
        Q_EMIT screenParametersChanged();
    }

    int m_count = 1;
};

} // namespace quelvar
