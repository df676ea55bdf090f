/*
 * Puts the simulated services together into one Platform in the constructor body, when the members
 * already exist. The arguments go by position, so a service added here must stand where
 * Platform::assembled expects it.
 */
#include "platform/sim/SimPlatform.h"

namespace quelvar {

SimPlatform::SimPlatform(Date start)
    : clock(start)
{
    m_platform = Platform::assembled(clock, scheduler, identity, powerAssertions, processes, runningApplications,
        boundedProcess, lifelines, processSignaller, processorLoad, networkInterfaces, powerSources, rootPowerDomain,
        thermalState, wifiClient, wifiPath, locationAuthorization, urlOpener, applicationActivation, screens,
        displayConfiguration, powerSwitches, administratorScripts, bundleResources, systemSleep, notifications, sounds,
        userIdleTime, loginItems, machineDescription, mailComposer, fileReveal, reportFiles, detachedLauncher,
        softwareUpdater, panelAppearance, memoryReclaim, trayPresence);
}

} // namespace quelvar
