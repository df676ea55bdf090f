#pragma once

#include "services/DavivUzadaduInstallResult.h"

#include <QString>

#include <functional>
#include <optional>

namespace quelvar {

// The privileged sleep-control component as its users see it: the machine-wide sleep-disable flag
// (the machine stays awake with its lid closed) held under strict ownership, the low-power mode,
// and the one-time installation of what grants both. Main thread only.
class DavivUzadaduServiceProtocol {
public:
    virtual ~DavivUzadaduServiceProtocol() = default;

    virtual bool isInstalled() const = 0;
    // Whether the grant has to be installed at all. Where the system lets the session throw the
    // switches itself there is nothing to install or remove, and `isInstalled()` tells whether
    // the switches answer.
    virtual bool needsInstallation() const { return true; }
    // Sets or releases the flag; true when the wanted state is reached or nothing had to be done.
    // Without `force`, asking for the state last established does nothing.
    virtual bool setDisableSleep(bool enabled, bool force) = 0;
    // Why the system refused the flag switched on, where that answer comes after the switch
    // (which then only asked for it); absent while it is not refused.
    virtual std::optional<QString> disableSleepRefusal() const { return std::nullopt; }
    // `changed` is told on the main thread when that refusal comes or goes.
    virtual void setOnDisableSleepRefusalChanged(std::function<void()> changed) { Q_UNUSED(changed); }
    // The flag as the power manager reports it; absent when it cannot be read.
    virtual std::optional<bool> isSleepDisabled() = 0;
    // Asks again whether the grant is in place; returns the new `isInstalled()`.
    virtual bool refreshInstallationStatus() = 0;
    // Installs the grant; `completion` runs later on the main thread, never inside this call.
    virtual void installBundledFragment(std::function<void(DavivUzadaduInstallResult)> completion) = 0;
    // Switches the low-power mode on battery; callers check `isInstalled()` first. Without
    // `force`, asking for the mode last established does nothing; a caller that reads the mode
    // otherwise forces the call.
    virtual bool setLowPowerMode(bool enabled, bool force) = 0;
    // How a switch that does not wait ended: done, failed (refused, or not asked at all), or not
    // known yet: its request went out and was not answered in time. What such a request brings
    // when it is answered is matched to the switch asked for last, so a caller treats it as
    // possibly done and switches back as after a switch that was done.
    enum class SwitchOutcome { done, failed, notKnownYet };
    // The same switch for a caller that must not wait (a lid that moves): `completion` receives
    // how it ended, on the main thread, inside this call where nothing had to be waited for and
    // later otherwise.
    virtual void switchLowPowerMode(bool enabled, bool force, std::function<void(SwitchOutcome)> completion)
    {
        completion(setLowPowerMode(enabled, force) ? SwitchOutcome::done : SwitchOutcome::failed);
    }
};

} // namespace quelvar
