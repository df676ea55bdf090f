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
    m_platform.processSignaller = &processSignaller;
    m_platform.processorLoad = &processorLoad;
    m_platform.networkInterfaces = &networkInterfaces;
    m_platform.powerSources = &powerSources;
    m_platform.rootPowerDomain = &rootPowerDomain;
    m_platform.thermalState = &thermalState;
    m_platform.wifiClient = &wifiClient;
    m_platform.wifiPath = &wifiPath;
    m_platform.locationAuthorization = &locationAuthorization;
    m_platform.urlOpener = &urlOpener;
    m_platform.applicationActivation = &applicationActivation;
    m_platform.screens = &screens;
    m_platform.displayConfiguration = &displayConfiguration;
    m_platform.powerSwitches = &powerSwitches;
    m_platform.administratorScripts = &administratorScripts;
    m_platform.bundleResources = &bundleResources;
    m_platform.systemSleep = &systemSleep;
    m_platform.notifications = &notifications;
    m_platform.sounds = &sounds;
    // The power switches' low-power switch is what the reading follows.
    m_platform.lowPowerMode = &powerSwitches;
}

} // namespace quelvar
