#include "core/EmergencyQueues.h"

#include "core/EmergencyPowerController.h"
#include "foundation/SerialQueue.h"

namespace quelvar {

namespace {

EmergencyWorkRunner queueRunner(const char* label)
{
    return EmergencyWorkRunner::background(std::make_shared<SerialQueue>(QString::fromLatin1(label)));
}

} // namespace

EmergencyQueues::EmergencyQueues()
    : m_work(queueRunner(EmergencyWorkRunner::kEmergencyLabel))
    , m_consent(queueRunner(EmergencyWorkRunner::kConsentLabel))
    , m_blockers(queueRunner(EmergencyWorkRunner::kBlockersLabel))
    , m_interactiveSleep(queueRunner(EmergencyWorkRunner::kInteractiveSleepLabel))
{
}

// The controller's copies share the queues; it is destroyed first, so the last reference (and
// with it the join) is dropped here.
EmergencyQueues::~EmergencyQueues() = default;

void EmergencyQueues::lendTo(EmergencyPowerController& power) const
{
    power.work = m_work;
    power.consentWork = m_consent;
    power.blockerWork = m_blockers;
    power.interactiveSleepWork = m_interactiveSleep;
}

} // namespace quelvar
