#pragma once

#include "foundation/Logger.h"
#include "platform/Platform.h"

#include <memory>

namespace quelvar {

class DisplayMonitor;
class MirroringMonitor;
class WiFiNetworkMonitor;

// The application's start-up and termination. Start-up runs from the event loop, after exec().
class AppDelegate {
public:
    explicit AppDelegate(const Platform& platform);
    ~AppDelegate();

    void applicationDidFinishLaunching();
    void applicationWillTerminate();

private:
    Platform m_platform;
    Logger m_log{QStringLiteral("Launch")};
    std::unique_ptr<WiFiNetworkMonitor> m_wifiMonitor;
    std::unique_ptr<DisplayMonitor> m_displayMonitor;
    std::unique_ptr<MirroringMonitor> m_mirroringMonitor;
};

} // namespace quelvar
