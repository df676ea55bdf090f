/*
 * Recounts the screens on each notice and passes on only a change of the yes-or-no answer.
 */
#include "monitors/DisplayMonitor.h"

#include "platform/Screens.h"

namespace quelvar {

DisplayMonitor::DisplayMonitor(Screens& screens)
    : m_screens(screens)
{
    m_hasExternalDisplay = computeHasExternalDisplay();
    m_screensObserver = QObject::connect(&m_screens, &Screens::screenParametersChanged, [this] { screensChanged(); });
}

DisplayMonitor::~DisplayMonitor()
{
    QObject::disconnect(m_screensObserver);
}

bool DisplayMonitor::computeHasExternalDisplay() const
{
    return m_screens.screenCount() > 1;
}

void DisplayMonitor::screensChanged()
{
    const bool hasExternalDisplay = computeHasExternalDisplay();
    // Going from two screens to three leaves the answer true, so nobody is told.
    if (hasExternalDisplay == m_hasExternalDisplay)
        return;
    // Stored before the call, so a handler asking hasExternalDisplay() sees the new value.
    m_hasExternalDisplay = hasExternalDisplay;
    if (m_onChanged)
        m_onChanged(hasExternalDisplay);
}

} // namespace quelvar
