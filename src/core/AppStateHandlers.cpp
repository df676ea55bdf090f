// The monitors' readings arriving at the state object.

#include "core/AppState.h"

namespace quelvar {

// Built with the environment handlers; until then each does nothing.
void AppState::handleBatteryStateChanged(const BatteryMonitor::State& state) { Q_UNUSED(state); }
void AppState::handleWiFiStateChanged(const WiFiNetworkState& state) { Q_UNUSED(state); }
void AppState::handleThermalStateChanged(ThermalState state) { Q_UNUSED(state); }
void AppState::handleLidStateChanged(bool closed) { Q_UNUSED(closed); }
void AppState::resolveAutomationConsent() {}

} // namespace quelvar
