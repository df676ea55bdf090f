#pragma once

#include "foundation/Logger.h"
#include "platform/LowPowerModeState.h"
#include "platform/PowerManagerSwitches.h"
#include "platform/SleepDisableState.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QLatin1StringView>

#include <optional>

namespace quelvar {

// The power-manager switches on Linux, where the active local session may flip both itself and no
// grant needs installing:
// - the sleep-disable flag is a logind block inhibitor for "handle-lid-switch:sleep": its
//   descriptor is held here, closing it drops the block, and the kernel closes it should the
//   program die, so the flag can never outlive the program;
// - the settings report says "SleepDisabled 1" while any such block inhibitor is held (logind's
//   ListInhibitors);
// - the low-power mode is power-profiles-daemon's "power-saver" profile; switching it off brings
//   back the profile that was active before ("balanced" when that is not known);
// - the probe succeeds while logind answers;
// - the root power domain's sleep-disable reading is the same as the settings report's;
// - the low-power mode reads as on while "power-saver" is the active profile, whoever chose it.
// Every call is a D-Bus call of at most 10 s on the bus given at construction; nothing is called
// before the first switch, probe or report.
class LogindPowerManagerSwitches final : public PowerManagerSwitches, public SleepDisableState, public LowPowerModeState {
public:
    static constexpr QLatin1StringView inhibitWhat{"handle-lid-switch:sleep"};
    static constexpr QLatin1StringView inhibitWho{"Quelvar"};
    static constexpr QLatin1StringView inhibitWhy{"Keeping the machine awake with the lid closed"};
    static constexpr QLatin1StringView powerSaverProfile{"power-saver"};
    static constexpr QLatin1StringView defaultProfile{"balanced"};
    static constexpr int callTimeoutMs = 10000;

    // `bus` is the system bus, or a test's private bus.
    explicit LogindPowerManagerSwitches(QDBusConnection bus);

    Run set(const QString& scope, const QString& key, bool enabled) override;
    Run probe() override;
    std::optional<BoundedProcess::Result> readSettings() override;
    std::optional<bool> isSleepDisabled() const override;
    // Off without power-profiles-daemon; that is logged once until a reading succeeds again.
    bool isLowPowerModeEnabled() const override;
    // The kernel closes the inhibitor's descriptor when the program dies, which drops the block.
    bool sleepDisableEndsWithProgram() const override { return true; }
    // logind lets the active local session take the inhibitor and power-profiles-daemon lets it
    // choose the profile: no grant exists to install.
    bool needsInstalledGrant() const override { return false; }

    bool holdsInhibitor() const { return m_inhibitor.isValid(); }

private:
    struct Inhibitors {
        bool lidSwitchBlocked = false;
        QString error; // why they could not be listed; empty when they were
    };

    Run setLidSwitchBlocked(bool blocked);
    Run setPowerSaver(bool enabled);
    Inhibitors listInhibitors() const;
    std::optional<QString> activeProfile(QString& error) const;
    Run setActiveProfile(const QString& profile);

    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_inhibitor;
    // The profile to return to when the low-power mode is switched off.
    std::optional<QString> m_profileBefore;
    Logger m_log{QStringLiteral("DavivUzadadu")};
    // Whether the low-power reading's current outage has been logged.
    mutable bool m_profileOutageLogged = false;
};

} // namespace quelvar
