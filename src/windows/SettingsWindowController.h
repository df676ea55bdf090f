#pragma once

#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"
#include "ui/Windows.h"
#include "views/LaunchAtLoginToggle.h"
#include "views/SettingsNavigation.h"
#include "views/SettingsTab.h"
#include "views/ViewEngine.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace quelvar {

class ApplicationActivation;
class LoginItemService;
class NotificationService;

// The one settings window. Every request to see the settings ends in showSettings(): the
// "com.mirtel.showSettings" notification (the menu, the tour; {"tab": raw value} names a page) and
// a reopen of the running program. An open window, minimised ones included, comes to the front and
// switches to the page asked for, unless a sheet is open on it; a window the user closed is never
// reused: a new one opens on the page asked for or on General, with the Default entry selected and
// launch at login read afresh. The window is built on the first request, on the engine the
// controller is given then, and let go of once closed. A window that cannot be built is logged and
// the program goes on without it. Main thread only.
class SettingsWindowController : public QObject {
    Q_OBJECT

public:
    static constexpr const char* showSettingsNotification = WindowRequests::showSettings;
    static constexpr int kWidth = 960;
    static constexpr int kHeight = 700;
    static constexpr int kMinimumWidth = 820;
    static constexpr int kMinimumHeight = 640;

    // `state` is the state object the views bind to; `notifications` announces a refused launch at
    // login; `activation` (may be null) brings the program to the front; `engine` is asked for the
    // engine each time a window is built.
    SettingsWindowController(QObject* state, NotificationService* notifications, ApplicationActivation* activation,
                             ViewEngineProvider engine, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // How the launch-at-login switch reaches the system's login items; read when a window is built.
    void setLoginItem(LaunchAtLoginToggle::LoginItem loginItem) { m_loginItem = std::move(loginItem); }
    // The same through the program's service (the state object's), which outlives the controller.
    void setLoginItemService(LoginItemService& service);
    // The version the sidebar's header shows; the build's by default.
    void setVersion(const QString& version) { m_version = version; }

    // Shows the window, on `tab` when given (see the class comment).
    void showSettings(std::optional<SettingsTab> tab = std::nullopt);

    // The open window, its navigation and its switch; null before the first request and once the
    // window was closed.
    QQuickWindow* window() const { return m_window; }
    SettingsNavigation* navigation() const { return m_navigation; }
    LaunchAtLoginToggle* launchAtLogin() const { return m_launchAtLogin; }

    // Where a window of `size` goes on a screen's `available` area: centred, but on a smaller
    // screen with its top left corner kept on the screen, where the title bar can be reached.
    static QPoint centredOrigin(const QRect& available, const QSize& size);

private:
    bool isOpen() const;
    // A modal popup (a sheet: the profile editor, the manual network entry) is open on the window.
    bool hasAttachedSheet() const;
    void bringToFront();
    void build(std::optional<SettingsTab> tab);
    void release();

    QPointer<QObject> m_state;
    QPointer<NotificationService> m_notifications;
    QPointer<ApplicationActivation> m_activation;
    LaunchAtLoginToggle::LoginItem m_loginItem;
    QString m_version;
    ViewEngineProvider m_engine;
    QPointer<QQuickWindow> m_window;
    QPointer<SettingsNavigation> m_navigation;
    QPointer<LaunchAtLoginToggle> m_launchAtLogin;
    NotificationObservation m_requests;
    Logger m_log{QStringLiteral("Settings")};
};

} // namespace quelvar
