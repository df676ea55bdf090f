#include "app/AppDelegate.h"

#include "Version.h"
#include "platform/ProcessIdentity.h"

namespace quelvar {

AppDelegate::AppDelegate(const Platform& platform)
    : m_platform(platform)
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_log.info("Quelvar %{public}s started (pid %{public}ld)", kVersion, m_platform.identity->pid());
}

void AppDelegate::applicationWillTerminate()
{
    m_log.info("Quelvar is terminating");
}

} // namespace quelvar
