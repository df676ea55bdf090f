#pragma once

#include "core/WelcomeTour.h"
#include "core/WelcomeTourModel.h"
#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"
#include "ui/Windows.h"
#include "views/LaunchAtLoginToggle.h"
#include "views/TourSleepControl.h"
#include "views/ViewEngine.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>

#include <functional>

namespace quelvar {

class AppState;
class ApplicationActivation;
class TrayPresence;
class UserDefaults;

// The welcome tour's window: at start-up it shows the tour when one is due for the running version,
// and later on request ("com.mirtel.showWelcomeTour", from the settings sidebar). It builds the
// window around the tour's content, wires the tour's close, open-settings and reached-the-end
// actions, and tells the shell after every close, however the window was closed, so that the
// onboarding popover can follow. At most one tour window is open; it is built when shown, on the
// engine the controller is given then, and let go of once closed. Whether a tour is due is read
// from the stored version alone, without a view. Main thread only.
class WelcomeTourWindowController : public QObject {
    Q_OBJECT

public:
    static constexpr const char* showWelcomeTourNotification = WindowRequests::showWelcomeTour;
    // The tour is laid out for one size; the window can be neither resized, minimised nor maximised.
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 560;

    // `state` is read for the onboarding flag and the battery and written for the onboarding flag;
    // `defaults` stores the version for which the tour was last offered; `activation` (may be null)
    // brings the program to the front; `engine` is asked for the engine each time a window is
    // built. The state object's login-item service and privileged sleep control serve the tour's
    // switches until other ways are set.
    WelcomeTourWindowController(AppState& state, UserDefaults& defaults, ApplicationActivation* activation,
                                ViewEngineProvider engine, QObject* parent = nullptr);
    ~WelcomeTourWindowController() override;

    // Called after a tour window has closed, once per window; nothing until the shell sets it.
    void setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }
    // How the basics step reaches the login items and the closed-lid step the sleep control; read
    // when a window is built.
    void setLoginItem(LaunchAtLoginToggle::LoginItem loginItem) { m_loginItem = std::move(loginItem); }
    void setSleepControl(TourSleepControl::Access access) { m_sleepControl = std::move(access); }
    // Whether a tray shows the icon, which the last step follows; without it a tray is taken to be
    // there. Read when a window is built and followed while it is open; must outlive the windows.
    void setTrays(const TrayPresence* trays) { m_trays = trays; }

    // Shows the tour when one is due for `version` and returns whether it did (see the class
    // comment). The version is stored before the window is built, so the tour is not due again
    // for it however this one ends, even when its window cannot be built (which answers false, so
    // the shell offers the hint instead). A tour window already open (asked for from the settings)
    // is brought forward rather than joined by a second.
    bool showIfNeeded(const QString& version);
    // The show request: an open tour comes to the front on its step; otherwise a tour of the
    // running version opens as an update with no version last seen. Stores nothing.
    void handleShowRequest();

    // The open tour window and its tour; null while none is open.
    QQuickWindow* window() const { return m_window; }
    WelcomeTourModel* model() const { return m_model; }

private:
    // False when the window could not be built.
    bool show(const WelcomeTour::Occasion& occasion, const QString& version);
    void closeWindow();
    void windowHidden(QQuickWindow* window);
    void bringToFront();

    AppState& m_state;
    UserDefaults& m_defaults;
    QPointer<ApplicationActivation> m_activation;
    const TrayPresence* m_trays = nullptr;
    ViewEngineProvider m_engine;
    std::function<void()> m_onClose;
    LaunchAtLoginToggle::LoginItem m_loginItem;
    TourSleepControl::Access m_sleepControl;
    QPointer<QQuickWindow> m_window;
    QPointer<WelcomeTourModel> m_model;
    NotificationObservation m_requests;
    Logger m_log{QStringLiteral("WelcomeTour")};
};

} // namespace quelvar
