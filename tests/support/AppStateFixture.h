#pragma once

#include "FakeAudioFeedback.h"
#include "FakeDavivUzadaduService.h"
#include "FakeLowPowerModeController.h"
#include "core/AppState.h"
#include "foundation/UserDefaults.h"
#include "platform/sim/SimPlatform.h"

#include <memory>

namespace quelvar {
class GuardianService;
class NotificationService;
class SessionPersistence;
class SleepPreventionService;
class TimerManager;
} // namespace quelvar

namespace quelvar::test {

// The real state object on the simulated machine in virtual time: the real assertion service,
// countdown, notifications, session records and guardian over simulated platform services, and
// recording stand-ins for the privileged service, the low-power mode and the sounds. Fill
// `defaults` before build() to start from stored settings.
class AppStateFixture {
public:
    AppStateFixture();
    ~AppStateFixture();
    AppStateFixture(const AppStateFixture&) = delete;
    AppStateFixture& operator=(const AppStateFixture&) = delete;

    // The state object and its session records use `store` (a domain on disk, say) instead of
    // `defaults`; call before build().
    void useDefaults(UserDefaults& store);
    // Constructs the state object; again after a first build, as a relaunch on the same domain.
    AppState& build();
    // As build(), but the state object makes its own privileged service and low-power controller,
    // as the program does.
    AppState& buildWithOwnPrivilegedServices();
    AppState& state() { return *m_state; }
    AppState* operator->() { return m_state.get(); }

    // Time passes with the machine awake; due timers fire.
    void advance(double seconds) { sim.advance(seconds); }
    // Runs what the main thread has been handed to do later.
    void settle();
    // The battery reading the state object last received.
    void setBattery(qint64 percent, bool onACPower, bool hasBattery = true);
    // Readings the monitors' handlers would deliver.
    void setThermalState(ThermalState state);
    void setLidClosed(bool closed);
    void setWiFi(bool connected, std::optional<QString> ssid, WiFiAuthorizationStatus authorization = WiFiAuthorizationStatus::authorized);
    void setTriggers(bool externalDisplay, bool processRunning);
    void setWorkStatus(const WorkTriggerStatus& status);
    // The coding-agent sessions the agent trigger would report.
    void setAgentSessions(const QList<AgentProcess>& sessions);
    // A session the user started, with the default settings and `duration`, then decided.
    void startManualSession(const Duration& duration);
    // A running session of `profile`, then decided.
    void startProfileSession(const Profile& profile);
    // The trusted-network latch a lid close on `ssid` sets, live for `seconds` more.
    void latchTrustedNetwork(const QString& ssid, double seconds);
    void setPause(std::optional<Date> until);
    // What the battery monitor would predict.
    void setMinutesUntilThreshold(std::function<std::optional<qint64>(qint64)> provider);
    // Identifiers of the notifications handed to the desktop, in order.
    QStringList notificationIDs() const;
    // A battery reading delivered through the battery monitor's handler.
    void receiveBattery(qint64 percent, bool onACPower, bool hasBattery = true);

    SimPlatform sim;
    UserDefaults defaults;
    std::shared_ptr<SleepPreventionService> sleepPrevention;
    std::shared_ptr<TimerManager> timerManager;
    std::shared_ptr<NotificationService> notifications;
    std::shared_ptr<SessionPersistence> persistence;
    std::shared_ptr<GuardianService> guardian;
    std::shared_ptr<FakeDavivUzadaduService> davivUzadadu;
    std::shared_ptr<FakeLowPowerModeController> lowPowerMode;
    std::shared_ptr<FakeAudioFeedback> audio;

private:
    AppState& build(bool withPrivilegedFakes);

    std::unique_ptr<AppState> m_state;
    UserDefaults* m_store = &defaults;
};

} // namespace quelvar::test
