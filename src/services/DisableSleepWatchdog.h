#pragma once

#include "foundation/Logger.h"
#include "platform/LifelineLauncher.h"
#include "platform/Platform.h"
#include "services/DisableSleepWatchdogProtocol.h"

#include <QLatin1StringView>
#include <QString>

#include <memory>

namespace quelvar {

// Keeps a sleep-disable flag from outliving the program where the flag is a machine-wide setting
// that stays as it was left. While the program holds such a flag, a small shell waits on a
// lifeline whose writing end only the program holds. When the program ends, however it ends, the
// shell reads end-of-file and clears the flag itself. A normal release stops the shell first, so
// it never acts. Used on the main thread; logs under "DavivUzadadu".
//
// Destroying an armed watchdog lets go of the lifeline as the program's end would: the shell
// clears the flag. Whoever still holds the flag at that point has no other way left to clear it.
//
// Where the system itself clears the flag when the program ends (the platform's switches say
// so), there is nothing for a lifeline to do: arming starts nothing and succeeds. That is the
// case on Linux, where the flag is the lid-switch block taken from logind: logind lets it go with
// the last copy of its descriptor, which ends with the program. No shell is started there.
class DisableSleepWatchdog final : public DisableSleepWatchdogProtocol {
public:
    static constexpr QLatin1StringView shellPath{"/bin/sh"};
    // The shell's script for the command-line switches, whose flag is cleared through their
    // password-less grant. Never run where the platform's flag ends with the program.
    static constexpr QLatin1StringView clearFlagCommand{
        "read _; exec /usr/bin/sudo -n /usr/bin/pmset -a disablesleep 0"};

    // The watchdog the platform's flag needs: a lifeline through its launcher, or none when its
    // switches' flag ends with the program.
    explicit DisableSleepWatchdog(const Platform& platform);
    // Always a lifeline. `command` is the shell's script; tests give one that leaves a trace
    // instead of clearing the flag.
    explicit DisableSleepWatchdog(LifelineLauncher& launcher, QString command = QString(clearFlagCommand));
    ~DisableSleepWatchdog() override;
    DisableSleepWatchdog(const DisableSleepWatchdog&) = delete;
    DisableSleepWatchdog& operator=(const DisableSleepWatchdog&) = delete;

    bool arm() override;
    void disarm() override;

private:
    LifelineLauncher& m_launcher;
    QString m_command;
    std::unique_ptr<LifelineProcess> m_process; // null while disarmed
    bool m_lifelineNeeded = true;
    bool m_unneededLogged = false;
    Logger m_log{QStringLiteral("DavivUzadadu")};
};

} // namespace quelvar
