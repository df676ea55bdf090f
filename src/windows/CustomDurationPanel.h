#pragma once

#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"
#include "models/Duration.h"
#include "ui/Windows.h"
#include "views/ViewEngine.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimeZone>

#include <functional>

namespace quelvar {

class AppState;
class Clock;

// The small panel in which the user picks a session length of their own: opened by the menu's
// custom-duration item (the "com.mirtel.showCustomDurationPicker" notification), it starts a
// session with the chosen duration and closes. A language switch closes it; the next request
// builds it afresh in the new language. It is built when asked for, on the engine the panel is given
// then; one that cannot be built is logged and nothing opens. Main thread only.
class CustomDurationPanel : public QObject {
    Q_OBJECT

public:
    static constexpr const char* showRequest = WindowRequests::showCustomDurationPicker;

    // `startSession` receives the chosen duration; the panel closes after it returns. `engine` is
    // asked for the engine each time the panel is built.
    CustomDurationPanel(ViewEngineProvider engine, const Clock& clock, std::function<void(const Duration&)> startSession,
                        QTimeZone zone = QTimeZone::systemTimeZone(), QObject* parent = nullptr);
    ~CustomDurationPanel() override;

    // A manual session of the chosen duration on `state`, which it holds weakly.
    static std::function<void(const Duration&)> startingManualSession(AppState& state);

    // Opens the panel, centred and in front. While one is open it is only raised: a second panel
    // would leave the first one's buttons acting on the wrong window.
    void showCustomDurationPicker();
    void handleLanguageChangedForPanel();

    // The panel last opened, until this class closes it; one closed with its title-bar button
    // stays until the next request replaces it.
    QQuickWindow* customDurationWindow() const { return m_window.data(); }

private:
    void closePanel();

    ViewEngineProvider m_engine;
    const Clock& m_clock;
    std::function<void(const Duration&)> m_startSession;
    QTimeZone m_zone;
    QPointer<QQuickWindow> m_window;
    NotificationObservation m_showRequests;
    NotificationObservation m_languageChanges;
    Logger m_log{QStringLiteral("Launch")};
};

} // namespace quelvar
