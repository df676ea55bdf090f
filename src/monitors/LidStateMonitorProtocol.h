#pragma once

#include <functional>

namespace quelvar {

// What the state object needs of the lid monitor.
class LidStateMonitorProtocol {
public:
    virtual ~LidStateMonitorProtocol() = default;

    // True while the lid is closed, as last reported.
    virtual bool isClosed() const = 0;
    // Whether lid changes are being followed; false when monitoring could not start.
    virtual bool isMonitoring() const = 0;
    // Called with the new value (true for closed) whenever the lid state changes.
    virtual void setOnChanged(std::function<void(bool)> onChanged) = 0;
};

} // namespace quelvar
