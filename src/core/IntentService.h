#pragma once

#include "platform/DesktopIntents.h"

#include <functional>

namespace quelvar {

class AppState;

// The desktop's requests, answered by the intents on the state object that `state` finds at the
// moment of each request (by default the one start-up has published). Main thread only.
class IntentService final : public DesktopIntents {
public:
    explicit IntentService(std::function<AppState*()> state);
    IntentService();

    Answer activate() override;
    Answer deactivate() override;
    Answer status() override;
    Answer keepAwakeWhileAppRuns(const QString& appID) override;
    QList<App> runningApps(const QString& text) override;

private:
    std::function<AppState*()> m_state;
};

} // namespace quelvar
