#pragma once

#include "platform/LocationAuthorization.h"

namespace quelvar {

// Linux does not gate the Wi-Fi network's name behind location access: the application is always
// authorised, so there is nothing to ask and the status never changes.
class LinuxLocationAuthorization final : public LocationAuthorization {
public:
    int authorizationStatus() const override { return kAuthorizedAlways; }
    void requestWhenInUseAuthorization() override {}
    void setAuthorizationChangeHandler(std::function<void()>) override {}
};

} // namespace quelvar
