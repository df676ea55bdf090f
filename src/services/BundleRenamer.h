#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quelvar {

class DetachedLauncher;
class LoginItemService;
class UserDefaults;

// Renames an installed program that still carries its old name, "Mirtel.app", to the process's
// own name, and has it started again from there once this process has quit. Launch at login
// survives the move: the login item is removed before it and registered again by the next launch.
// Every effect on files and processes comes in as a function, so the decisions run on any
// platform. No instances; main thread, during start-up.
class BundleRenamer {
public:
    BundleRenamer() = delete;

    static constexpr const char* kOldName = "Mirtel.app";

    // Each failing effect gives its error text; absent means it worked.
    struct Effects {
        std::function<bool(const QString& path)> fileExists;
        std::function<bool(const QString& path)> isWritable;
        std::function<std::optional<QString>(const QString& from, const QString& to)> move;
        // Starts what reopens the program at `target` once this process has quit.
        std::function<std::optional<QString>(const QString& target)> launchHelper;
    };

    // True: quit now, a relaunch is on its way (or the bundle could not be put back). False: go
    // on starting. `currentName` is the name the bundle should have ("<process name>.app").
    static bool renameAndRelaunchIfNeeded(LoginItemService& loginItems, UserDefaults& defaults, const QString& bundlePath,
                                          const QString& currentName, const Effects& effects);

    // At start-up when nothing was renamed: registers the login item again when a rename removed it.
    static void restoreLoginItemIfNeeded(LoginItemService& loginItems, UserDefaults& defaults);
    static void restoreLoginItemIfNeeded(UserDefaults& defaults, const std::function<std::optional<QString>()>& enable);

    // The shell's arguments that wait for `pid` to end and then start `target`.
    static QStringList relaunchHelperArguments(qint64 pid, const QString& target);
    // Starts that shell with `launcher`; absent when it started, else the error.
    static std::optional<QString> launchRelaunchHelper(DetachedLauncher& launcher, qint64 pid, const QString& target);
};

} // namespace quelvar
