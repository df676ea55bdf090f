#pragma once

#include <functional>

namespace quelvar {

// What the tray menu reaches outside the state object, filled by the start-up wiring. Each entry
// may be left empty: the item that needs it then shows disabled (About, Report a Bug) or is left
// out (Check for Updates, which needs both update entries).
//
// Settings, the custom-duration panel and the settings' battery page are opened through the
// in-process notifications "com.mirtel.showSettings" and "com.mirtel.showCustomDurationPicker",
// which their windows observe, so they need no entry here.
struct MenuActions {
    // Brings the program to the front before a window opens from the menu.
    std::function<void()> bringToFront;
    std::function<void()> showAbout;
    std::function<void()> sendBugReport;
    std::function<void()> checkForUpdates;
    std::function<bool()> canCheckForUpdates;
    // Quits through the normal termination path; QCoreApplication::quit() when empty.
    std::function<void()> quit;
    // The menu opened (true) or closed (false), for the work trigger's faster polling while it is
    // open. The agent trigger's flag is set through the state object.
    std::function<void(bool open)> menuOpenChanged;
};

} // namespace quelvar
