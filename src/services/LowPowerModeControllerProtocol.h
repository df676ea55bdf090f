#pragma once

namespace quelvar {

// Switches the low-power mode on while the lid is closed on a trusted network, and back off
// afterwards, but only a mode it switched on itself. Main thread only.
class LowPowerModeControllerProtocol {
public:
    virtual ~LowPowerModeControllerProtocol() = default;

    // The low-power mode is on because this controller switched it on.
    virtual bool enabledByUs() const = 0;
    virtual void handleLidClosed(bool trustedNetworkActive, bool autoEnableEnabled) = 0;
    virtual void handleLidOpened() = 0;
    // At quit: switches off a mode this controller switched on.
    virtual void restoreOnTerminate() = 0;
};

} // namespace quelvar
