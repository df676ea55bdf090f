#pragma once

#include "app/DeferredSoundLibrary.h"
#include "foundation/QtScheduler.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "platform/linux/LinuxPanelAppearance.h"
#include "platform/linux/LinuxPowerAssertions.h"
#include "platform/linux/LinuxProcessIdentity.h"
#include "platform/linux/LinuxTrayPresence.h"
#include "platform/linux/LogindRootPowerDomain.h"
#include "platform/linux/DesktopUrlOpener.h"
#include "platform/linux/LinuxLocationAuthorization.h"
#include "platform/linux/NetworkManagerWiFi.h"
#include "platform/linux/QtApplicationActivation.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/FolderBundleResources.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/LogindPowerManagerSwitches.h"
#include "platform/linux/LogindSystemSleep.h"
#include "platform/linux/LogindUserIdleTime.h"
#include "platform/linux/PageOutMemoryReclaim.h"
#include "platform/linux/PidfdProcessExitWatcher.h"
#include "platform/linux/PosixBoundedProcess.h"
#include "platform/linux/PosixLifelineLauncher.h"
#include "platform/linux/PidfdProcessSignaller.h"
#include "platform/linux/ProcStatProcessorLoad.h"
#include "platform/linux/ProcfsProcessList.h"
#include "platform/linux/UPowerPowerSources.h"
#include "platform/sim/SimDisplayConfiguration.h"
#include "platform/linux/UnneededAdministratorScripts.h"
#include "platform/linux/XdgAutostartLoginItems.h"
#include "platform/linux/FileManagerReveal.h"
#include "platform/linux/LinuxMachineDescription.h"
#include "platform/linux/PackageManagerUpdates.h"
#include "platform/linux/PrivateReportFiles.h"
#include "platform/linux/QtDetachedLauncher.h"
#include "platform/linux/XdgEmailComposer.h"
#include "platform/sim/SimRunningApplications.h"
#include "platform/sim/SimThermalState.h"

#include <memory>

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
    // Always the real one, also without logind: a simulated assertion would report the machine
    // kept awake while it sleeps. Without logind, taking an assertion fails and the user is told.
    LinuxPowerAssertions m_powerAssertions;
    ProcfsProcessList m_processes;
    PidfdProcessExitWatcher m_processExits;
    // Linux has no registry of running applications with bundle identifiers: it is switched to
    // unreported, and stays empty.
    SimRunningApplications m_runningApplications;
    PosixBoundedProcess m_boundedProcess;
    PosixLifelineLauncher m_lifelines;
    PidfdProcessSignaller m_processSignaller;
    ProcStatProcessorLoad m_processorLoad;
    LinuxNetworkInterfaces m_networkInterfaces;
    UPowerPowerSources m_powerSources;
    // Also the root power domain's sleep-disable reading and the low-power mode reading.
    LogindPowerManagerSwitches m_powerSwitches;
    LogindRootPowerDomain m_rootPowerDomain;
    // Linux has no thermal pressure levels: unreported, it stays nominal.
    SimThermalState m_thermalState;
    // Wi-Fi client and Wi-Fi path both.
    NetworkManagerWiFi m_wifi{QDBusConnection::systemBus()};
    LinuxLocationAuthorization m_locationAuthorization;
    DesktopUrlOpener m_urlOpener;
    QtApplicationActivation m_applicationActivation;
    QtScreens m_screens;
    // Mirror sets have no portable counterpart in Qt: unreported, no display is ever in one.
    SimDisplayConfiguration m_displayConfiguration;
    UnneededAdministratorScripts m_administratorScripts;
    FolderBundleResources m_bundleResources;
    // The program itself may suspend the machine; tests never make one that does.
    LogindSystemSleep m_systemSleep{QDBusConnection::systemBus(), LogindSystemSleep::SuspendRequests::sent};
    FreedesktopNotifications m_notifications;
    // Qt Multimedia's sounds, from their module beside the executable when the first one plays.
    DeferredSoundLibrary m_sounds;
    // The user's session on the system bus; unknown while logind or the session is out of reach.
    LogindUserIdleTime m_userIdleTime{QDBusConnection::systemBus(), Clock::system()};
    // An entry in the user's autostart folder.
    XdgAutostartLoginItems m_loginItems;
    LinuxMachineDescription m_machineDescription;
    XdgEmailComposer m_mailComposer;
    FileManagerReveal m_fileReveal{QDBusConnection::sessionBus(), m_urlOpener};
    PrivateReportFiles m_reportFiles;
    QtDetachedLauncher m_detachedLauncher;
    // Programs on Linux are updated by the package manager; no feed is configured.
    PackageManagerUpdates m_softwareUpdater;
    // On X11, the screen's XEmbed tray: its icon colour for the panel's look, and whether it is there.
    std::unique_ptr<XEmbedTrayColors> m_xembedTray;
    // The desktop portal's colour scheme and, on X11, the tray's own icon colour.
    LinuxPanelAppearance m_panelAppearance;
    // Hands back the pages of the libraries that only the windows use, once the windows are let go.
    PageOutMemoryReclaim m_memoryReclaim;
    // A StatusNotifierItem host on the session bus, or the XEmbed tray.
    LinuxTrayPresence m_trayPresence;
    Platform m_platform;
};

} // namespace quelvar
