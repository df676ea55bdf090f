#include "app/AppDelegate.h"

#include "Version.h"
#include "foundation/UserDefaults.h"
#include "monitors/DisplayMonitor.h"
#include "monitors/MirroringMonitor.h"
#include "monitors/WiFiNetworkMonitor.h"
#include "platform/ProcessIdentity.h"

namespace quelvar {

AppDelegate::AppDelegate(const Platform& platform)
    : m_platform(platform)
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    m_log.info("Quelvar %{public}s started (pid %{public}ld)", kVersion, m_platform.identity->pid());

    m_wifiMonitor = std::make_unique<WiFiNetworkMonitor>(*m_platform.wifiClient, *m_platform.wifiPath,
        *m_platform.locationAuthorization, *m_platform.applicationActivation, *m_platform.urlOpener);
    m_displayMonitor = std::make_unique<DisplayMonitor>(*m_platform.screens);
    m_mirroringMonitor = std::make_unique<MirroringMonitor>(*m_platform.displayConfiguration);
    // The first reading is reported (and logged) once its receiver is connected.
    m_wifiMonitor->refresh();
}

void AppDelegate::applicationWillTerminate()
{
    m_log.info("Quelvar is terminating");
    // Settings are written at the end of an event-loop turn, and the loop takes no more turns.
    UserDefaults::standard().flush();
}

} // namespace quelvar
