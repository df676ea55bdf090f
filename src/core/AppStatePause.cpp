// Pausing the automatic reasons: for an hour, until the morning or until resumed. The pause's
// storage and expiry timer live with the funnel; here are the operations on it.

#include "core/AppState.h"

#include "foundation/Clock.h"
#include "platform/SystemSleep.h"

namespace quelvar {

namespace {

constexpr double kOneHour = 3600.0;
constexpr int kMorningHour = 7;

} // namespace

const QSet<ActivationReason>& AppState::automationReasons()
{
    static const QSet<ActivationReason> reasons{ActivationReason::externalDisplay, ActivationReason::mirroring,
                                                ActivationReason::trustedNetwork,  ActivationReason::processRunning,
                                                ActivationReason::working,         ActivationReason::agentRunning};
    return reasons;
}

void AppState::pauseAutomation(AutomationPauseMode mode)
{
    const Date now = m_clock.now();
    switch (mode) {
    case AutomationPauseMode::oneHour:
        m_automationPausedUntil = now + kOneHour;
        break;
    case AutomationPauseMode::untilMorning:
        m_automationPausedUntil = nextMorning(now);
        break;
    case AutomationPauseMode::untilResumed:
        // Stored like any other end, so every version reads it back as "far away".
        m_automationPausedUntil = Date::distantFuture();
        break;
    }
    persistAutomationPause();
    rescheduleAutomationPauseExpiry();
    reevaluateState();
}

void AppState::resumeAutomation()
{
    m_automationPausedUntil.reset();
    persistAutomationPause();
    rescheduleAutomationPauseExpiry();
    reevaluateState();
}

void AppState::overrideAutomationPauseForExplicitKeepAwake()
{
    if (!m_automationPausedUntil)
        return;
    resumeAutomation();
}

Date AppState::nextMorning(Date date)
{
    return nextMorning(date, QTimeZone::systemTimeZone());
}

Date AppState::nextMorning(Date date, const QTimeZone& zone)
{
    return Duration::nextWallTime(kMorningHour, 0, date, zone).value_or(date + kOneHour);
}

void AppState::followWakesForAutomationPause()
{
    if (!m_platform.systemSleep)
        return;
    // A pause "until 07:00" set at night must end at 07:00 although the machine slept through
    // most of the wait; an end that passed during the sleep fires at once.
    const QPointer<AppState> self(this);
    m_automationPauseWakeObserver = m_platform.systemSleep->addWakeObserver([self] {
        if (auto* const state = self.data())
            state->rescheduleAutomationPauseExpiry();
    });
}

void AppState::stopFollowingWakesForAutomationPause()
{
    if (m_automationPauseWakeObserver && m_platform.systemSleep)
        m_platform.systemSleep->removeWakeObserver(*m_automationPauseWakeObserver);
    m_automationPauseWakeObserver.reset();
}

} // namespace quelvar
