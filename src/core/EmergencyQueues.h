#pragma once

#include "core/EmergencyWorkRunner.h"

#include <memory>

namespace quelvar {

class EmergencyPowerController;

// The four serial queues of one program's emergency work, owned by whoever owns what that work
// reads (the blocker monitor, the sleep service, the platform's services). Destroying them lets
// the item each one is running finish and drops the rest, so it must happen before those objects
// go: work still running on a queue that outlives them would read freed memory. The wait is
// bounded by the short limits on the system services the reads call.
class EmergencyQueues final {
public:
    EmergencyQueues();
    ~EmergencyQueues();
    EmergencyQueues(const EmergencyQueues&) = delete;
    EmergencyQueues& operator=(const EmergencyQueues&) = delete;

    // Points the controller's four runners at these queues.
    void lendTo(EmergencyPowerController& power) const;

private:
    EmergencyWorkRunner m_work;
    EmergencyWorkRunner m_consent;
    EmergencyWorkRunner m_blockers;
    EmergencyWorkRunner m_interactiveSleep;
};

} // namespace quelvar
