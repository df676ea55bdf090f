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
    : m_work(queueRunner("com.mirtel.AppState.emergency"))
    , m_consent(queueRunner("com.mirtel.AppState.consent"))
    , m_blockers(queueRunner("com.mirtel.AppState.blockers"))
    , m_interactiveSleep(queueRunner("com.mirtel.AppState.interactiveSleep"))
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
