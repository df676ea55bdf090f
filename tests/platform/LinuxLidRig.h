#pragma once

#include "foundation/UserDefaults.h"
#include "platform/linux/LogindPowerManagerSwitches.h"
#include "platform/sim/SimPlatform.h"
#include "services/DavivUzadaduService.h"
#include "services/LowPowerModeController.h"
#include "services/NotificationService.h"

namespace quelvar::test {

struct Watchdog final : DisableSleepWatchdogProtocol {
    bool arm() override { return true; }
    void disarm() override {}
};

// What a lid close reaches on the simulated machine whose power switches are the real ones: the
// privileged service and the low-power controller.
struct LidCloses {
    explicit LidCloses(LogindPowerManagerSwitches& switches)
        : platform(withSwitches(sim.platform(), switches))
        , service(platform, defaults, watchdog)
        , notices(platform)
        , controller(platform, service, &notices)
    {
    }

    static Platform withSwitches(Platform platform, LogindPowerManagerSwitches& switches)
    {
        platform.powerSwitches = &switches;
        platform.lowPowerMode = &switches;
        return platform;
    }

    SimPlatform sim;
    Platform platform;
    UserDefaults defaults;
    Watchdog watchdog;
    DavivUzadaduService service;
    NotificationService notices;
    LowPowerModeController controller;
};

} // namespace quelvar::test
