#pragma once

#include "foundation/Logger.h"
#include "foundation/SerialQueue.h"
#include "platform/Platform.h"
#include "platform/PowerManagerSwitches.h"
#include "services/DavivUzadaduServiceProtocol.h"
#include "services/DisableSleepWatchdogProtocol.h"

#include <QLatin1StringView>
#include <QObject>
#include <QString>

#include <optional>

namespace quelvar {

class AdministratorScripts;
class UserDefaults;

// Switches the machine-wide sleep-disable flag and the low-power mode through the platform's
// power-manager switches, and installs the grant that lets it do so without a password.
//
// The sleep-disable flag is held under strict ownership: an ownership record in the settings
// domain is written before the flag is set and removed only once it is cleared, and a lifeline
// (the watchdog) clears the flag should the program die holding it. The program only ever clears
// a flag it set; a record left by a run that is gone is cleared at the next start, and one that
// belongs to another live copy of the program is left alone. Main thread only; logs under
// "DavivUzadadu".
class DavivUzadaduService final : public DavivUzadaduServiceProtocol {
public:
    // The ownership record: both keys are written together and removed together.
    static constexpr QLatin1StringView ownedKey{"davivUzadaduDisableSleepOwned"};
    static constexpr QLatin1StringView ownerPIDKey{"davivUzadaduDisableSleepOwnerPID"};

    static constexpr QLatin1StringView fragmentResourceName{"mirtel-davivuzadadu"};
    static constexpr QLatin1StringView fragmentResourceExtension{"sudoers"};
    static constexpr QLatin1StringView installedFragmentPath{"/etc/sudoers.d/mirtel-davivuzadadu"};
    static constexpr QLatin1StringView bundleIdentifier{"com.mirtel.app"};

    static constexpr QLatin1StringView disableSleepScope{"-a"};
    static constexpr QLatin1StringView disableSleepKey{"disablesleep"};
    static constexpr QLatin1StringView lowPowerModeScope{"-b"};
    static constexpr QLatin1StringView lowPowerModeKey{"lowpowermode"};

    // The AppleScript-style error number of a password dialog the user cancelled.
    static constexpr qint64 userCancelledErrorNumber = -128;

    // Uses the platform's power-manager switches, administrator scripts, bundle resources, process
    // identity, running applications and process list. Clears a flag left on by a run that is gone,
    // then asks whether the grant is in place.
    DavivUzadaduService(const Platform& platform, UserDefaults& defaults, DisableSleepWatchdogProtocol& watchdog);
    ~DavivUzadaduService() override;
    DavivUzadaduService(const DavivUzadaduService&) = delete;
    DavivUzadaduService& operator=(const DavivUzadaduService&) = delete;

    bool isInstalled() const override { return m_isInstalled; }
    bool needsInstallation() const override;
    bool setDisableSleep(bool enabled, bool force) override;
    std::optional<bool> isSleepDisabled() override;
    std::optional<QString> disableSleepRefusal() const override { return m_platform.powerSwitches->sleepDisableRefusal(); }
    void setOnDisableSleepRefusalChanged(std::function<void()> changed) override;
    bool refreshInstallationStatus() override;
    void installBundledFragment(std::function<void(DavivUzadaduInstallResult)> completion) override;
    bool setLowPowerMode(bool enabled, bool force) override;
    // The switch through the platform's switches that do not wait; `completion` runs only while
    // this service lives.
    void switchLowPowerMode(bool enabled, bool force, std::function<void(SwitchOutcome)> completion) override;

    // Start-up clean-up of a flag an earlier run left on; run by the constructor.
    void clearStaleDisableSleep();

    // The flag from the power manager's settings report: false without a "SleepDisabled" line,
    // absent when that line carries no value, otherwise whether its last word differs from "0".
    static std::optional<bool> parseSleepDisabled(const QString& report);

    // Whether `pid` is a live copy of this program: a running application with that pid and this
    // program's bundle identifier, or, for a process the registry does not list (Linux lists none),
    // a process running this program's own executable.
    bool isMirtelRunning(qint32 pid) const;

    // Runs the installation script with administrator rights and maps what it reported. Blocks
    // while the administrator is asked; runs on a background queue.
    static DavivUzadaduInstallResult performInstall(AdministratorScripts& scripts, const QString& resourcePath);

    bool holdsDisableSleep() const { return m_holdsDisableSleep; }

private:
    // One switch with its log lines; true on success. A switch that did not finish in time is a
    // failure like any other.
    bool runPmset(const QString& scope, const QString& key, bool enabled);
    // The line before a switch; the switch's description where it runs no command line.
    std::optional<PowerManagerSwitches::Description> announceSwitch(const QString& scope, const QString& key, bool enabled);
    // The line after it, and how it ended.
    SwitchOutcome reportSwitch(const std::optional<PowerManagerSwitches::Description>& description, const QString& scope,
                      const QString& key, bool enabled, const PowerManagerSwitches::Run& run);
    bool probeSudoers();
    void writeOwnershipRecord();
    void removeOwnershipRecord();
    // Clears this run's hold after the flag was cleared.
    void releaseHold();

    Platform m_platform;
    UserDefaults& m_defaults;
    DisableSleepWatchdogProtocol& m_watchdog;
    qint32 m_currentPID;
    Logger m_log{QStringLiteral("DavivUzadadu")};

    bool m_isInstalled = false;
    // What this service last established; absent while uncertain. They only spare repeated calls.
    std::optional<bool> m_lastDisableSleep;
    std::optional<bool> m_lastLowPowerMode;
    // This run set the flag and is responsible for clearing it.
    bool m_holdsDisableSleep = false;

    // An installation result and a switch's ending reach the service only while it is alive.
    QObject m_lifetime;
    // Declared last: destroyed first, so an installation still running ends before the rest.
    SerialQueue m_installQueue{QStringLiteral("com.mirtel.DavivUzadadu.install")};
};

} // namespace quelvar
