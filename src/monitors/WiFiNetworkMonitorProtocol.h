#pragma once

#include "monitors/WiFiNetworkState.h"

#include <functional>

namespace quelvar {

// What the state object needs of the Wi-Fi monitor.
class WiFiNetworkMonitorProtocol {
public:
    virtual ~WiFiNetworkMonitorProtocol() = default;

    virtual WiFiNetworkState currentState() const = 0;
    // Called with each reading that is reported.
    virtual void setOnStateChanged(std::function<void(const WiFiNetworkState&)> onStateChanged) = 0;

    // Asks for location access, or shows where to grant it, or reads again, by the current status.
    virtual void requestLocationPermission() = 0;
    // Reads again and reports, even when nothing changed.
    virtual void refresh() = 0;
};

} // namespace quelvar
