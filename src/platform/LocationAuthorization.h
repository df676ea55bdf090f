#pragma once

#include <functional>

namespace quelvar {

// Whether the application may use location services, which reading a Wi-Fi network's name
// requires. The status is the platform's number, so that values it adds later reach the program
// as they are. Main thread only; the change handler is called there.
class LocationAuthorization {
public:
    static constexpr int kNotDetermined = 0;
    static constexpr int kRestricted = 1;
    static constexpr int kDenied = 2;
    static constexpr int kAuthorizedAlways = 3;
    static constexpr int kAuthorizedWhenInUse = 4;

    virtual ~LocationAuthorization() = default;

    virtual int authorizationStatus() const = 0;
    // Asks the user; the answer arrives later through the change handler.
    virtual void requestWhenInUseAuthorization() = 0;
    // Called whenever the status changes. An empty handler stops the calls.
    virtual void setAuthorizationChangeHandler(std::function<void()> handler) = 0;
};

} // namespace quelvar
