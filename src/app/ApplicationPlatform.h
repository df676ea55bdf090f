#pragma once

#include "foundation/QtScheduler.h"
#include "platform/Platform.h"
#include "platform/linux/FolderBundleResources.h"
#include "platform/linux/LinuxProcessIdentity.h"
#include "platform/linux/LogindPowerManagerSwitches.h"
#include "platform/linux/PidfdProcessExitWatcher.h"
#include "platform/linux/PosixBoundedProcess.h"
#include "platform/linux/PosixLifelineLauncher.h"
#include "platform/linux/ProcfsProcessList.h"
#include "platform/linux/UnneededAdministratorScripts.h"
#include "platform/sim/SimPowerAssertions.h"
#include "platform/sim/SimRunningApplications.h"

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
    ProcfsProcessList m_processes;
    PidfdProcessExitWatcher m_processExits;
    // Linux has no registry of running applications with bundle identifiers.
    SimRunningApplications m_runningApplications;
    PosixBoundedProcess m_boundedProcess;
    PosixLifelineLauncher m_lifelines;
    LogindPowerManagerSwitches m_powerSwitches;
    UnneededAdministratorScripts m_administratorScripts;
    FolderBundleResources m_bundleResources;
    Platform m_platform;
};

} // namespace quelvar
