// The user's session commands.

#include "core/AppState.h"

#include "core/TimerManager.h"
#include "foundation/LocalizedText.h"
#include "services/GuardianService.h"
#include "services/SessionPersistence.h"

namespace quelvar {

void AppState::deactivateAll()
{
    m_isManuallyActivated = false;
    m_requestsAtTeardown.reset();
    if (m_activeProfileID)
        publish(m_activeProfileID, std::optional<QUuid>(), &AppState::activeProfileIDChanged);
    clearTrustedNetworkLatch();
    if (m_processTransientWatcher)
        m_processTransientWatcher(std::nullopt);
    if (m_processTransientBundleWatcher)
        m_processTransientBundleWatcher(std::nullopt);
    m_timerManager->stop();
    m_guardianService->stopWatching();
    m_guardianWatchingHours.reset();
    // Neither the charger nor a relaunch brings back a session the user ended.
    m_sessionPersistence->clearActiveSession();
    m_sessionPersistence->clearSuspendedSession();
    rescheduleAutomationPauseExpiry();
    reevaluateState();
}

void AppState::handleTimerExpired()
{
    m_isManuallyActivated = false;
    if (m_activeProfileID)
        publish(m_activeProfileID, std::optional<QUuid>(), &AppState::activeProfileIDChanged);
    m_requestsAtTeardown.reset();
    reevaluateState();
    if (m_isActive)
        postNotification(QStringLiteral("timer-finished"), L("notification.timer_finished"));
    else
        postNotification(QStringLiteral("timer-expired"), L("notification.timer_expired"));
}

} // namespace quelvar
