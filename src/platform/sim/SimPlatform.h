/*
 * Owns the simulated services, the clock and scheduler they run on, and a Platform built from
 * them. A test changes the members directly, and code that holds platform() meets the result
 * through the service interfaces. Some members take others in their initialisers, so declaration
 * order matters: C++ constructs members in that order and destroys them in reverse.
 */
#pragma once

#include "foundation/Clock.h"
#include "foundation/VirtualScheduler.h"
#include "platform/Platform.h"
#include "platform/sim/SimAdministratorScripts.h"
#include "platform/sim/SimApplicationActivation.h"
#include "platform/sim/SimBoundedProcess.h"
#include "platform/sim/SimBundleResources.h"
#include "platform/sim/SimDisplayConfiguration.h"
#include "platform/sim/SimLifelineLauncher.h"
#include "platform/sim/SimLocationAuthorization.h"
#include "platform/sim/SimLoginItems.h"
#include "platform/sim/SimMachineDescription.h"
#include "platform/sim/SimMailComposer.h"
#include "platform/sim/SimMemoryReclaim.h"
#include "platform/sim/SimFileReveal.h"
#include "platform/sim/SimReportFiles.h"
#include "platform/sim/SimDetachedLauncher.h"
#include "platform/sim/SimSoftwareUpdater.h"
#include "platform/sim/SimNetworkInterfaces.h"
#include "platform/sim/SimPanelAppearance.h"
#include "platform/sim/SimPowerAssertions.h"
#include "platform/sim/SimPowerManagerSwitches.h"
#include "platform/sim/SimPowerSources.h"
#include "platform/sim/SimProcessIdentity.h"
#include "platform/sim/SimProcessList.h"
#include "platform/sim/SimProcessSignaller.h"
#include "platform/sim/SimProcessorLoad.h"
#include "platform/sim/SimRootPowerDomain.h"
#include "platform/sim/SimRunningApplications.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimSystemSleep.h"
#include "platform/sim/SimSoundLibrary.h"
#include "platform/sim/SimUserNotifications.h"
#include "platform/sim/SimThermalState.h"
#include "platform/sim/SimTrayPresence.h"
#include "platform/sim/SimUrlOpener.h"
#include "platform/sim/SimUserIdleTime.h"
#include "platform/sim/SimWiFiClient.h"
#include "platform/sim/SimWiFiPathMonitor.h"

namespace quelvar {

// The simulated machine: every service of the platform layer in memory, in virtual time. Tests
// script it through its members and hand `platform()` to the code under test.
class SimPlatform {
public:
    // The fixed default gives a test that names no date the same start time on each run.
    explicit SimPlatform(Date start = Date(800000000.0));
    // A copy's services would still point at the original's members: SimPowerAssertions, for one,
    // keeps a reference to the clock.
    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    const Platform& platform() const { return m_platform; }

    // Time passes while the machine is awake; due timers fire on the way.
    void advance(double seconds) { scheduler.advance(seconds); }

    // Must stay above scheduler, powerAssertions and userIdleTime, which are initialised from it.
    ManualClock clock;
    VirtualScheduler scheduler{clock};
    SimProcessIdentity identity;
    // The pid is read once, here, so identity must be declared earlier; assertions made through
    // the calls belong to that pid.
    SimPowerAssertions powerAssertions{identity.pid(), clock};
    // The process table; ending a simulated process also reports its exit to watchers.
    SimProcessList processes;
    SimRunningApplications runningApplications;
    SimBoundedProcess boundedProcess;
    SimLifelineLauncher lifelines;
    // Termination requests to processes of the table, recorded instead of delivered.
    SimProcessSignaller processSignaller{processes};
    SimProcessorLoad processorLoad;
    SimNetworkInterfaces networkInterfaces;
    SimPowerSources powerSources;
    SimRootPowerDomain rootPowerDomain;
    SimThermalState thermalState;
    SimWiFiClient wifiClient;
    SimWiFiPathMonitor wifiPath;
    SimLocationAuthorization locationAuthorization;
    SimUrlOpener urlOpener;
    SimApplicationActivation applicationActivation;
    SimScreens screens;
    SimDisplayConfiguration displayConfiguration;
    SimPowerManagerSwitches powerSwitches;
    SimAdministratorScripts administratorScripts;
    SimBundleResources bundleResources;
    SimSystemSleep systemSleep;
    SimUserNotifications notifications;
    SimSoundLibrary sounds;
    SimUserIdleTime userIdleTime{clock};
    // A scripted refusal still records the call, leaves the registration as it was and stays in
    // force until set to nullopt.
    SimLoginItems loginItems;
    SimMachineDescription machineDescription;
    // A taken message gets done(true) at once; failAfterTaking() then calls the same callback
    // again with false, and a second failAfterTaking() does nothing.
    SimMailComposer mailComposer;
    SimFileReveal fileReveal;
    SimReportFiles reportFiles;
    SimDetachedLauncher detachedLauncher;
    SimSoftwareUpdater softwareUpdater;
    SimPanelAppearance panelAppearance;
    SimMemoryReclaim memoryReclaim;
    SimTrayPresence trayPresence;

private:
    // Declared last so that it is destroyed before the services it was assembled from.
    Platform m_platform;
};

} // namespace quelvar
