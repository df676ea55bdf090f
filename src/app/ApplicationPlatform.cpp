/*
 * Builds the platform services the program runs on and gathers them into one Platform value. The
 * member initialisers create the services, handing some of them the bus connections, paths or
 * sibling services they need; the constructor body then marks three simulated ones as unreported,
 * assembles m_platform and starts the early reads. Sounds are the exception: only a maker is
 * stored here, and it runs on the first request for a sound.
 */
#include "app/ApplicationPlatform.h"

#include "app/PluginModule.h"
#include "platform/SoundLibraryModule.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QStandardPaths>

namespace quelvar {

// Members are built in the order the header declares them, whatever the order of this list.
// m_identity therefore has to stay ahead of the members that take its executable path or user id,
// m_powerSwitches ahead of m_rootPowerDomain, and m_xembedTray ahead of the two that receive its
// raw pointer.
ApplicationPlatform::ApplicationPlatform()
    : m_scheduler(Clock::system())
    , m_powerAssertions(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), QCoreApplication::applicationName())
    , m_powerSources(QDBusConnection::systemBus())
    , m_powerSwitches(QDBusConnection::systemBus(), LogindPowerManagerSwitches::defaultProfileRecordPath())
    , m_rootPowerDomain(QDBusConnection::systemBus(), m_powerSwitches)
    , m_bundleResources(FolderBundleResources::foldersBeside(m_identity.executablePath()))
    , m_notifications(QDBusConnection::sessionBus(), QCoreApplication::applicationName())
    , m_sounds([]() -> std::unique_ptr<SoundLibrary> {
        const Logger log(QStringLiteral("AudioFeedback"));
        // A null module yields a null library, which DeferredSoundLibrary answers with sounds
        // whose play() returns false.
        SoundLibraryModule* const module = PluginModule::load<SoundLibraryModule>(
            PluginModule::folder(), QStringLiteral(QUELVAR_SOUNDS_MODULE_FILE), log, QStringLiteral("the sounds"));
        return module ? module->createSoundLibrary() : nullptr;
    })
    , m_loginItems(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), QStringLiteral("com.mirtel.app"),
          QCoreApplication::applicationName(), m_identity.executablePath())
    , m_reportFiles(PrivateReportFiles::defaultBase(), &PrivateReportFiles::xdgUserDir, QDir::homePath(), m_identity.userId())
    , m_xembedTray(XEmbedTrayColors::ofApplication())
    , m_panelAppearance(QDBusConnection::sessionBus(), m_xembedTray.get())
    , m_trayPresence(QDBusConnection::sessionBus(), m_xembedTray.get())
{
    // The services Linux does not have say so, so the settings tell the user what their switches
    // cannot do here.
    m_runningApplications.setReported(false);
    m_thermalState.setReported(false);
    m_displayConfiguration.setReported(false);
    // m_platform is declared last, so it is destroyed before the services it was assembled from.
    m_platform = Platform::assembled(Clock::system(), m_scheduler, m_identity, m_powerAssertions, m_processes,
        m_processExits, m_runningApplications, m_boundedProcess, m_lifelines, m_processSignaller, m_processorLoad,
        m_networkInterfaces, m_powerSources, m_rootPowerDomain, m_thermalState, m_wifi, m_locationAuthorization,
        m_urlOpener, m_applicationActivation, m_screens, m_displayConfiguration, m_powerSwitches,
        m_administratorScripts, m_bundleResources, m_systemSleep, m_notifications, m_sounds,
        m_userIdleTime, m_loginItems, m_machineDescription, m_mailComposer, m_fileReveal, m_reportFiles,
        m_detachedLauncher, m_softwareUpdater, m_panelAppearance, m_memoryReclaim, m_trayPresence);
    // What the launch reads first from the system's services is asked for now: they answer while
    // the rest of the program starts, instead of one after another while it waits.
    m_powerSources.readAhead();
    m_powerSwitches.readAhead();
    m_rootPowerDomain.readAhead();
}

} // namespace quelvar
