/*
 * Builds an AppState on simulated platform parts and puts it into a chosen situation for a test.
 * The services are made once and shared with each state built, so a test can inspect them from
 * outside. A build call must come before the setters and session starters, because they
 * dereference m_state without a check. Most setters write AppState's private fields directly and
 * trigger no re-evaluation; the session starters and receiveBattery go through AppState's own
 * methods.
 */
#include "AppStateFixture.h"

#include "core/SleepPreventionService.h"
#include "core/TimerManager.h"
#include "services/GuardianService.h"
#include "services/NotificationService.h"
#include "services/SessionPersistence.h"

#include <QCoreApplication>

namespace quelvar::test {

AppStateFixture::AppStateFixture()
    : sleepPrevention(std::make_shared<SleepPreventionService>(sim.powerAssertions, sim.scheduler))
    , timerManager(std::make_shared<TimerManager>(sim.clock, sim.scheduler))
    , notifications(std::make_shared<NotificationService>(sim.platform()))
    , persistence(std::make_shared<SessionPersistence>(defaults, sim.clock))
    , guardian(std::make_shared<GuardianService>(sim.clock, sim.scheduler))
    , davivUzadadu(std::make_shared<FakeDavivUzadaduService>())
    , lowPowerMode(std::make_shared<FakeLowPowerModeController>())
    , audio(std::make_shared<FakeAudioFeedback>())
{
    // Whatever setup posts is delivered here, before a state is built.
    notifications->setup();
    settle();
}

AppStateFixture::~AppStateFixture() = default;

// Call this before building: a state already built keeps the store and persistence it was given.
// Only the address is kept, so the store must outlive its use here.
void AppStateFixture::useDefaults(UserDefaults& store)
{
    m_store = &store;
    persistence = std::make_shared<SessionPersistence>(store, sim.clock);
}

AppState& AppStateFixture::build()
{
    return build(true);
}

AppState& AppStateFixture::buildWithOwnPrivilegedServices()
{
    return build(false);
}

AppState& AppStateFixture::build(bool withPrivilegedFakes)
{
    // Destroys the old state before the new one is constructed, so two never share these services
    // at once. References from an earlier build dangle from here on.
    m_state.reset();
    AppStateServices services;
    services.defaults = m_store;
    services.sleepPrevention = sleepPrevention;
    services.timerManager = timerManager;
    services.notificationService = notifications;
    services.sessionPersistence = persistence;
    services.guardianService = guardian;
    // Without the fakes both fields stay as AppStateServices initialises them.
    if (withPrivilegedFakes) {
        services.davivUzadadu = davivUzadadu;
        services.lowPowerModeController = lowPowerMode;
    }
    services.audioFeedback = audio;
    m_state = std::make_unique<AppState>(sim.platform(), std::move(services));
    return *m_state;
}

// A single pass that does not wait: queued events are delivered, timers not yet due are not.
void AppStateFixture::settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Counts requests, not notices on screen: an identifier sent twice appears twice, in request
// order.
QStringList AppStateFixture::notificationIDs() const
{
    QStringList ids;
    for (const NotificationRequest& request : sim.notifications.requests())
        ids.append(request.identifier);
    return ids;
}

void AppStateFixture::setThermalState(ThermalState state)
{
    m_state->m_thermalState = state;
}

void AppStateFixture::setLidClosed(bool closed)
{
    m_state->m_isLidClosed = closed;
}

void AppStateFixture::setWiFi(bool connected, std::optional<QString> ssid, WiFiAuthorizationStatus authorization)
{
    m_state->m_isWiFiConnected = connected;
    m_state->m_currentSSID = std::move(ssid);
    m_state->m_locationAuthorization = authorization;
}

void AppStateFixture::setTriggers(bool externalDisplay, bool processRunning)
{
    m_state->m_hasExternalDisplay = externalDisplay;
    m_state->m_isProcessTriggerActive = processRunning;
}

void AppStateFixture::setWorkStatus(const WorkTriggerStatus& status)
{
    m_state->m_workStatus = status;
}

void AppStateFixture::setAgentSessions(const QList<AgentProcess>& sessions)
{
    m_state->m_agentSessions = sessions;
}

void AppStateFixture::latchTrustedNetwork(const QString& ssid, double seconds)
{
    m_state->m_trustedNetworkLatchedWhileLidClosed = true;
    m_state->m_trustedNetworkLatchSSID = ssid;
    // Measured on the simulated clock: with seconds at 30, the deadline is reached once sim.clock
    // has advanced by 30.
    m_state->m_trustedNetworkLatchDeadline = sim.clock.now() + seconds;
}

void AppStateFixture::setPause(std::optional<Date> until)
{
    m_state->m_automationPausedUntil = until;
}

void AppStateFixture::setMinutesUntilThreshold(std::function<std::optional<qint64>(qint64)> provider)
{
    m_state->m_minutesUntilThresholdProvider = std::move(provider);
}

void AppStateFixture::startManualSession(const Duration& duration)
{
    SessionSettings settings = m_state->defaultSessionSettings();
    settings.duration = duration;
    m_state->m_activeSessionSettings = settings;
    // Chosen for this session rather than inherited from the default duration.
    m_state->m_activeSessionDurationOverride = duration;
    // The session fields and timer are set first, so that the re-evaluation sees the complete
    // session.
    m_state->configureSessionTimer(duration);
    m_state->reevaluateState();
}

void AppStateFixture::startProfileSession(const Profile& profile)
{
    // The profile's overrides are resolved against the defaults, and the timer below takes the
    // resolved duration. Unlike a manual session, no duration override is recorded.
    const SessionSettings settings = profile.overrides.resolved(m_state->defaultSessionSettings());
    m_state->m_activeProfileID = profile.id;
    m_state->m_activeSessionSettings = settings;
    m_state->m_activeSessionName = profile.displayName();
    m_state->configureSessionTimer(settings.duration);
    m_state->reevaluateState();
}

// Replaces the whole battery state silently, leaving isCharging at its default; receiveBattery
// sends the reading through AppState's handler instead.
void AppStateFixture::setBattery(qint64 percent, bool onACPower, bool hasBattery)
{
    BatteryMonitor::State battery;
    battery.percentage = percent;
    battery.isOnACPower = onACPower;
    battery.hasBattery = hasBattery;
    m_state->m_batteryState = battery;
}

void AppStateFixture::receiveBattery(qint64 percent, bool onACPower, bool hasBattery)
{
    BatteryMonitor::State battery;
    battery.percentage = percent;
    battery.isOnACPower = onACPower;
    // On AC power 80 percent counts as charging and 100 does not; off AC power nothing does.
    battery.isCharging = onACPower && percent < 100;
    battery.hasBattery = hasBattery;
    m_state->handleBatteryStateChanged(battery);
}

} // namespace quelvar::test
