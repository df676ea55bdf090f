#pragma once

#include "foundation/Date.h"
#include "foundation/Logger.h"
#include "foundation/Scheduler.h"
#include "models/Duration.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

namespace quelvar {

class Clock;

// Counts a timed keep-awake session down to its end and reports the end once. The time left is
// worked out afresh from the end date and the wall clock on every one-second tick, never counted
// down, so a late tick or a sleep of the machine cannot make it drift: after a sleep across the
// end, the first tick after waking expires. Main thread only.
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
    // The end of the countdown; absent while none runs.
    std::optional<Date> targetDate() const { return m_targetDate; }
    QDateTime targetDateTime() const;

    // The time left as it is shown (menu, tooltip, status): a second that has begun counts whole,
    // so a countdown shows the time asked for when it starts and "1s" in its last second.
    // Negative and NaN count as none.
    static qint64 wholeSecondsLeft(double remainingSeconds);
    static QString formatRemaining(double remainingSeconds);
    // The step of the time left that its text shows: whole seconds under a minute, whole minutes
    // above (Duration's interval text), so two times of one step show the same text. A countdown
    // that shows the time redraws only when the step changes.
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

    const Clock& m_clock;
    Scheduler& m_scheduler;
    Logger m_log{QStringLiteral("TimerManager")};

    bool m_isRunning = false;
    double m_remainingSeconds = 0.0;
    std::optional<Date> m_targetDate;
    std::function<void()> m_onExpired;
    TimerHandle m_timer;
    std::optional<Date> m_endDate;
};

} // namespace quelvar
