/*
 * Hands the emergency's services to the state object, then registers a wake callback that passes
 * it the suspending clock's time. Attaching and destruction share one removal step, so this object
 * holds at most one registration.
 */
#include "core/EmergencyPowerCoordinator.h"

#include "foundation/Clock.h"
#include "platform/Platform.h"
#include "services/EmergencySleepService.h"

namespace quelvar {

EmergencyPowerCoordinator::EmergencyPowerCoordinator(const Platform& platform)
    : m_platform(platform)
    , m_wakeSource(*platform.systemSleep)
{
}

EmergencyPowerCoordinator::~EmergencyPowerCoordinator()
{
    removeWakeObserver();
}

void EmergencyPowerCoordinator::removeWakeObserver()
{
    if (m_wakeObserver)
        m_wakeSource.removeWakeObserver(*m_wakeObserver);
    // Clearing the id makes a repeated call do nothing.
    m_wakeObserver.reset();
}

void EmergencyPowerCoordinator::attach(EmergencyEscalationHost& appState, SleepBlockerMonitorProtocol& blockerMonitor,
                                       EmergencySleepServiceProtocol* emergencySleep, BlockerTerminating& blockerTerminator)
{
    removeWakeObserver();
    if (!emergencySleep) {
        // Kept across calls: attaching again without a service reuses this one, so a reference
        // handed out earlier stays valid.
        if (!m_ownSleepService)
            m_ownSleepService = std::make_unique<EmergencySleepService>(m_platform);
        emergencySleep = m_ownSleepService.get();
    }
    appState.attachEmergencyPower(blockerMonitor, *emergencySleep, blockerTerminator);
    const Clock* clock = m_platform.clock;
    // The clock is read when the wake arrives, not at registration.
    m_wakeObserver = m_wakeSource.addWakeObserver([state = EmergencyEscalationHost::Weak(&appState), clock] {
        if (EmergencyEscalationHost* host = state.get())
            host->handleSystemDidWake(clock->suspendingNow());
    });
}

} // namespace quelvar
