#pragma once

#include "foundation/Logger.h"
#include "platform/Platform.h"

#include <memory>

namespace quelvar {

class BugReportService;
class DisplayMonitor;
class LoginItemService;
class MirroringMonitor;
class ProcessLogBuffer;
class UpdaterService;
class WiFiNetworkMonitor;

// The application's start-up and termination. Start-up runs from the event loop, after exec().
class AppDelegate {
public:
    // `processLog` is this run's log in memory, which a bug report shows when the log file gives
    // nothing; it outlives the delegate.
    explicit AppDelegate(const Platform& platform, const ProcessLogBuffer* processLog = nullptr);
    ~AppDelegate();

    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    // Made at start-up; null before. The state object takes the login-item service, the menu the
    // updater and the bug report.
    std::shared_ptr<LoginItemService> loginItemService() const { return m_loginItemService; }
    UpdaterService* updaterService() const { return m_updaterService.get(); }
    BugReportService* bugReportService() const { return m_bugReportService.get(); }

private:
    // True when start-up must stop because the program was renamed and is about to be reopened.
    bool renameBundleIfNeeded();

    Platform m_platform;
    const ProcessLogBuffer* m_processLog;
    Logger m_log{QStringLiteral("Launch")};
    std::unique_ptr<WiFiNetworkMonitor> m_wifiMonitor;
    std::unique_ptr<DisplayMonitor> m_displayMonitor;
    std::unique_ptr<MirroringMonitor> m_mirroringMonitor;
    std::shared_ptr<LoginItemService> m_loginItemService;
    std::unique_ptr<UpdaterService> m_updaterService;
    std::unique_ptr<BugReportService> m_bugReportService;
};

} // namespace quelvar
