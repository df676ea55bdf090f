#include "app/ApplicationPlatform.h"

namespace quelvar {

ApplicationPlatform::ApplicationPlatform()
    : m_scheduler(Clock::system())
    , m_powerAssertions(m_identity.pid(), Clock::system())
    , m_powerSources(QDBusConnection::systemBus())
    , m_rootPowerDomain(QDBusConnection::systemBus(), m_sleepDisableState)
{
    m_platform.clock = &Clock::system();
    m_platform.scheduler = &m_scheduler;
    m_platform.identity = &m_identity;
    m_platform.powerAssertions = &m_powerAssertions;
    m_platform.processes = &m_processes;
    m_platform.processExits = &m_processExits;
    m_platform.runningApplications = &m_runningApplications;
    m_platform.boundedProcess = &m_boundedProcess;
    m_platform.lifelines = &m_lifelines;
    m_platform.processSignaller = &m_processSignaller;
    m_platform.processorLoad = &m_processorLoad;
    m_platform.networkInterfaces = &m_networkInterfaces;
    m_platform.powerSources = &m_powerSources;
    m_platform.rootPowerDomain = &m_rootPowerDomain;
    m_platform.thermalState = &m_thermalState;
}

} // namespace quelvar
