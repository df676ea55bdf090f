#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quelvar {

class LoginItems;
class UserDefaults;

// Launch at login for the settings views and the bundle renamer. The state lives in the system;
// nothing is cached here. Main thread.
class LoginItemService final {
public:
    // Set by the bundle renamer while a login item it removed for a move still has to come back.
    static constexpr const char* kReregisterKey = "bundleRename.reregisterLoginItem";

    LoginItemService(UserDefaults& defaults, LoginItems& loginItems);

    // Read from the system on every call.
    bool isEnabled() const;

    // Turns launch at login on or off for the user. On failure calls onFailure(requested, error)
    // and returns false, so the view's switch keeps its old value; on success clears the renamer's
    // pending re-registration (the user has decided) and returns true.
    bool setEnabled(bool enabled, const std::function<void(bool requested, const QString& error)>& onFailure);

    // The plain operations, for the bundle renamer: absent on success, else the error.
    std::optional<QString> registerItem();
    std::optional<QString> unregisterItem();

private:
    UserDefaults& m_defaults;
    LoginItems& m_loginItems;
};

} // namespace quelvar
