#pragma once

#include "foundation/Clock.h"
#include "foundation/Date.h"
#include "foundation/Logger.h"
#include "foundation/Scheduler.h"
#include "models/Duration.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

namespace quelvar {

// Counts a timed keep-awake session down to its end and reports the end once. The time left is
// worked out afresh from the end on every one-second tick, never counted down, so a late tick
// cannot make it drift.
//
// A session of a length ("2 hours", a custom number of minutes) is elapsed time: its end is a
// reading of the continuous clock, which keeps counting while the machine sleeps and does not move
// when the wall clock is set (NTP at boot, the user, a time-zone change). A sleep counts towards
// the session, so after a sleep across the end the first tick after waking expires. A session
// "until 7:30" ends when the wall clock shows it, wherever the clock was set meanwhile. Main
// thread only.
class TimerManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(double remainingSeconds READ remainingSeconds NOTIFY remainingSecondsChanged)
    // Invalid while no countdown runs.
    Q_PROPERTY(QDateTime targetDate READ targetDateTime NOTIFY targetDateChanged)

public:
    static constexpr double kTickInterval = 1.0;

    TimerManager(const Clock& clock, Scheduler& scheduler, QObject* parent = nullptr);
    ~TimerManager() override;

    bool isRunning() const { return m_isRunning; }
    // Seconds left, never negative.
    double remainingSeconds() const { return m_remainingSeconds; }
    // The end of the countdown on the wall clock, for display; absent while none runs. A countdown
    // of a length moves it when the wall clock is set, as its end stays where it was in time.
    std::optional<Date> targetDate() const { return m_targetDate; }
    QDateTime targetDateTime() const;

    // The time left as it is shown (menu, tooltip, status), in minutes that have begun: a countdown
    // shows the time asked for when it starts ("1h", not "59m" a second later) and "1m" through
    // its last minute. Negative and NaN count as none ("0s").
    static qint64 wholeMinutesLeft(double remainingSeconds);
    static QString formatRemaining(double remainingSeconds);
    // The step of the time left that its text shows (the minutes begun), so two times of one step
    // show the same text. A countdown that shows the time redraws only when the step changes.
    static qint64 countdownStep(double remainingSeconds);

    // Called once when a countdown reaches its end, after the manager has stopped, so the handler
    // may start another.
    void setOnExpired(std::function<void()> onExpired) { m_onExpired = std::move(onExpired); }

    // Replaces any running countdown. An indefinite duration only stops; an `until` date already
    // past still starts, and the first tick ends it.
    void start(const Duration& duration);
    // Moves the end of a running countdown later; ignored while none runs.
    void extend(double seconds);
    // Ends the countdown without reporting expiry.
    void stop();

Q_SIGNALS:
    void isRunningChanged(bool isRunning);
    void remainingSecondsChanged(double remainingSeconds);
    void targetDateChanged();

private:
    void tick();
    double secondsUntilEnd() const;
    void setRunning(bool running);
    void setRemainingSeconds(double seconds);
    void setTargetDate(std::optional<Date> date);
    // Moves the displayed end of a countdown of a length after the wall clock was set.
    void followWallClock(double remaining);

    const Clock& m_clock;
    Scheduler& m_scheduler;
    Logger m_log{QStringLiteral("TimerManager")};

    bool m_isRunning = false;
    double m_remainingSeconds = 0.0;
    std::optional<Date> m_targetDate;
    std::function<void()> m_onExpired;
    TimerHandle m_timer;
    // The end: a wall-clock date for a session "until", else a continuous-clock reading.
    std::optional<Date> m_wallEnd;
    std::optional<ContinuousInstant> m_elapsedEnd;
};

} // namespace quelvar
