#include "platform/sim/SimPlatform.h"

namespace quelvar {

SimPlatform::SimPlatform(Date start)
    : clock(start)
{
    m_platform.clock = &clock;
    m_platform.scheduler = &scheduler;
    m_platform.identity = &identity;
    m_platform.powerAssertions = &powerAssertions;
    m_platform.processes = &processes;
    m_platform.processExits = &processes;
    m_platform.runningApplications = &runningApplications;
    m_platform.boundedProcess = &boundedProcess;
    m_platform.lifelines = &lifelines;
    m_platform.powerSwitches = &powerSwitches;
    m_platform.administratorScripts = &administratorScripts;
    m_platform.bundleResources = &bundleResources;
}

} // namespace quelvar
