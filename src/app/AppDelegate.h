#pragma once

#include "foundation/Logger.h"
#include "platform/Platform.h"

namespace quelvar {

// The application's start-up and termination. Start-up runs from the event loop, after exec().
class AppDelegate {
public:
    explicit AppDelegate(const Platform& platform);

    void applicationDidFinishLaunching();
    void applicationWillTerminate();

private:
    Platform m_platform;
    Logger m_log{QStringLiteral("Launch")};
};

} // namespace quelvar
