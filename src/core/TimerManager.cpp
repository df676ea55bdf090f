#include "core/TimerManager.h"

#include "foundation/Clock.h"
#include "foundation/IntegerConversion.h"

#include <cmath>

namespace quelvar {

TimerManager::TimerManager(const Clock& clock, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_scheduler(scheduler)
{
}

TimerManager::~TimerManager() = default;

QDateTime TimerManager::targetDateTime() const
{
    return m_targetDate ? m_targetDate->toQDateTime() : QDateTime();
}

qint64 TimerManager::wholeSecondsLeft(double remainingSeconds)
{
    return remainingSeconds > 0 ? IntegerConversion::saturated(std::ceil(remainingSeconds)) : 0;
}

qint64 TimerManager::countdownStep(double remainingSeconds)
{
    const qint64 whole = wholeSecondsLeft(remainingSeconds);
    return whole < 60 ? whole : 60 + whole / 60;
}

QString TimerManager::formatRemaining(double remainingSeconds)
{
    return Duration::formatInterval(static_cast<double>(wholeSecondsLeft(remainingSeconds)));
}

void TimerManager::start(const Duration& duration)
{
    stop();
    const Date now = m_clock.now();
    if (const std::optional<Date> until = duration.untilDate()) {
        m_endDate = *until;
    } else if (const std::optional<double> length = duration.timeInterval(now)) {
        m_endDate = now + *length;
    } else {
        return; // indefinite: nothing to count down
    }
    setTargetDate(m_endDate);
    setRemainingSeconds(secondsUntilEnd());
    setRunning(true);
    m_timer = TimerHandle(m_scheduler, m_scheduler.scheduleRepeating(kTickInterval, [this] { tick(); }));
}

void TimerManager::extend(double seconds)
{
    if (!m_isRunning || !m_endDate)
        return;
    // An unreadable amount would make the end unreadable too, and the session would end at once.
    if (!std::isfinite(seconds)) {
        m_log.error("Ignoring extension by a non-finite number of seconds");
        return;
    }
    m_endDate = *m_endDate + seconds;
    setTargetDate(m_endDate);
    setRemainingSeconds(secondsUntilEnd());
}

void TimerManager::stop()
{
    m_timer.reset();
    setRunning(false);
    setRemainingSeconds(0.0);
    setTargetDate(std::nullopt);
    m_endDate.reset();
}

void TimerManager::tick()
{
    if (!m_endDate) {
        stop();
        return;
    }
    const double remaining = secondsUntilEnd();
    setRemainingSeconds(remaining);
    if (remaining > 0)
        return;
    stop();
    // A copy, so the handler may replace the callback or let go of this manager.
    const std::function<void()> onExpired = m_onExpired;
    if (onExpired)
        onExpired();
}

double TimerManager::secondsUntilEnd() const
{
    if (!m_endDate)
        return 0.0;
    const double remaining = *m_endDate - m_clock.now();
    // Written so that an unreadable end (NaN) has nothing left rather than never ending.
    return remaining > 0 ? remaining : 0.0;
}

void TimerManager::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    Q_EMIT isRunningChanged(running);
}

void TimerManager::setRemainingSeconds(double seconds)
{
    if (m_remainingSeconds == seconds)
        return;
    m_remainingSeconds = seconds;
    Q_EMIT remainingSecondsChanged(seconds);
}

void TimerManager::setTargetDate(std::optional<Date> date)
{
    if (m_targetDate == date)
        return;
    m_targetDate = date;
    Q_EMIT targetDateChanged();
}

} // namespace quelvar
