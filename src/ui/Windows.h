#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QVariantMap>
#include <QtPlugin>

#include <functional>
#include <memory>

namespace quelvar {

class AppState;
class ApplicationActivation;
class Clock;
class LoginItemService;
class PanelAppearance;
class TrayPresence;
class UserDefaults;

// The requests for a window, posted on NotificationCenter::shared(); whoever shows the windows
// observes them.
namespace WindowRequests {

// The settings window; {"tab": raw value of a SettingsTab} names a page.
inline constexpr const char* showSettings = "com.mirtel.showSettings";
inline constexpr const char* showCustomDurationPicker = "com.mirtel.showCustomDurationPicker";
inline constexpr const char* showWelcomeTour = "com.mirtel.showWelcomeTour";

} // namespace WindowRequests

// What the program asks of its windows (settings, the custom-duration panel, the welcome tour and
// the first-run hint), without knowing how they are made: the windows are Qt Quick views in a
// module of their own, loaded when the first of them is needed (see WindowsModule). Nothing here
// names a Qt Quick type. Main thread only.
class Windows {
public:
    virtual ~Windows() = default;

    // The settings window, opened or brought forward, on the page a request names as
    // WindowRequests::showSettings carries it; without one on General, or where an open one is.
    virtual void showSettings(const QVariantMap& request = {}) = 0;
    virtual void showCustomDurationPicker() = 0;
    // The welcome tour when one is due for `version`; false when none is shown (not due, or its
    // window could not be made), so the hint can stand in.
    virtual bool showTourIfNeeded(const QString& version) = 0;
    // The tour on request, due or not.
    virtual void showTour() = 0;
    // Called after each tour window has closed, however it closed.
    virtual void setOnTourClose(std::function<void()> onClose) = 0;
    // The first-run hint under `anchor` (the status item on the screen; empty when unknown), in
    // place of one already shown; its button calls `onDismiss`.
    virtual void showHint(const QRect& anchor, std::function<void()> onDismiss) = 0;
    virtual void closeHint() = 0;
    // Whether any of them (a window, the panel, the tour, the hint) is open now.
    virtual bool isShowingAny() const = 0;
};

// What the windows work on; each must outlive the windows.
struct WindowServices {
    AppState* state = nullptr;
    UserDefaults* defaults = nullptr;
    const Clock* clock = nullptr;
    // May be null: nothing brings the program to the front.
    ApplicationActivation* activation = nullptr;
    LoginItemService* loginItems = nullptr;
    // The settings sidebar's bug-report button; nothing when empty.
    std::function<void()> sendBugReport;
    // The desktop's dark or light preference, which the windows' colours follow; may be null.
    const PanelAppearance* appearance = nullptr;
    // Whether a tray shows the program's icon, which the tour's words follow; may be null (one is).
    const TrayPresence* trays = nullptr;
};

// The plugin object of the windows' module, which makes the windows. The module resolves the
// program's own code (the state object, the settings store, the logger) against the executable
// that loads it, so both share one of each.
class WindowsModule {
public:
    virtual ~WindowsModule() = default;
    virtual std::unique_ptr<Windows> createWindows(const WindowServices& services) = 0;
};

} // namespace quelvar

#define QUELVAR_WINDOWS_MODULE_IID "com.mirtel.app.WindowsModule/1"
Q_DECLARE_INTERFACE(quelvar::WindowsModule, QUELVAR_WINDOWS_MODULE_IID)
