#pragma once

#include "core/AgentProcess.h"
#include "core/ChargerResumeGate.h"
#include "core/EmergencyEscalationHost.h"
#include "core/PriorityChain.h"
#include "core/TrustedWiFiStatus.h"
#include "core/WorkTriggerStatus.h"
#include "foundation/Date.h"
#include "foundation/Logger.h"
#include "foundation/Scheduler.h"
#include "models/ActivationReason.h"
#include "models/AppLanguage.h"
#include "models/AssertionType.h"
#include "models/Duration.h"
#include "models/MenuBarIconStyle.h"
#include "models/Profile.h"
#include "models/SessionSettings.h"
#include "models/ThermalState.h"
#include "models/TrustedNetwork.h"
#include "models/WatchedApp.h"
#include "monitors/BatteryMonitor.h"
#include "monitors/RunningAppInfo.h"
#include "monitors/SleepBlocker.h"
#include "monitors/WiFiNetworkState.h"
#include "platform/Platform.h"
#include "services/SessionPersistence.h"
#include "services/AutomationConsent.h"
#include "services/DavivUzadaduInstallResult.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quelvar {

class AgentTrigger;
class EmergencyPowerController;
class AudioFeedbackServiceProtocol;
class BlockerTerminating;
class EmergencySleepServiceProtocol;
class DavivUzadaduServiceProtocol;
class GuardianService;
class LoginItemService;
class LowPowerModeControllerProtocol;
class NotificationService;
class SleepBlockerMonitorProtocol;
class SleepPreventionError;
class SleepPreventionProtocol;
class TimerManager;
class UserDefaults;
class WiFiNetworkMonitorProtocol;
class WorkTrigger;
namespace test {
class AppStateFixture;
}

// The services the state object drives, handed over at construction and held for its life. Shared
// ownership, so that work running off the main thread can keep a service alive without reaching
// into the state object. `sessionPersistence`, `davivUzadadu` and `lowPowerModeController` may be
// left empty: the state object then builds its own.
struct AppStateServices {
    UserDefaults* defaults = nullptr;
    std::shared_ptr<SleepPreventionProtocol> sleepPrevention;
    std::shared_ptr<TimerManager> timerManager;
    std::shared_ptr<NotificationService> notificationService;
    std::shared_ptr<SessionPersistence> sessionPersistence;
    std::shared_ptr<GuardianService> guardianService;
    std::shared_ptr<LoginItemService> loginItemService;
    std::shared_ptr<DavivUzadaduServiceProtocol> davivUzadadu;
    std::shared_ptr<LowPowerModeControllerProtocol> lowPowerModeController;
    std::shared_ptr<AudioFeedbackServiceProtocol> audioFeedback;
};

// The one state object: every user setting, the keep-awake session, the latest readings of the
// monitors, the latches and timers of the session engine, and the services it drives. Every input
// ends in reevaluateState(), which decides from one snapshot of the inputs through the priority
// chain and applies the decision.
//
// Published values are Qt properties whose change signal is emitted after the change, followed by
// the coarse changed(), so a binding on a derived value (the settings in force, pending changes)
// never goes stale. Settings are written back to the settings domain on every assignment, also
// when the value did not change, and then run their effect.
//
// The implementation is split by area: AppState.cpp (construction and attaching), AppStateSettings
// (the persisted settings), AppStateDerived (derived state and the decision snapshot). Main thread
// only.
class AppState final : public QObject, public EmergencyEscalationHost {
    Q_OBJECT

    // Session state, written only by the session engine.
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool isWaitingForPowerManager READ isWaitingForPowerManager NOTIFY isWaitingForPowerManagerChanged)
    Q_PROPERTY(bool isClamshellDefeatRefused READ isClamshellDefeatRefused NOTIFY isClamshellDefeatRefusedChanged)
    Q_PROPERTY(QSet<quelvar::ActivationReason> activeReasons READ activeReasons NOTIFY activeReasonsChanged)
    Q_PROPERTY(std::optional<quelvar::AssertionType> currentAssertionType READ currentAssertionType NOTIFY currentAssertionTypeChanged)
    Q_PROPERTY(bool isDisplayHeld READ isDisplayHeld NOTIFY isDisplayHeldChanged)
    Q_PROPERTY(bool isScreenSaverHeldOff READ isScreenSaverHeldOff NOTIFY isScreenSaverHeldOffChanged)
    Q_PROPERTY(std::optional<QUuid> activeProfileID READ activeProfileID NOTIFY activeProfileIDChanged)
    Q_PROPERTY(std::optional<quelvar::SessionSettings> activeSessionSettings READ activeSessionSettings NOTIFY activeSessionSettingsChanged)
    Q_PROPERTY(std::optional<QString> activeSessionName READ activeSessionName NOTIFY activeSessionNameChanged)
    Q_PROPERTY(int localizationRevision READ localizationRevision NOTIFY localizationRevisionChanged)

    // Persisted settings.
    Q_PROPERTY(quelvar::Duration defaultDuration READ defaultDuration WRITE setDefaultDuration NOTIFY defaultDurationChanged)
    Q_PROPERTY(bool autoActivateOnExternalDisplay READ autoActivateOnExternalDisplay WRITE setAutoActivateOnExternalDisplay NOTIFY autoActivateOnExternalDisplayChanged)
    Q_PROPERTY(bool autoActivateOnMirroring READ autoActivateOnMirroring WRITE setAutoActivateOnMirroring NOTIFY autoActivateOnMirroringChanged)
    Q_PROPERTY(bool batteryLimitEnabled READ batteryLimitEnabled WRITE setBatteryLimitEnabled NOTIFY batteryLimitEnabledChanged)
    Q_PROPERTY(qint64 batteryLimitPercent READ batteryLimitPercent WRITE setBatteryLimitPercent NOTIFY batteryLimitPercentChanged)
    Q_PROPERTY(bool resumeOnCharger READ resumeOnCharger WRITE setResumeOnCharger NOTIFY resumeOnChargerChanged)
    Q_PROPERTY(bool predictiveBatteryWarning READ predictiveBatteryWarning WRITE setPredictiveBatteryWarning NOTIFY predictiveBatteryWarningChanged)
    Q_PROPERTY(qint64 predictiveBatteryMinutes READ predictiveBatteryMinutes WRITE setPredictiveBatteryMinutes NOTIFY predictiveBatteryMinutesChanged)
    Q_PROPERTY(bool showRemainingTime READ showRemainingTime WRITE setShowRemainingTime NOTIFY showRemainingTimeChanged)
    Q_PROPERTY(bool showBatteryEstimate READ showBatteryEstimate WRITE setShowBatteryEstimate NOTIFY showBatteryEstimateChanged)
    Q_PROPERTY(quelvar::MenuBarIconStyle menuBarIconStyle READ menuBarIconStyle WRITE setMenuBarIconStyle NOTIFY menuBarIconStyleChanged)
    Q_PROPERTY(bool preventDisplaySleep READ preventDisplaySleep WRITE setPreventDisplaySleep NOTIFY preventDisplaySleepChanged)
    Q_PROPERTY(bool preventScreenSaver READ preventScreenSaver WRITE setPreventScreenSaver NOTIFY preventScreenSaverChanged)
    Q_PROPERTY(bool guardianEnabled READ guardianEnabled WRITE setGuardianEnabled NOTIFY guardianEnabledChanged)
    Q_PROPERTY(qint64 guardianHours READ guardianHours WRITE setGuardianHours NOTIFY guardianHoursChanged)
    Q_PROPERTY(QList<quelvar::Profile> profiles READ profiles WRITE setProfiles NOTIFY profilesChanged)
    Q_PROPERTY(quelvar::AppLanguage language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool hasSeenOnboarding READ hasSeenOnboarding WRITE setHasSeenOnboarding NOTIFY hasSeenOnboardingChanged)
    Q_PROPERTY(QList<quelvar::TrustedNetwork> trustedNetworks READ trustedNetworks WRITE setTrustedNetworks NOTIFY trustedNetworksChanged)
    Q_PROPERTY(bool trustedNetworkActivationEnabled READ trustedNetworkActivationEnabled WRITE setTrustedNetworkActivationEnabled NOTIFY trustedNetworkActivationEnabledChanged)
    Q_PROPERTY(quelvar::AssertionType trustedNetworkAssertionType READ trustedNetworkAssertionType WRITE setTrustedNetworkAssertionType NOTIFY trustedNetworkAssertionTypeChanged)
    Q_PROPERTY(bool thermalKillSwitchEnabled READ thermalKillSwitchEnabled WRITE setThermalKillSwitchEnabled NOTIFY thermalKillSwitchEnabledChanged)
    Q_PROPERTY(bool autoEnableLowPowerModeOnLidClose READ autoEnableLowPowerModeOnLidClose WRITE setAutoEnableLowPowerModeOnLidClose NOTIFY autoEnableLowPowerModeOnLidCloseChanged)
    Q_PROPERTY(bool lidCloseSoundEnabled READ lidCloseSoundEnabled WRITE setLidCloseSoundEnabled NOTIFY lidCloseSoundEnabledChanged)
    Q_PROPERTY(float lidCloseSoundVolume READ lidCloseSoundVolume WRITE setLidCloseSoundVolume NOTIFY lidCloseSoundVolumeChanged)
    Q_PROPERTY(bool sleepOnSessionEndWithLidClosed READ sleepOnSessionEndWithLidClosed WRITE setSleepOnSessionEndWithLidClosed NOTIFY sleepOnSessionEndWithLidClosedChanged)
    Q_PROPERTY(bool heartbeatPipEnabled READ heartbeatPipEnabled WRITE setHeartbeatPipEnabled NOTIFY heartbeatPipEnabledChanged)
    Q_PROPERTY(float heartbeatPipVolume READ heartbeatPipVolume WRITE setHeartbeatPipVolume NOTIFY heartbeatPipVolumeChanged)
    Q_PROPERTY(bool heartbeatPipDecayEnabled READ heartbeatPipDecayEnabled WRITE setHeartbeatPipDecayEnabled NOTIFY heartbeatPipDecayEnabledChanged)
    Q_PROPERTY(bool preferDavivUzadaduClamshellDefeat READ preferDavivUzadaduClamshellDefeat WRITE setPreferDavivUzadaduClamshellDefeat NOTIFY preferDavivUzadaduClamshellDefeatChanged)
    Q_PROPERTY(bool keepAwakeWithLidClosed READ keepAwakeWithLidClosed WRITE setKeepAwakeWithLidClosed NOTIFY keepAwakeWithLidClosedChanged)
    Q_PROPERTY(QList<quelvar::WatchedApp> watchedApps READ watchedApps WRITE setWatchedApps NOTIFY watchedAppsChanged)
    Q_PROPERTY(bool processTriggerEnabled READ processTriggerEnabled WRITE setProcessTriggerEnabled NOTIFY processTriggerEnabledChanged)
    Q_PROPERTY(quelvar::AssertionType processTriggerAssertionType READ processTriggerAssertionType WRITE setProcessTriggerAssertionType NOTIFY processTriggerAssertionTypeChanged)
    Q_PROPERTY(bool workTriggerEnabled READ workTriggerEnabled WRITE setWorkTriggerEnabled NOTIFY workTriggerEnabledChanged)
    Q_PROPERTY(bool workTriggerAssertionsEnabled READ workTriggerAssertionsEnabled WRITE setWorkTriggerAssertionsEnabled NOTIFY workTriggerAssertionsEnabledChanged)
    Q_PROPERTY(bool workTriggerCPUEnabled READ workTriggerCPUEnabled WRITE setWorkTriggerCPUEnabled NOTIFY workTriggerCPUEnabledChanged)
    Q_PROPERTY(bool workTriggerUploadEnabled READ workTriggerUploadEnabled WRITE setWorkTriggerUploadEnabled NOTIFY workTriggerUploadEnabledChanged)
    Q_PROPERTY(qint64 workTriggerGraceMinutes READ workTriggerGraceMinutes WRITE setWorkTriggerGraceMinutes NOTIFY workTriggerGraceMinutesChanged)
    Q_PROPERTY(bool agentTriggerEnabled READ agentTriggerEnabled WRITE setAgentTriggerEnabled NOTIFY agentTriggerEnabledChanged)
    Q_PROPERTY(QStringList customAgentNames READ customAgentNames WRITE setCustomAgentNames NOTIFY customAgentNamesChanged)
    Q_PROPERTY(bool emergencyPowerEnabled READ emergencyPowerEnabled WRITE setEmergencyPowerEnabled NOTIFY emergencyPowerEnabledChanged)
    Q_PROPERTY(qint64 emergencyForceSleepPercent READ emergencyForceSleepPercent WRITE setEmergencyForceSleepPercent NOTIFY emergencyForceSleepPercentChanged)
    Q_PROPERTY(qint64 emergencyTerminateBlockersPercent READ emergencyTerminateBlockersPercent WRITE setEmergencyTerminateBlockersPercent NOTIFY emergencyTerminateBlockersPercentChanged)
    Q_PROPERTY(bool emergencyAlarmEnabled READ emergencyAlarmEnabled WRITE setEmergencyAlarmEnabled NOTIFY emergencyAlarmEnabledChanged)

    // Readings of the machine.
    Q_PROPERTY(quelvar::BatteryMonitor::State batteryState READ batteryState NOTIFY batteryStateChanged)
    Q_PROPERTY(std::optional<QString> currentSSID READ currentSSID NOTIFY currentSSIDChanged)
    Q_PROPERTY(bool isWiFiConnected READ isWiFiConnected NOTIFY isWiFiConnectedChanged)
    Q_PROPERTY(bool isWiFiReadable READ isWiFiReadable NOTIFY isWiFiReadableChanged)
    Q_PROPERTY(quelvar::WiFiAuthorizationStatus locationAuthorization READ locationAuthorization NOTIFY locationAuthorizationChanged)
    Q_PROPERTY(quelvar::ThermalState thermalState READ thermalState NOTIFY thermalStateChanged)
    Q_PROPERTY(bool isLidClosed READ isLidClosed NOTIFY isLidClosedChanged)
    Q_PROPERTY(bool isProcessTriggerActive READ isProcessTriggerActive NOTIFY isProcessTriggerActiveChanged)
    Q_PROPERTY(int runningAppsRevision READ runningAppsRevision NOTIFY runningAppsRevisionChanged)
    Q_PROPERTY(quelvar::WorkTriggerStatus workStatus READ workStatus NOTIFY workStatusChanged)
    Q_PROPERTY(QList<quelvar::AgentProcess> agentSessions READ agentSessions NOTIFY agentSessionsChanged)
    Q_PROPERTY(QList<quelvar::SleepBlocker> sleepBlockers READ sleepBlockers NOTIFY sleepBlockersChanged)
    Q_PROPERTY(quelvar::AutomationConsent automationConsent READ automationConsent NOTIFY automationConsentChanged)

    // The privileged component's installation.
    Q_PROPERTY(std::optional<quelvar::DavivUzadaduInstallResult> lastDavivUzadaduInstallResult READ lastDavivUzadaduInstallResult NOTIFY lastDavivUzadaduInstallResultChanged)
    Q_PROPERTY(bool isDavivUzadaduInstallInProgress READ isDavivUzadaduInstallInProgress NOTIFY isDavivUzadaduInstallInProgressChanged)

public:
    static constexpr const char* logCategory = "AppState";

    // Builds the services left empty in `services`, reads every setting, loads the profile list,
    // installs the services' callbacks and restores a stored automation pause. `platform` supplies
    // the clock, the scheduler and what a privileged service built here needs.
    AppState(const Platform& platform, AppStateServices services, QObject* parent = nullptr);
    ~AppState() override;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // The one state object, once start-up has published it; null before and after.
    static AppState* shared();
    static void setShared(AppState* state);

    // ---- Services -------------------------------------------------------------------------------
    // The system's services, for what the views say a setting does on this system.
    const Platform& platform() const { return m_platform; }
    UserDefaults& defaults() const { return *m_defaults; }
    SleepPreventionProtocol& sleepPrevention() const { return *m_sleepPrevention; }
    TimerManager& timerManager() const { return *m_timerManager; }
    NotificationService& notificationService() const { return *m_notificationService; }
    SessionPersistence& sessionPersistence() const { return *m_sessionPersistence; }
    GuardianService& guardianService() const { return *m_guardianService; }
    LoginItemService* loginItemService() const { return m_loginItemService.get(); }
    DavivUzadaduServiceProtocol& davivUzadadu() const override { return *m_davivUzadadu; }
    LowPowerModeControllerProtocol& lowPowerModeController() const { return *m_lowPowerModeController; }
    AudioFeedbackServiceProtocol& audioFeedback() const { return *m_audioFeedback; }

    // ---- Attaching monitors and triggers --------------------------------------------------------
    // The monitors stay owned by the start-up wiring and outlive the state object.
    void attachWiFiMonitor(WiFiNetworkMonitorProtocol& monitor);
    void attachEmergencyPower(SleepBlockerMonitorProtocol& blockerMonitor, EmergencySleepServiceProtocol& emergencySleep,
                              BlockerTerminating& blockerTerminator) override;

    // Closures into the monitors, installed by the start-up wiring; each may be left unset.
    void setClamshellCausesSleepProvider(std::function<bool()> provider) { m_clamshellCausesSleepProvider = std::move(provider); }
    // Absent when the lid cannot be read.
    void setLiveLidClosedProvider(std::function<std::optional<bool>()> provider) { m_liveLidClosedProvider = std::move(provider); }
    // The same for the heartbeat, which does not wait for it: the request hands the reading to its
    // argument on the main thread. Without one, the heartbeat reads the lid as above.
    using LidReading = std::function<void(std::optional<bool>)>;
    void setLiveLidClosedRequest(std::function<void(LidReading)> request) { m_liveLidClosedRequest = std::move(request); }
    // Whether closing the lid sleeps the machine, for a session's end, which does not wait for it
    // either (absent: unknown). Without one, the provider above is read.
    void setClamshellCausesSleepRequest(std::function<void(LidReading)> request)
    {
        m_clamshellCausesSleepRequest = std::move(request);
    }
    void setSecondsSinceLastUserInputProvider(std::function<double()> provider) { m_secondsSinceLastUserInputProvider = std::move(provider); }
    void setProcessWatchedSetter(std::function<void(const QSet<QString>&)> setter) { m_processWatchedSetter = std::move(setter); }
    void setProcessTransientWatcher(std::function<void(std::optional<qint32>)> watcher) { m_processTransientWatcher = std::move(watcher); }
    void setProcessTransientBundleWatcher(std::function<void(std::optional<QString>)> watcher) { m_processTransientBundleWatcher = std::move(watcher); }
    void setProcessRunningAppsProvider(std::function<QList<RunningAppInfo>()> provider) { m_processRunningAppsProvider = std::move(provider); }
    // The same closures for the menu and the settings window, which call them when they are set (empty otherwise).
    const std::function<void()>& wifiStateRefresher() const { return m_wifiStateRefresher; }
    const std::function<void()>& locationPermissionRequester() const { return m_locationPermissionRequester; }
    const std::function<void(std::optional<qint32>)>& processTransientWatcher() const { return m_processTransientWatcher; }
    const std::function<QList<RunningAppInfo>()>& processRunningAppsProvider() const { return m_processRunningAppsProvider; }
    // The running applications (empty without a provider) and the watch on one of them, for the
    // desktop's requests.
    QList<RunningAppInfo> processRunningApps() const { return m_processRunningAppsProvider ? m_processRunningAppsProvider() : QList<RunningAppInfo>(); }
    const std::function<void(std::optional<QString>)>& processTransientBundleWatcher() const { return m_processTransientBundleWatcher; }

    // ---- Session state ----------------------------------------------------------------------------
    bool isActive() const { return m_isActive; }
    // The session is on, yet nothing keeps the machine awake: the power manager left, taking the
    // assertion with it, and the assertion is taken again the moment it is back.
    bool isWaitingForPowerManager() const { return m_isWaitingForPowerManager; }
    // The session keeps the machine awake, but not with its lid closed as it should: the system
    // refused the sleep-disable flag.
    bool isClamshellDefeatRefused() const { return m_isClamshellDefeatRefused; }
    QSet<ActivationReason> activeReasons() const { return m_activeReasons; }
    std::optional<AssertionType> currentAssertionType() const { return m_currentAssertionType; }
    // The session keeps the display on: its assertion holds with its display part. A display
    // depth held without it (no screen-saver service) keeps only the machine awake. Read again
    // at every decision and answer, so a display part that lapses or returns shows by the next
    // heartbeat.
    bool isDisplayHeld() const { return m_isDisplayHeld; }
    // The session holds the screen saver off now; read again whenever what the screen saver
    // holds changes, so it follows the screen-saver service's leaving and return at once.
    bool isScreenSaverHeldOff() const { return m_isScreenSaverHeldOff; }
    std::optional<QUuid> activeProfileID() const { return m_activeProfileID; }
    std::optional<SessionSettings> activeSessionSettings() const { return m_activeSessionSettings; }
    std::optional<QString> activeSessionName() const { return m_activeSessionName; }
    int localizationRevision() const { return m_localizationRevision; }
    // Raised by the start-up wiring when the system locale changes while the language follows it.
    void bumpLocalizationRevision();

    bool isManuallyActivated() const { return m_isManuallyActivated; }
    std::optional<Duration> activeSessionDurationOverride() const { return m_activeSessionDurationOverride; }
    std::optional<PriorityDecision> requestsAtTeardown() const { return m_requestsAtTeardown; }
    std::optional<Date> automationPausedUntil() const { return m_automationPausedUntil; }
    bool trustedNetworkLatchedWhileLidClosed() const { return m_trustedNetworkLatchedWhileLidClosed; }
    std::optional<Date> trustedNetworkLatchDeadline() const { return m_trustedNetworkLatchDeadline; }
    std::optional<QString> trustedNetworkLatchSSID() const { return m_trustedNetworkLatchSSID; }
    bool wantsClamshellDefeat() const { return m_wantsClamshellDefeat; }

    // The countdown runs, or a manual session of indefinite duration runs, or a profile is active.
    // Sessions held only by automatic reasons are not user-controlled.
    bool hasUserControlledSession() const;

    // ---- Persisted settings -----------------------------------------------------------------------
    Duration defaultDuration() const { return m_defaultDuration; }
    void setDefaultDuration(const Duration& value);
    bool autoActivateOnExternalDisplay() const { return m_autoActivateOnExternalDisplay; }
    void setAutoActivateOnExternalDisplay(bool value);
    bool autoActivateOnMirroring() const { return m_autoActivateOnMirroring; }
    void setAutoActivateOnMirroring(bool value);
    bool batteryLimitEnabled() const { return m_batteryLimitEnabled; }
    void setBatteryLimitEnabled(bool value);
    qint64 batteryLimitPercent() const { return m_batteryLimitPercent; }
    void setBatteryLimitPercent(qint64 value);
    bool resumeOnCharger() const { return m_resumeOnCharger; }
    void setResumeOnCharger(bool value);
    bool predictiveBatteryWarning() const { return m_predictiveBatteryWarning; }
    void setPredictiveBatteryWarning(bool value);
    qint64 predictiveBatteryMinutes() const { return m_predictiveBatteryMinutes; }
    void setPredictiveBatteryMinutes(qint64 value);
    bool showRemainingTime() const { return m_showRemainingTime; }
    void setShowRemainingTime(bool value);
    bool showBatteryEstimate() const { return m_showBatteryEstimate; }
    void setShowBatteryEstimate(bool value);
    MenuBarIconStyle menuBarIconStyle() const { return m_menuBarIconStyle; }
    void setMenuBarIconStyle(MenuBarIconStyle value);
    bool preventDisplaySleep() const { return m_preventDisplaySleep; }
    void setPreventDisplaySleep(bool value);
    bool preventScreenSaver() const { return m_preventScreenSaver; }
    void setPreventScreenSaver(bool value);
    bool guardianEnabled() const { return m_guardianEnabled; }
    void setGuardianEnabled(bool value);
    qint64 guardianHours() const { return m_guardianHours; }
    void setGuardianHours(qint64 value);
    const QList<Profile>& profiles() const { return m_profiles; }
    void setProfiles(const QList<Profile>& value);
    AppLanguage language() const { return m_language; }
    void setLanguage(AppLanguage value);
    bool hasSeenOnboarding() const { return m_hasSeenOnboarding; }
    void setHasSeenOnboarding(bool value);
    const QList<TrustedNetwork>& trustedNetworks() const { return m_trustedNetworks; }
    void setTrustedNetworks(const QList<TrustedNetwork>& value);
    bool trustedNetworkActivationEnabled() const { return m_trustedNetworkActivationEnabled; }
    void setTrustedNetworkActivationEnabled(bool value);
    AssertionType trustedNetworkAssertionType() const { return m_trustedNetworkAssertionType; }
    void setTrustedNetworkAssertionType(AssertionType value);
    bool thermalKillSwitchEnabled() const { return m_thermalKillSwitchEnabled; }
    void setThermalKillSwitchEnabled(bool value);
    bool autoEnableLowPowerModeOnLidClose() const { return m_autoEnableLowPowerModeOnLidClose; }
    void setAutoEnableLowPowerModeOnLidClose(bool value);
    bool lidCloseSoundEnabled() const { return m_lidCloseSoundEnabled; }
    void setLidCloseSoundEnabled(bool value);
    float lidCloseSoundVolume() const { return m_lidCloseSoundVolume; }
    void setLidCloseSoundVolume(float value);
    bool sleepOnSessionEndWithLidClosed() const { return m_sleepOnSessionEndWithLidClosed; }
    void setSleepOnSessionEndWithLidClosed(bool value);
    bool heartbeatPipEnabled() const { return m_heartbeatPipEnabled; }
    void setHeartbeatPipEnabled(bool value);
    float heartbeatPipVolume() const { return m_heartbeatPipVolume; }
    void setHeartbeatPipVolume(float value);
    bool heartbeatPipDecayEnabled() const { return m_heartbeatPipDecayEnabled; }
    void setHeartbeatPipDecayEnabled(bool value);
    bool preferDavivUzadaduClamshellDefeat() const { return m_preferDavivUzadaduClamshellDefeat; }
    void setPreferDavivUzadaduClamshellDefeat(bool value);
    bool keepAwakeWithLidClosed() const { return m_keepAwakeWithLidClosed; }
    void setKeepAwakeWithLidClosed(bool value);
    const QList<WatchedApp>& watchedApps() const { return m_watchedApps; }
    void setWatchedApps(const QList<WatchedApp>& value);
    bool processTriggerEnabled() const { return m_processTriggerEnabled; }
    void setProcessTriggerEnabled(bool value);
    AssertionType processTriggerAssertionType() const { return m_processTriggerAssertionType; }
    void setProcessTriggerAssertionType(AssertionType value);
    bool workTriggerEnabled() const { return m_workTriggerEnabled; }
    void setWorkTriggerEnabled(bool value);
    bool workTriggerAssertionsEnabled() const { return m_workTriggerAssertionsEnabled; }
    void setWorkTriggerAssertionsEnabled(bool value);
    bool workTriggerCPUEnabled() const { return m_workTriggerCPUEnabled; }
    void setWorkTriggerCPUEnabled(bool value);
    bool workTriggerUploadEnabled() const { return m_workTriggerUploadEnabled; }
    void setWorkTriggerUploadEnabled(bool value);
    qint64 workTriggerGraceMinutes() const { return m_workTriggerGraceMinutes; }
    void setWorkTriggerGraceMinutes(qint64 value);
    bool agentTriggerEnabled() const { return m_agentTriggerEnabled; }
    void setAgentTriggerEnabled(bool value);
    const QStringList& customAgentNames() const { return m_customAgentNames; }
    void setCustomAgentNames(const QStringList& value);
    bool emergencyPowerEnabled() const override { return m_emergencyPowerEnabled; }
    void setEmergencyPowerEnabled(bool value);
    qint64 emergencyForceSleepPercent() const { return m_emergencyForceSleepPercent; }
    void setEmergencyForceSleepPercent(qint64 value);
    qint64 emergencyTerminateBlockersPercent() const { return m_emergencyTerminateBlockersPercent; }
    void setEmergencyTerminateBlockersPercent(qint64 value);
    bool emergencyAlarmEnabled() const { return m_emergencyAlarmEnabled; }
    void setEmergencyAlarmEnabled(bool value);

    // The first version's stock profiles, recognised by their exact name and settings, become the
    // built-in profiles whose names follow the language; every other profile comes back unchanged.
    static QList<Profile> migrateProfiles(const QList<Profile>& profiles);

    // Sends the watched bundle identifiers (none while the process trigger is off) to the process
    // monitor.
    void pushWatchedBundleIDs();
    // Configures the attached work trigger from the work settings.
    void pushWorkTriggerConfig();

    // ---- Derived state ----------------------------------------------------------------------------
    // The settings of a manual session and the base that profiles inherit from, kept in the flat
    // settings above. Assigning writes every field and decides once at the end.
    SessionSettings defaultSessionSettings() const;
    void setDefaultSessionSettings(const SessionSettings& settings);
    // The running user session's own settings when it has them, else the default settings. Every
    // per-session setting is read through this rule.
    SessionSettings settingsInForce() const;
    // Exact comparison: case and spaces count.
    bool isTrustedSSID(const QString& ssid) const;
    TrustedWiFiStatus trustedWiFiStatus() const;

    // ---- The decision ---------------------------------------------------------------------------
    // Everything the priority chain reads, as it stands at `now`.
    PriorityChainInput makePriorityChainInput(Date now) const;
    // The battery limit of the settings in force; 0 means none.
    qint64 effectiveBatteryLimit() const;
    // The one funnel every input ends in.
    void reevaluateState() override;

    // ---- Applying decisions -----------------------------------------------------------------------
    // Publishes the session state and makes the machine follow it: the power assertion, the screen
    // saver, the active-session record, the guardian and the heartbeat.
    void applyState(bool active, const QSet<ActivationReason>& reasons, std::optional<AssertionType> type);
    // Keeps a held assertion of `type` that the power manager still knows (or whose answer is on
    // the way), else asks for a new one; `forRunningSession` when the session was already running.
    // Throws SleepPreventionError.
    void ensureSleepPreventionActive(AssertionType type, bool forRunningSession);
    // The assertion could not be had, at once or by a late answer: a session that was running
    // waits for a power manager that is away; otherwise the user is told and the session ends.
    // True when it waits.
    bool handleSleepPreventionFailure(const SleepPreventionError& error, bool forRunningSession);
    // Lets go of everything a session holds or asked the system for: the assertion, the screen
    // saver, the sleep-disable flag, the wait for the power manager, the guardian, and the active
    // record when `hadSession`. Every way a session ends comes through here, so that nothing a
    // service would take again when it comes back is left wanted.
    void letGoOfSession(bool hadSession);
    // Whether the flag may be switched now: the service is there and no menu sleep is clearing it.
    bool mayThrowSleepDisableFlag() const;
    // The user's own session (countdown, manual start, profile) is over; the caller decides.
    void endUserSession();
    // The power manager's late answer to the assertion asked for.
    void handleAssertionAnswer(const std::optional<SleepPreventionError>& failure);
    // A safety limit ends whatever keeps the machine awake; the session is kept as the suspended
    // record so the charger or the cooling can bring it back.
    void applyStopDecision(const PriorityStopCause& cause);
    void suspendCurrentSession();
    // Warns once per session when the battery is expected to reach the limit soon.
    void checkPredictiveWarning();
    // Brings back the session a battery limit stopped, once the charger has stayed.
    void resumeOnSettledCharger();
    // Prepares the countdown and the manual flag for a session about to start or whose duration
    // changed; the caller decides afterwards.
    void configureSessionTimer(const Duration& duration);
    // Forgets the running user session's settings, name and duration override.
    void clearSessionSnapshot();

    // ---- Pending changes to the running session ---------------------------------------------------
    // What the running user session's settings would be with the user's edits since it started;
    // absent without such a session, or when its profile is gone.
    std::optional<SessionSettings> editedActiveSessionSettings() const;
    bool hasPendingSessionChanges() const;
    void applyProfileChangesToActiveSession();

    // ---- Heartbeat --------------------------------------------------------------------------------
    void startHeartbeat();
    void stopHeartbeat();
    void heartbeatTick();
    void heartbeatPip(bool lidClosed);
    // Puts the sleep-disable flag back when the session wants it and something else cleared it.
    void reassertClamshellDefeatIfDropped();
    // Whether the running session holds the sleep-disable flag and nothing is about to drop it.
    bool keepsClamshellDefeat() const;
    // Follows the system's refusal of the flag the session wants: shown, and told once.
    void updateClamshellDefeatRefusal();
    bool isHeartbeatRunning() const { return m_heartbeatTimer.isActive(); }

    // ---- The power manager leaving and coming back ------------------------------------------------
    void handlePowerManagerChanged();
    // Whether a running session whose assertion could not be taken waits for the power manager
    // instead of ending: only when it is away, not when it refused.
    bool waitForPowerManager(bool wasActive);
    // The assertion has been taken again.
    void endWaitForPowerManager();
    // Asks a power manager that stopped answering for the waiting session's assertion again,
    // without waiting for its answer.
    void askSilentPowerManagerAgain();
    void setWaitingForPowerManager(bool waiting);

    // ---- Automation pause -------------------------------------------------------------------------
    // Writes the pause's end to the settings domain, or removes it when there is no pause.
    void persistAutomationPause();
    // Replaces the expiry timer to match the pause; a pause until resumed has none.
    void rescheduleAutomationPauseExpiry();

    // ---- Session-end sleep ------------------------------------------------------------------------
    // One line with everything an automatic sleep decision was made from.
    void logAutoSleepDecision(const QString& tag, bool sleep, bool live, bool causesSleep, double idle,
                              const QString& reason) const;
    // Puts the machine to sleep after a session ended with the lid closed, unless no sleep service
    // is attached or another sleep is under way: clears the session's sleep-disable flag, reads it
    // back off the main thread, checks once more that nobody is back and nothing else wants the
    // machine awake, and sends the unattended sleep. One attempt at a time.
    //
    // The sleep service answers true, false or nothing (withdrawn before sending); wherever a plain
    // answer is needed here, nothing counts as false.
    void sleepAfterSessionEndWithLidClosed(bool enabled, SuspendingInstant now);

    // ---- Commands ---------------------------------------------------------------------------------
    // A click on the tray icon: ends the user's session, else pauses automation for an hour when
    // only automatic reasons hold the machine, else starts a manual session.
    void toggle();
    void activateProfile(const Profile& profile);
    // Ends this profile's session when it runs, else starts it.
    void toggleProfile(const Profile& profile);
    // A session with the default settings for `duration`; `inheritsDuration` marks one that follows
    // the default duration.
    void activateManualSession(const Duration& duration, bool inheritsDuration);
    // The battery gate; no settings stands for the default settings. A refusal posts its notice.
    bool canActivate(const std::optional<SessionSettings>& settings = std::nullopt);
    void deactivateAll();
    // Rebuilds a saved session and decides. False when the record had run out and nothing was
    // restored (nothing is decided then either).
    bool restoreSession(const SessionPersistence::SavedSession& saved);
    void handleTimerExpired();
    // The settings of a restored profile session whose record carries none: the profile's
    // overrides over the default settings; absent when no profile has `profileID`.
    std::optional<SessionSettings> restoreFallbackSettings(const QUuid& profileID) const;
    // The display name of the profile whose session runs; absent without one, or when no profile
    // has its id any more.
    std::optional<QString> activeProfileDisplayName() const;

    // ---- Automation pause ---------------------------------------------------------------------------
    enum class AutomationPauseMode { oneHour, untilMorning, untilResumed };
    // Every reason but the user's own (manual, timer, profile).
    static const QSet<ActivationReason>& automationReasons();
    void pauseAutomation(AutomationPauseMode mode);
    // Ends a pause now (the menu's resume item).
    void resumeAutomation();
    // Ends a pause, if any, because the user explicitly asked to keep the machine awake.
    void overrideAutomationPauseForExplicitKeepAwake();
    // The first 07:00 local time after `date`; exactly 07:00 gives the next day's. A morning that
    // a clock change skips gives the first time after the gap, a repeated one its first moment.
    static Date nextMorning(Date date);
    // The same in `zone`.
    static Date nextMorning(Date date, const QTimeZone& zone);

    // ---- Profile list maintenance -------------------------------------------------------------------
    Profile duplicateProfile(const Profile& profile);
    QString uniqueProfileCopyName(const Profile& profile) const;

    // ---- Trigger and monitor glue -------------------------------------------------------------------
    void attachBatteryMonitor(BatteryMonitor& monitor);
    void attachWorkTrigger(WorkTrigger& trigger);
    void attachAgentTrigger(AgentTrigger& trigger);
    // True when a network was added.
    bool addTrustedSSID(const QString& ssid);
    void handleWorkStatusChanged(const WorkTriggerStatus& status);
    void handleAgentSessionsChanged(const QList<AgentProcess>& sessions);
    // The tray menu opened (true) or closed (false).
    void setAgentMenuOpen(bool open);
    void setHasExternalDisplay(bool value);
    void setIsMirroring(bool value);
    void setIsProcessTriggerActive(bool value);
    void bumpRunningAppsRevision();

    // ---- The privileged component's installation ----------------------------------------------------
    // Starts an installation and returns at once; ignored while one runs.
    void installDavivUzadadu();

    // ---- Environment handlers -----------------------------------------------------------------------
    void handleBatteryStateChanged(const BatteryMonitor::State& state);
    void handleWiFiStateChanged(const WiFiNetworkState& state);
    void handleThermalStateChanged(ThermalState state);
    void handleLidStateChanged(bool closed);
    // The lid as first read after the start: where it stands, not a movement, so a closed lid
    // found there plays no lid-close sound and switches no low-power mode.
    void learnLidState(bool closed);
    // The settings window's consent button.
    void resolveAutomationConsent();

    // ---- Sleep now and terminate-and-sleep ------------------------------------------------------
    // The menu's sleep item: `sendPending` while a sleep, a menu click clearing the sleep-disable
    // flag or a consent question is out; `sleepDisabled` when, without the privileged service to
    // clear it, the power manager's sleep-disable flag would swallow the request.
    enum class SleepNowReadiness { ready, sendPending, sleepDisabled };
    SleepNowReadiness sleepNowReadiness() const;
    // The user's sleep: clears and checks the sleep-disable flag (an unreadable flag is let pass),
    // tears the session down and sends the interactive sleep; a failed sleep puts the session back
    // when nothing else changed meanwhile. Does nothing without a sleep service.
    void sleepNow(SuspendingInstant now);
    // Asks for the sleep consent (the user may be prompted), then with a flag read as clear asks
    // every process that blocks sleep to quit and sends the user's sleep. Nobody is signalled when
    // no sleep could follow. Does nothing until the emergency services are attached.
    void terminateSleepBlockersAndSleep(SuspendingInstant now);

    // ---- The battery emergency ----------------------------------------------------------------------
    EmergencyPowerController& emergencyPower() const { return *m_emergencyPower; }
    AutomationConsent automationConsent() const { return m_automationConsent; }
    bool emergencyTerminateBlockersEnabled() const { return m_emergencyTerminateBlockersPercent > 0; }
    // The settings page's terminate switch: on is 3 %, off is 0 %.
    void setEmergencyTerminateBlockersEnabled(bool enabled);
    // The emergency is live: its services are attached, it is on, and the battery (not charging)
    // is at or below the alarm level.
    bool emergencyIsLive() const;
    // Starts the 60 s watchdog while the emergency is live, else ends the episode.
    void updateEmergencyWatchdog();
    // Reads the sleep consent off the main thread, without asking the user.
    void refreshAutomationConsent();
    void stopEmergencyAlarm(const QString& reason, bool latch);

    // What the emergency controller reaches its host through.
    SleepBlockerMonitorProtocol* sleepBlockerMonitor() const override { return m_sleepBlockerMonitor; }
    EmergencySleepServiceProtocol* emergencySleep() const override { return m_emergencySleep; }
    BlockerTerminating* blockerTerminator() const override { return m_blockerTerminator; }
    qint64 effectiveForceSleepPercent() const override;
    qint64 effectiveTerminateBlockersPercent() const override;
    bool isSleepUnderWay() const override;
    std::function<ContinuousInstant()> blockerReadClock() const override { return m_blockerReadClock; }
    qint64 latestConsentReadTicket() const override { return m_latestConsentReadTicket; }
    void setLatestConsentReadTicket(qint64 ticket) override { m_latestConsentReadTicket = ticket; }
    void refreshSleepBlockers(std::function<void(const QList<SleepBlocker>&)> then) override;
    bool noteBlockerRead(const BlockerRead& read) override;
    SleepVetoState readSleepVeto() override;
    void publishConsent(AutomationConsent consent, qint64 ticket) override;
    void startEmergencyAlarm(const QString& reason) override;
    void sleepUnattended(SuspendingInstant now, std::function<void(bool)> completion) override;
    void sendEmergencyBlockersTerminated(const QStringList& names) override;
    void sendEmergencySleep(qint64 percent, const QStringList& blockerNames) override;
    void handleSystemDidWake(SuspendingInstant now) override;

    // ---- Readings of the machine ----------------------------------------------------------------
    BatteryMonitor::State batteryState() const override { return m_batteryState; }
    std::optional<QString> currentSSID() const { return m_currentSSID; }
    bool isWiFiConnected() const { return m_isWiFiConnected; }
    // False while the service that reports Wi-Fi is away.
    bool isWiFiReadable() const { return m_isWiFiReadable; }
    WiFiAuthorizationStatus locationAuthorization() const { return m_locationAuthorization; }
    ThermalState thermalState() const { return m_thermalState; }
    bool isLidClosed() const { return m_isLidClosed; }
    bool hasExternalDisplay() const { return m_hasExternalDisplay; }
    bool isMirroring() const { return m_isMirroring; }
    bool isProcessTriggerActive() const { return m_isProcessTriggerActive; }
    int runningAppsRevision() const { return m_runningAppsRevision; }
    const WorkTriggerStatus& workStatus() const { return m_workStatus; }
    const QList<AgentProcess>& agentSessions() const { return m_agentSessions; }
    const QList<SleepBlocker>& sleepBlockers() const { return m_sleepBlockers; }

    // ---- The privileged component -----------------------------------------------------------------
    std::optional<DavivUzadaduInstallResult> lastDavivUzadaduInstallResult() const { return m_lastDavivUzadaduInstallResult; }
    bool isDavivUzadaduInstallInProgress() const { return m_isDavivUzadaduInstallInProgress; }

Q_SIGNALS:
    // After any published change, following the property's own signal.
    void changed();

    void isActiveChanged();
    void isWaitingForPowerManagerChanged();
    void isClamshellDefeatRefusedChanged();
    void activeReasonsChanged();
    void currentAssertionTypeChanged();
    void isDisplayHeldChanged();
    void isScreenSaverHeldOffChanged();
    void activeProfileIDChanged();
    void activeSessionSettingsChanged();
    void activeSessionNameChanged();
    void localizationRevisionChanged();

    void defaultDurationChanged();
    void autoActivateOnExternalDisplayChanged();
    void autoActivateOnMirroringChanged();
    void batteryLimitEnabledChanged();
    void batteryLimitPercentChanged();
    void resumeOnChargerChanged();
    void predictiveBatteryWarningChanged();
    void predictiveBatteryMinutesChanged();
    void showRemainingTimeChanged();
    void showBatteryEstimateChanged();
    void menuBarIconStyleChanged();
    void preventDisplaySleepChanged();
    void preventScreenSaverChanged();
    void guardianEnabledChanged();
    void guardianHoursChanged();
    void profilesChanged();
    void languageChanged();
    void hasSeenOnboardingChanged();
    void trustedNetworksChanged();
    void trustedNetworkActivationEnabledChanged();
    void trustedNetworkAssertionTypeChanged();
    void thermalKillSwitchEnabledChanged();
    void autoEnableLowPowerModeOnLidCloseChanged();
    void lidCloseSoundEnabledChanged();
    void lidCloseSoundVolumeChanged();
    void sleepOnSessionEndWithLidClosedChanged();
    void heartbeatPipEnabledChanged();
    void heartbeatPipVolumeChanged();
    void heartbeatPipDecayEnabledChanged();
    void preferDavivUzadaduClamshellDefeatChanged();
    void keepAwakeWithLidClosedChanged();
    void watchedAppsChanged();
    void processTriggerEnabledChanged();
    void processTriggerAssertionTypeChanged();
    void workTriggerEnabledChanged();
    void workTriggerAssertionsEnabledChanged();
    void workTriggerCPUEnabledChanged();
    void workTriggerUploadEnabledChanged();
    void workTriggerGraceMinutesChanged();
    void agentTriggerEnabledChanged();
    void customAgentNamesChanged();
    void emergencyPowerEnabledChanged();
    void emergencyForceSleepPercentChanged();
    void emergencyTerminateBlockersPercentChanged();
    void emergencyAlarmEnabledChanged();

    void batteryStateChanged();
    void currentSSIDChanged();
    void isWiFiConnectedChanged();
    void isWiFiReadableChanged();
    void locationAuthorizationChanged();
    void thermalStateChanged();
    void isLidClosedChanged();
    void isProcessTriggerActiveChanged();
    void runningAppsRevisionChanged();
    void workStatusChanged();
    void agentSessionsChanged();
    void sleepBlockersChanged();
    void automationConsentChanged();

    void lastDavivUzadaduInstallResultChanged();
    void isDavivUzadaduInstallInProgressChanged();

private:
    enum class LidChange { moved, foundAtStart };
    void applyLidState(bool closed, LidChange change);
    // Tests set the readings directly until the monitors' handlers run.
    friend class test::AppStateFixture;

    using Signal = void (AppState::*)();

    // Stores a published value and announces it: its own signal, then changed().
    template <class T>
    void publish(T& field, T value, Signal signal)
    {
        field = std::move(value);
        Q_EMIT(this->*signal)();
        Q_EMIT changed();
    }
    // The same for readings that are taken again and again (the battery at every heartbeat, the
    // session at every decision): a value equal to the one held announces nothing, so that the
    // menu and the tray are not rebuilt for it.
    template <class T>
    void publishChange(T& field, T value, Signal signal)
    {
        if (field != value)
            publish(field, std::move(value), signal);
    }
    // A setting's assignment: publish, then write the key back in the value's stored kind.
    template <class T>
    void assignSetting(T& field, T value, const char* key, Signal signal);

    // What an automatic sleep at a session's end is decided from.
    struct AutoSleepInputs {
        bool lidClosed = false;
        bool causesSleep = false;
        double idleSeconds = 0.0;
    };
    AutoSleepInputs readAutoSleepInputs() const;
    double secondsSinceLastUserInput() const;
    // Asks for the live lid and whether closing it sleeps the machine without waiting, and decides
    // once both have come.
    void considerSleepAtSessionEnd();
    // The decision at a session's end, for the state as it is when the readings have come.
    void decideSleepAtSessionEnd(bool enabled, bool lidClosed, bool causesSleep);

    // Putting the machine to sleep. Work sent off the main thread captures the services it needs
    // and never the state object; only main-thread completions touch state.
    //
    // The sessions torn down before a sleep, put back when it fails.
    struct SessionSnapshot {
        std::optional<SessionPersistence::SavedSession> active;
        std::optional<SessionPersistence::SavedSession> suspended;
    };
    // The sleep-disable flag as `control` reads it; touches no state, so any thread may call it.
    // `flagName` is how the log names the flag on this system.
    static SleepVetoState readSleepVetoThrough(DavivUzadaduServiceProtocol& control, const QString& flagName);
    // The sleep-disable flag as the platform names it, for the log.
    QString sleepDisableFlagName() const;
    // At once when called on the main thread, else posted there.
    static void onMainThread(std::function<void()> work);
    // Whether a closed, idle machine is put to sleep, and the reason logged for it.
    struct AutoSleepVerdict {
        bool sleep = false;
        QString reason;
    };
    static AutoSleepVerdict decideAutoSleep(bool enabled, const AutoSleepInputs& in);
    // The last check before a session-end sleep goes out; logs its decision.
    bool sessionEndSleepStillWanted(bool enabled);
    // Absent: dropped before anything was sent.
    void endSessionEndSleep(std::optional<bool> outcome, SuspendingInstant now);
    // The common end of every sent sleep: the send flag cleared, the outcome applied, the automatic
    // triggers given back their hold.
    void endSleepSend(bool succeeded, const SessionSnapshot& snapshot, SuspendingInstant now);
    // Success silences the alarm and starts the action cooldown; failure puts back the
    // sleep-disable flag and, when the chain still requests what it did right after the teardown,
    // the two session records. Returns `succeeded`.
    bool applySleepOutcome(bool succeeded, const SessionSnapshot& snapshot, SuspendingInstant now);
    // Re-decides when no session runs but the chain wants one.
    void reevaluateIfChainWantsKeepAwake();
    // Reads both session records, then ends everything and remembers what the chain still requests.
    SessionSnapshot tearDownSessionForSleep();
    // A menu click's first stage: clears the sleep-disable flag and reads it back off the main
    // thread; `then` runs when `accepting` takes the reading, else the click is aborted.
    void clearSleepVetoForClick(std::function<bool(SleepVetoState)> accepting, std::function<void()> then);
    void abortOnSleepVeto();
    // Tears the session down and sends the user's sleep.
    void sleepInteractively(SuspendingInstant now);
    // The second half of terminate-and-sleep, once the consent is granted.
    void terminateBlockersAndSleep(SleepBlockerMonitorProtocol& monitor, BlockerTerminating& terminator, SuspendingInstant now);
    void publishSessionState(bool active, const QSet<ActivationReason>& reasons, std::optional<AssertionType> type);
    // Whether the held assertion keeps the display on and the screen saver is held off, as the
    // service says now.
    void publishDisplayHold();
    // What the screen saver holds changed without a call: shown at once, and a loss told.
    void handleScreenSaverChanged();
    // Tells the user once that the screen saver cannot be held off, until it is held off again.
    void noticeScreenSaverFailure(const SleepPreventionError& error);
    // The running session as a record; `withSession` adds its settings, name and duration override.
    SessionPersistence::SavedSession currentSessionRecord(const QSet<ActivationReason>& reasons, bool withSession) const;
    // A notification titled with the program's name, without buttons.
    void postNotification(const QString& identifier, const QString& body);

    // Construction.
    void readSettings();
    void loadProfiles();
    void installServiceCallbacks();
    void restoreAutomationPause();
    void clearTrustedNetworkLatch();
    // Writes a list of records as JSON data; on failure logs "Failed to persist <name>: ..." and
    // keeps what was stored.
    template <class T>
    void persistList(const QList<T>& list, const char* key);

    const Platform& m_platform;
    Clock& m_clock;
    Scheduler& m_scheduler;
    Logger m_log{QString::fromLatin1(logCategory)};

    // Services.
    UserDefaults* m_defaults = nullptr;
    std::shared_ptr<SleepPreventionProtocol> m_sleepPrevention;
    std::shared_ptr<TimerManager> m_timerManager;
    std::shared_ptr<NotificationService> m_notificationService;
    std::shared_ptr<SessionPersistence> m_sessionPersistence;
    std::shared_ptr<GuardianService> m_guardianService;
    std::shared_ptr<LoginItemService> m_loginItemService;
    std::shared_ptr<DavivUzadaduServiceProtocol> m_davivUzadadu;
    std::shared_ptr<LowPowerModeControllerProtocol> m_lowPowerModeController;
    std::shared_ptr<AudioFeedbackServiceProtocol> m_audioFeedback;
    // Kept alive for a privileged service built here.
    std::shared_ptr<void> m_ownedWatchdog;
    std::unique_ptr<EmergencyPowerController> m_emergencyPower;

    // Session state.
    bool m_isActive = false;
    QSet<ActivationReason> m_activeReasons;
    std::optional<AssertionType> m_currentAssertionType;
    bool m_isDisplayHeld = false;
    bool m_isScreenSaverHeldOff = false;
    std::optional<QUuid> m_activeProfileID;
    std::optional<SessionSettings> m_activeSessionSettings;
    std::optional<QString> m_activeSessionName;
    int m_localizationRevision = 0;

    // Session bookkeeping.
    std::optional<Duration> m_activeSessionDurationOverride;
    bool m_updatingDefaultSessionSettings = false;
    std::optional<qint64> m_guardianWatchingHours;
    bool m_isManuallyActivated = false;
    std::optional<PriorityDecision> m_requestsAtTeardown;

    // Persisted settings, with the defaults of a fresh domain.
    Duration m_defaultDuration = Duration::indefinite();
    bool m_autoActivateOnExternalDisplay = false;
    bool m_autoActivateOnMirroring = false;
    bool m_batteryLimitEnabled = true;
    qint64 m_batteryLimitPercent = 20;
    bool m_resumeOnCharger = true;
    bool m_predictiveBatteryWarning = true;
    qint64 m_predictiveBatteryMinutes = 15;
    bool m_showRemainingTime = true;
    bool m_showBatteryEstimate = false;
    MenuBarIconStyle m_menuBarIconStyle = MenuBarIconStyle::thumb;
    bool m_preventDisplaySleep = false;
    bool m_preventScreenSaver = false;
    bool m_guardianEnabled = true;
    qint64 m_guardianHours = 8;
    QList<Profile> m_profiles;
    AppLanguage m_language = AppLanguage::system;
    bool m_hasSeenOnboarding = false;
    QList<TrustedNetwork> m_trustedNetworks;
    bool m_trustedNetworkActivationEnabled = false;
    AssertionType m_trustedNetworkAssertionType = AssertionType::noSystemSleep;
    bool m_thermalKillSwitchEnabled = true;
    bool m_autoEnableLowPowerModeOnLidClose = true;
    bool m_lidCloseSoundEnabled = true;
    float m_lidCloseSoundVolume = 1.0f;
    bool m_sleepOnSessionEndWithLidClosed = true;
    bool m_heartbeatPipEnabled = true;
    float m_heartbeatPipVolume = 0.4f;
    bool m_heartbeatPipDecayEnabled = true;
    bool m_preferDavivUzadaduClamshellDefeat = true;
    bool m_keepAwakeWithLidClosed = false;
    QList<WatchedApp> m_watchedApps;
    bool m_processTriggerEnabled = false;
    AssertionType m_processTriggerAssertionType = AssertionType::noIdleSleep;
    bool m_workTriggerEnabled = false;
    bool m_workTriggerAssertionsEnabled = true;
    bool m_workTriggerCPUEnabled = true;
    bool m_workTriggerUploadEnabled = true;
    qint64 m_workTriggerGraceMinutes = 5;
    bool m_agentTriggerEnabled = false;
    QStringList m_customAgentNames;
    bool m_emergencyPowerEnabled = true;
    qint64 m_emergencyForceSleepPercent = 5;
    qint64 m_emergencyTerminateBlockersPercent = 0;
    bool m_emergencyAlarmEnabled = true;

    // Consent and sleep blockers.
    AutomationConsent m_automationConsent = AutomationConsent::granted;
    QList<SleepBlocker> m_sleepBlockers;
    bool m_isRefreshingSleepBlockers = false;
    QList<std::function<void(const QList<SleepBlocker>&)>> m_sleepBlockerWaiters;
    std::optional<ContinuousInstant> m_newestBlockerReadAt;
    std::function<ContinuousInstant()> m_blockerReadClock;
    bool m_isRefreshingConsent = false;
    qint64 m_latestConsentReadTicket = 0;
    qint64 m_publishedConsentReadTicket = 0;

    // Emergency collaborators, attached by the start-up wiring.
    SleepBlockerMonitorProtocol* m_sleepBlockerMonitor = nullptr;
    EmergencySleepServiceProtocol* m_emergencySleep = nullptr;
    BlockerTerminating* m_blockerTerminator = nullptr;

    // Readings of the machine.
    BatteryMonitor::State m_batteryState;
    bool m_previouslyOnBattery = false;
    bool m_predictiveWarningSent = false;
    // The session has told the user that the screen saver cannot be held off; told once a session
    // and again after each time it was held off and lost.
    bool m_screenSaverFailureNoticed = false;
    ChargerResumeGate m_chargerGate{m_scheduler, m_clock};
    // The safety stop logged last, until something is kept awake again; a stop that only repeats
    // it is not logged again.
    std::optional<PriorityStopCause> m_loggedStopCause;
    bool m_hasExternalDisplay = false;
    bool m_isMirroring = false;
    std::optional<QString> m_currentSSID;
    bool m_isWiFiConnected = false;
    bool m_isWiFiReadable = true;
    WiFiAuthorizationStatus m_locationAuthorization = WiFiAuthorizationStatus::notDetermined;
    ThermalState m_thermalState = ThermalState::nominal;
    bool m_isLidClosed = false;
    bool m_isProcessTriggerActive = false;
    int m_runningAppsRevision = 0;
    WorkTriggerStatus m_workStatus = WorkTriggerStatus::off();
    WorkTrigger* m_workTrigger = nullptr;
    QList<AgentProcess> m_agentSessions;
    AgentTrigger* m_agentTrigger = nullptr;

    // Automation pause and the trusted-network latch.
    std::optional<Date> m_automationPausedUntil;
    TimerHandle m_automationPauseExpiryTimer;
    // The expiry timer counts a clock that stops while the machine sleeps, so every wake sets it
    // again from the wall clock.
    void followWakesForAutomationPause();
    void stopFollowingWakesForAutomationPause();
    std::optional<quint64> m_automationPauseWakeObserver;
    bool m_trustedNetworkLatchedWhileLidClosed = false;
    std::optional<Date> m_trustedNetworkLatchDeadline;
    std::optional<QString> m_trustedNetworkLatchSSID;

    // Closures into the monitors.
    std::function<bool()> m_clamshellCausesSleepProvider;
    std::function<void(LidReading)> m_clamshellCausesSleepRequest;
    std::function<std::optional<bool>()> m_liveLidClosedProvider;
    std::function<void(LidReading)> m_liveLidClosedRequest;
    std::function<double()> m_secondsSinceLastUserInputProvider;
    std::function<void()> m_locationPermissionRequester;
    std::function<void()> m_wifiStateRefresher;
    std::function<void(const QSet<QString>&)> m_processWatchedSetter;
    std::function<void(std::optional<qint32>)> m_processTransientWatcher;
    std::function<void(std::optional<QString>)> m_processTransientBundleWatcher;
    std::function<QList<RunningAppInfo>()> m_processRunningAppsProvider;
    std::function<void()> m_batteryStateRefresher;
    std::function<std::optional<qint64>(qint64)> m_minutesUntilThresholdProvider;

    // The privileged component's installation, the clamshell and the heartbeat.
    std::optional<DavivUzadaduInstallResult> m_lastDavivUzadaduInstallResult;
    bool m_isDavivUzadaduInstallInProgress = false;
    // The installation's outcome, on the main thread.
    void finishDavivUzadaduInstall(DavivUzadaduInstallResult result);
    bool m_wantsClamshellDefeat = false;
    bool m_isClamshellDefeatRefused = false;
    TimerHandle m_heartbeatTimer;
    qint64 m_heartbeatPipTickIndex = 0;
    bool m_isWaitingForPowerManager = false;
    // The assertion asked for last was for a session that was already running (restored from its
    // record counts as running), which waits for the power manager rather than ending.
    bool m_assertionForRunningSession = false;
    // A session is being restored from its record.
    bool m_isRestoringSession = false;
    // The wait is for a power manager that stopped answering without leaving the bus: nothing
    // says when it answers again, so the heartbeat asks.
    bool m_isPowerManagerSilent = false;

    static QPointer<AppState> s_shared;
};

} // namespace quelvar
