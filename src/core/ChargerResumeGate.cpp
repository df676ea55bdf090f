#include "core/ChargerResumeGate.h"

namespace quelvar {

ChargerResumeGate::ChargerResumeGate(Scheduler& scheduler, const Clock& clock)
    : m_scheduler(scheduler)
    , m_clock(clock)
{
}

void ChargerResumeGate::chargerConnected(std::function<void()> resume)
{
    if (isSettling())
        return;
    const TimerId id = m_scheduler.scheduleOnce(kSettleSeconds, [this, resume = std::move(resume)] {
        if (m_flapLogged)
            m_log.info("Charger: stayed connected for %{public}d s — no longer flapping", static_cast<int>(kSettleSeconds));
        m_flapLogged = false;
        resume();
    });
    m_settle = TimerHandle(m_scheduler, id);
}

void ChargerResumeGate::chargerDisconnected()
{
    if (!isSettling())
        return;
    m_settle.reset();
    if (!m_flapLogged) {
        m_log.info("Charger: disconnected within %{public}d s of connecting — a stopped session resumes only once it "
                   "stays connected",
                   static_cast<int>(kSettleSeconds));
        m_flapLogged = true;
    }
}

bool ChargerResumeGate::mayNotify(Notice kind)
{
    std::optional<ContinuousInstant>& last = kind == Notice::stop ? m_lastStopNotice : m_lastResumeNotice;
    const ContinuousInstant now = m_clock.continuousNow();
    if (last && now.secondsSince(*last) < kNoticeIntervalSeconds)
        return false;
    last = now;
    return true;
}

} // namespace quelvar
