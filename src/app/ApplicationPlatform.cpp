#include "app/ApplicationPlatform.h"

namespace quelvar {

ApplicationPlatform::ApplicationPlatform()
    : m_scheduler(Clock::system())
    , m_powerAssertions(m_identity.pid(), Clock::system())
    , m_powerSwitches(QDBusConnection::systemBus())
    , m_bundleResources(FolderBundleResources::foldersBeside(m_identity.executablePath()))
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
    m_platform.powerSwitches = &m_powerSwitches;
    m_platform.administratorScripts = &m_administratorScripts;
    m_platform.bundleResources = &m_bundleResources;
}

} // namespace quelvar
