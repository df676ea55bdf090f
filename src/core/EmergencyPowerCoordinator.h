#pragma once

#include "core/EmergencyEscalationHost.h"
#include "platform/SystemSleep.h"

#include <memory>
#include <optional>

namespace quelvar {

class BlockerTerminating;
class EmergencySleepServiceProtocol;
class SleepBlockerMonitorProtocol;
struct Platform;

// Joins the battery emergency to the program at start-up: hands the assertion-table reader, the
// sleep service and the blocker terminator to the state object, and forwards the machine's wake
// notice to it. Made once by the application and kept for the life of the process. Main thread.
class EmergencyPowerCoordinator {
public:
    // Wake notices come from the platform's sleep, dated by its clock; both must outlive the
    // coordinator.
    explicit EmergencyPowerCoordinator(const Platform& platform);
    ~EmergencyPowerCoordinator();
    EmergencyPowerCoordinator(const EmergencyPowerCoordinator&) = delete;
    EmergencyPowerCoordinator& operator=(const EmergencyPowerCoordinator&) = delete;

    // Attaching again replaces the earlier wake registration. Without `emergencySleep` the
    // coordinator makes a sleep service with its default settings and keeps it. The services must
    // outlive the state object's use of them; the state object is held weakly.
    void attach(EmergencyEscalationHost& appState, SleepBlockerMonitorProtocol& blockerMonitor,
                EmergencySleepServiceProtocol* emergencySleep, BlockerTerminating& blockerTerminator);

private:
    void removeWakeObserver();

    const Platform& m_platform;
    SystemSleep& m_wakeSource;
    std::optional<SystemSleep::WakeObserverId> m_wakeObserver;
    std::unique_ptr<EmergencySleepServiceProtocol> m_ownSleepService;
};

} // namespace quelvar
