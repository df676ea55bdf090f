#pragma once

#include <QString>

namespace quelvar {

// What the sleep-control card and the tour's closed-lid step say about the sleep control. Where a
// grant has to be installed they say whether it is; where the system lets the session keep a
// closed laptop awake by itself there is nothing to install, and they say that instead (ready, or
// unavailable while the system does not answer). In the language of the moment.
namespace SleepControlWording {

// The short state beside the shield; the title "Sleep control" stands next to it or above it.
QString status(bool installed, bool needsInstallation);
// What the sleep control is and what using it costs.
QString explainer(bool needsInstallation);
// The warning shown while it cannot be used.
QString unavailableNote(bool needsInstallation);
// The caption of the closed-lid keep-awake switch, which the sleep control serves.
QString keepAwakeCaption(bool needsInstallation);

} // namespace SleepControlWording

} // namespace quelvar
