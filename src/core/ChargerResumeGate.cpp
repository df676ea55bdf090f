/*
 * Holds a resume back behind a single timer and limits repeated notices by comparing each with the
 * last one shown. A disconnect during the wait drops the timer together with its callback, and the
 * flap flag lives on until a later wait runs to its end. The notice check shares no state with the
 * timer.
 */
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
    // With no wait running this is an ordinary unplugging, not a flap, so nothing is logged.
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
    const ContinuousInstant now = m_clock.continuousNow();
    // A repeat says nothing new; the other news, held back, would leave the user believing the
    // opposite of what the session does.
    if (m_lastNotice == kind && now.secondsSince(m_lastNoticeAt) < kNoticeIntervalSeconds)
        return false;
    // Recorded only for a notice that is shown, so refused repeats do not prolong the interval: a
    // stop shown at 0 s and refused at 50 s may show again at 60 s.
    m_lastNotice = kind;
    m_lastNoticeAt = now;
    return true;
}

} // namespace quelvar
