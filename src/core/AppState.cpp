// Construction of the state object and the attaching of the monitors it reaches back into.

#include "core/AppState.h"

#include "core/AgentTrigger.h"
#include "core/EmergencyPowerController.h"
#include "core/SleepPreventionProtocol.h"
#include "core/TimerManager.h"
#include "core/WorkTrigger.h"
#include "foundation/Clock.h"
#include "foundation/LocalizedText.h"
#include "foundation/MainThread.h"
#include "foundation/UserDefaults.h"
#include "monitors/WiFiNetworkMonitorProtocol.h"
#include "services/AudioFeedbackServiceProtocol.h"
#include "services/DavivUzadaduService.h"
#include "services/DisableSleepWatchdog.h"
#include "services/GuardianService.h"
#include "services/LowPowerModeController.h"
#include "services/NotificationService.h"
#include "services/SessionPersistence.h"

namespace quelvar {

QPointer<AppState> AppState::s_shared;

AppState* AppState::shared()
{
    return s_shared.data();
}

void AppState::setShared(AppState* state)
{
    s_shared = state;
}

AppState::AppState(const Platform& platform, AppStateServices services, QObject* parent)
    : QObject(parent)
    , m_platform(platform)
    , m_clock(*platform.clock)
    , m_scheduler(*platform.scheduler)
    , m_defaults(services.defaults)
    , m_sleepPrevention(std::move(services.sleepPrevention))
    , m_timerManager(std::move(services.timerManager))
    , m_notificationService(std::move(services.notificationService))
    , m_sessionPersistence(std::move(services.sessionPersistence))
    , m_guardianService(std::move(services.guardianService))
    , m_loginItemService(std::move(services.loginItemService))
    , m_davivUzadadu(std::move(services.davivUzadadu))
    , m_lowPowerModeController(std::move(services.lowPowerModeController))
    , m_audioFeedback(std::move(services.audioFeedback))
{
    Q_ASSERT(m_defaults && m_sleepPrevention && m_timerManager && m_notificationService && m_guardianService
             && m_audioFeedback);

    // The emergency controller is always the state object's own, sounding its alarm through the
    // same audio feedback.
    m_emergencyPower = std::make_unique<EmergencyPowerController>(*m_audioFeedback, m_scheduler);
    connect(m_emergencyPower.get(), &EmergencyPowerController::alarmChanged, this, &AppState::changed);
    if (!m_sessionPersistence)
        m_sessionPersistence = std::make_shared<SessionPersistence>(*m_defaults, m_clock);
    if (!m_davivUzadadu) {
        // The ownership record of the sleep-disable flag belongs to the machine's user, so it lives
        // in the standard domain whatever domain the settings come from.
        auto watchdog = std::make_shared<DisableSleepWatchdog>(m_platform);
        m_davivUzadadu = std::make_shared<DavivUzadaduService>(m_platform, UserDefaults::standard(), *watchdog);
        m_ownedWatchdog = std::move(watchdog);
    }
    if (!m_lowPowerModeController)
        m_lowPowerModeController = std::make_shared<LowPowerModeController>(m_platform, *m_davivUzadadu, m_notificationService.get());

    m_blockerReadClock = [&clock = m_clock] { return clock.continuousNow(); };

    readSettings();
    loadProfiles();
    installServiceCallbacks();
    restoreAutomationPause();
    followWakesForAutomationPause();
}

AppState::~AppState()
{
    stopFollowingWakesForAutomationPause();
    if (s_shared == this)
        s_shared.clear();
}

void AppState::installServiceCallbacks()
{
    // The services live as long as the state object does, so these callbacks cannot outlive it;
    // the guard covers a callback already queued when the state object goes.
    const QPointer<AppState> self(this);
    m_timerManager->setOnExpired([self] {
        if (auto* state = self.data())
            state->handleTimerExpired();
    });
    m_guardianService->onReminder = [self](int hours) {
        if (auto* state = self.data()) {
            state->m_notificationService->send(QString(NotificationService::guardianReminderIdentifier), QString(NotificationService::displayName),
                                              L("notification.guardian_reminder", hours),
                                              QString(NotificationService::guardianReminderCategory));
        }
    };
    m_notificationService->onGuardianDeactivate = [self] {
        if (auto* state = self.data())
            state->deactivateAll();
    };
    m_notificationService->onGuardianContinue = [self] {
        // A reminder answered after its session ended watches nothing.
        if (auto* state = self.data(); state && state->m_isActive)
            state->m_guardianService->startWatching(static_cast<int>(state->settingsInForce().guardianHours));
    };
    m_sleepPrevention->setOnPowerManagerChanged([self] {
        MainThread::post(self, [self] {
            if (auto* state = self.data())
                state->handlePowerManagerChanged();
        });
    });
    // Answers arrive on the main thread, and are handled at once: a decision made before would
    // take the service's state for the session's.
    m_sleepPrevention->setOnAssertionAnswered([self](const std::optional<SleepPreventionError>& failure) {
        if (auto* state = self.data())
            state->handleAssertionAnswer(failure);
    });
    // Shown at once, not at the next heartbeat: the screen-saver service may come and go at any time.
    m_sleepPrevention->setOnScreenSaverChanged([self] {
        MainThread::post(self, [self] {
            if (auto* state = self.data())
                state->handleScreenSaverChanged();
        });
    });
    // A refusal may come inside a switch the funnel makes: it is looked at once that is done.
    m_davivUzadadu->setOnDisableSleepRefusalChanged([self] {
        MainThread::post(self, [self] {
            if (auto* state = self.data())
                state->updateClamshellDefeatRefusal();
        });
    });
    m_sleepPrevention->setOnScreenSaverPreventionFailed([self] {
        MainThread::post(self, [self] {
            if (auto* state = self.data()) {
                state->m_notificationService->send(QStringLiteral("assertion-failure"), QString(NotificationService::displayName),
                                                  L("notification.assertion_failure"));
            }
        });
    });
}

void AppState::restoreAutomationPause()
{
    const QString key = QStringLiteral("automationPausedUntil");
    if (!m_defaults->contains(key))
        return;
    const std::optional<double> seconds = m_defaults->doubleValue(key);
    const std::optional<Date> until = seconds ? std::optional<Date>(Date(*seconds)) : std::nullopt;
    if (until && *until > m_clock.now()) {
        m_automationPausedUntil = until;
        rescheduleAutomationPauseExpiry();
        reevaluateState();
    } else {
        // A past pause, or a value that is no date, is over.
        m_defaults->remove(key);
    }
}

void AppState::bumpLocalizationRevision()
{
    publish(m_localizationRevision, m_localizationRevision + 1, &AppState::localizationRevisionChanged);
}

void AppState::attachWiFiMonitor(WiFiNetworkMonitorProtocol& monitor)
{
    m_locationPermissionRequester = [&monitor] { monitor.requestLocationPermission(); };
    m_wifiStateRefresher = [&monitor] { monitor.refresh(); };
}

} // namespace quelvar
