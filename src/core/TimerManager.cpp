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

qint64 TimerManager::wholeMinutesLeft(double remainingSeconds)
{
    // Written so that NaN, too, has nothing left.
    return remainingSeconds > 0 ? IntegerConversion::saturated(std::ceil(remainingSeconds / 60.0)) : 0;
}

qint64 TimerManager::countdownStep(double remainingSeconds)
{
    return wholeMinutesLeft(remainingSeconds);
}

QString TimerManager::formatRemaining(double remainingSeconds)
{
    // In double, so the largest count saturates in the text rather than overflowing here.
    return Duration::formatInterval(static_cast<double>(wholeMinutesLeft(remainingSeconds)) * 60.0);
}

void TimerManager::start(const Duration& duration)
{
    stop();
    const Date now = m_clock.now();
    if (const std::optional<Date> until = duration.untilDate()) {
        m_wallEnd = *until;
        setTargetDate(*until);
    } else if (const std::optional<double> length = duration.timeInterval(now)) {
        m_elapsedEnd = m_clock.continuousNow().advanced(*length);
        setTargetDate(now + *length);
    } else {
        return; // indefinite: nothing to count down
    }
    setRemainingSeconds(secondsUntilEnd());
    setRunning(true);
    m_timer = TimerHandle(m_scheduler, m_scheduler.scheduleRepeating(kTickInterval, [this] { tick(); }));
}

void TimerManager::extend(double seconds)
{
    if (!m_isRunning)
        return;
    // An unreadable amount would make the end unreadable too, and the session would end at once.
    if (!std::isfinite(seconds)) {
        m_log.error("Ignoring extension by a non-finite number of seconds");
        return;
    }
    if (m_wallEnd)
        m_wallEnd = *m_wallEnd + seconds;
    if (m_elapsedEnd)
        m_elapsedEnd = m_elapsedEnd->advanced(seconds);
    if (m_targetDate)
        setTargetDate(*m_targetDate + seconds);
    setRemainingSeconds(secondsUntilEnd());
}

void TimerManager::stop()
{
    m_timer.reset();
    setRunning(false);
    setRemainingSeconds(0.0);
    setTargetDate(std::nullopt);
    m_wallEnd.reset();
    m_elapsedEnd.reset();
}

void TimerManager::tick()
{
    if (!m_wallEnd && !m_elapsedEnd) {
        stop();
        return;
    }
    const double remaining = secondsUntilEnd();
    followWallClock(remaining);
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
    double remaining = 0.0;
    if (m_wallEnd)
        remaining = *m_wallEnd - m_clock.now();
    else if (m_elapsedEnd)
        remaining = m_elapsedEnd->secondsSince(m_clock.continuousNow());
    // Written so that an unreadable end (NaN) has nothing left rather than never ending.
    return remaining > 0 ? remaining : 0.0;
}

void TimerManager::followWallClock(double remaining)
{
    // The wall clock and the continuous clock drift apart by a hair between ticks (NTP slews one
    // and not the other); only a clock that was set moves the end that is shown.
    constexpr double kSetClockThreshold = 1.0;
    if (!m_elapsedEnd || !m_targetDate)
        return;
    const Date shownEnd = m_clock.now() + remaining;
    if (std::fabs(shownEnd - *m_targetDate) > kSetClockThreshold)
        setTargetDate(shownEnd);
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
