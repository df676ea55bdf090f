#pragma once

#include "foundation/QtScheduler.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxProcessIdentity.h"
#include "platform/sim/SimPowerAssertions.h"

namespace quelvar {

// The platform the running program uses: real Linux adapters where Linux has the service, the
// simulated machine where it does not yet. Owns every service it hands out.
class ApplicationPlatform {
public:
    ApplicationPlatform();
    ApplicationPlatform(const ApplicationPlatform&) = delete;
    ApplicationPlatform& operator=(const ApplicationPlatform&) = delete;

    const Platform& platform() const { return m_platform; }

private:
    LinuxProcessIdentity m_identity;
    QtScheduler m_scheduler;
    SimPowerAssertions m_powerAssertions;
    Platform m_platform;
};

} // namespace quelvar
