#include "app/ApplicationPlatform.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace quelvar {

ApplicationPlatform::ApplicationPlatform()
    : m_scheduler(Clock::system())
    , m_powerAssertions(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), QCoreApplication::applicationName())
    , m_powerSources(QDBusConnection::systemBus())
    , m_powerSwitches(QDBusConnection::systemBus())
    , m_rootPowerDomain(QDBusConnection::systemBus(), m_powerSwitches)
    , m_bundleResources(FolderBundleResources::foldersBeside(m_identity.executablePath()))
    , m_notifications(QDBusConnection::sessionBus(), QCoreApplication::applicationName())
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
    m_platform.wifiClient = &m_wifi;
    m_platform.wifiPath = &m_wifi;
    m_platform.locationAuthorization = &m_locationAuthorization;
    m_platform.urlOpener = &m_urlOpener;
    m_platform.applicationActivation = &m_applicationActivation;
    m_platform.screens = &m_screens;
    m_platform.displayConfiguration = &m_displayConfiguration;
    m_platform.powerSwitches = &m_powerSwitches;
    m_platform.administratorScripts = &m_administratorScripts;
    m_platform.bundleResources = &m_bundleResources;
    m_platform.systemSleep = &m_systemSleep;
    m_platform.notifications = &m_notifications;
    m_platform.sounds = &m_sounds;
    m_platform.lowPowerMode = &m_powerSwitches;
}

} // namespace quelvar
