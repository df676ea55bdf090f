#pragma once

#include "models/RawStringEnum.h"

#include <QString>

#include <array>
#include <optional>

namespace quelvar {

// Whether the application may read the Wi-Fi network's name, which takes location access.
enum class WiFiAuthorizationStatus {
    notDetermined = 0,
    denied = 1,
    authorized = 2,
    unsupported = 3,
};

template <>
struct RawStringEnumCases<WiFiAuthorizationStatus> {
    static constexpr const char* typeName = "AuthorizationStatus";
    static constexpr std::array names{"notDetermined", "denied", "authorized", "unsupported"};
};

// One reading of the Wi-Fi monitor, compared field by field.
struct WiFiNetworkState {
    // The network path restricted to Wi-Fi interfaces is usable.
    bool isWiFiConnected = false;
    // Absent without an interface, an association, or the permission to read it.
    std::optional<QString> currentSSID;
    WiFiAuthorizationStatus authorization = WiFiAuthorizationStatus::notDetermined;
    // False while the service that reports Wi-Fi is away: "not connected" then means "unknown".
    bool isReadable = true;

    bool operator==(const WiFiNetworkState&) const = default;
};

} // namespace quelvar
