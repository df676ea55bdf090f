/*
 * Runs each timer on a QTimer of its own, found by id in a map. The three schedule calls fill an
 * entry and pass it to add, which stores it and has arm start the first step. Each timeout comes
 * back through fire, which either arms the next step of an unfinished wait or runs the action.
 * Scheduling, cancelling and asking isScheduled belong on the main thread, since the map has no
 * lock.
 */
#include "foundation/QtScheduler.h"

#include "foundation/GuardedCall.h"
#include "foundation/Logger.h"
#include "foundation/MainThread.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quelvar {

namespace {

const Logger& qtSchedulerLogger()
{
    static const Logger instance(QStringLiteral("Scheduler"));
    return instance;
}

void assertMainThread()
{
    Q_ASSERT_X(MainThread::isCurrent(), "QtScheduler", "timers are used on the main thread only");
}

// Past moments are "now"; infinity stays, and never fires.
double waitFromDelay(double seconds)
{
    // std::max would also turn NaN into 0.0, but without a word in the log.
    if (std::isnan(seconds)) {
        qtSchedulerLogger().error("Timer delay is not a number; firing it now");
        return 0.0;
    }
    return std::max(0.0, seconds);
}

// Judged for each step, not the whole wait: with a tolerance of 5 s, a last step of 400 ms is
// coarse again.
Qt::TimerType timerTypeFor(double tolerance, int stepMs)
{
    return tolerance >= 1.0 && stepMs >= 1000 ? Qt::VeryCoarseTimer : Qt::CoarseTimer;
}

} // namespace

// Only a reference to the clock is kept, so the clock must outlive the scheduler.
QtScheduler::QtScheduler(const Clock& clock)
    : m_clock(clock)
    , m_timerParent(std::make_unique<QObject>())
{
}

// Timers still waiting are deleted with their parent, and their actions never run.
QtScheduler::~QtScheduler() = default;

TimerId QtScheduler::scheduleOnce(double afterSeconds, std::function<void()> action, double tolerance)
{
    Entry entry;
    entry.kind = Kind::once;
    entry.action = std::make_shared<std::function<void()>>(std::move(action));
    entry.tolerance = tolerance;
    return add(std::move(entry), waitFromDelay(afterSeconds));
}

TimerId QtScheduler::scheduleRepeating(double intervalSeconds, std::function<void()> action, double tolerance)
{
    // Negated so that NaN, which fails every comparison, is caught too.
    if (!(intervalSeconds >= kMinimumRepeatInterval)) {
        qtSchedulerLogger().error("Repeating timer interval %f s is too short; using %f s", intervalSeconds, kMinimumRepeatInterval);
        intervalSeconds = kMinimumRepeatInterval;
    }
    Entry entry;
    entry.kind = Kind::repeating;
    entry.action = std::make_shared<std::function<void()>>(std::move(action));
    entry.tolerance = tolerance;
    entry.interval = intervalSeconds;
    return add(std::move(entry), intervalSeconds);
}

TimerId QtScheduler::scheduleAt(Date date, std::function<void()> action, double tolerance)
{
    Entry entry;
    entry.kind = Kind::atDate;
    entry.action = std::make_shared<std::function<void()>>(std::move(action));
    entry.tolerance = tolerance;
    entry.date = date;
    return add(std::move(entry), waitFromDelay(date.timeIntervalSince(m_clock.now())));
}

TimerId QtScheduler::add(Entry entry, double waitSeconds)
{
    assertMainThread();
    // Counting starts above kNoTimer, so the first id is 1 and a cancelled timer's id is not
    // handed out again.
    const TimerId id = ++m_lastId;
    entry.timer = new QTimer(m_timerParent.get());
    // Captures the id rather than the entry, so fire can tell when the timer has been removed.
    QObject::connect(entry.timer, &QTimer::timeout, m_timerParent.get(), [this, id] { fire(id); });
    arm(m_entries.emplace(id, std::move(entry)).first->second, waitSeconds);
    return id;
}

void QtScheduler::arm(Entry& entry, double waitSeconds)
{
    int stepMs = m_longestStepMs;
    // With a longest step of 100 ms, a wait of 0.25 s runs as 100, 100 and 50 ms. Infinity minus a
    // step is still infinity, so that chain has no end.
    if (waitSeconds > m_longestStepMs / 1000.0) {
        entry.waitAfterStep = waitSeconds - m_longestStepMs / 1000.0;
    } else {
        // The microsecond allowance keeps 0.07 s, or a date's last bits, from rounding up a millisecond.
        stepMs = std::max(0, static_cast<int>(std::ceil(waitSeconds * 1000.0 - 1e-3)));
        entry.waitAfterStep = 0.0;
    }
    // A period that fits one step is left to QTimer's own repetition, which keeps to its grid.
    const bool repeatsByItself = entry.kind == Kind::repeating && entry.interval <= m_longestStepMs / 1000.0;
    entry.timer->setSingleShot(!repeatsByItself);
    entry.timer->setTimerType(timerTypeFor(entry.tolerance, stepMs));
    entry.timer->start(stepMs);
}

void QtScheduler::fire(TimerId id)
{
    const auto found = m_entries.find(id);
    if (found == m_entries.end())
        return;
    Entry& entry = found->second;
    if (entry.kind == Kind::atDate) {
        // Measured afresh instead of counted down, so a changed wall clock is taken into account
        // at every timeout.
        const double remaining = entry.date.timeIntervalSince(m_clock.now());
        if (remaining > 0.0) {
            arm(entry, remaining);
            return;
        }
    } else if (entry.waitAfterStep > 0.0) {
        arm(entry, entry.waitAfterStep);
        return;
    }

    // Held here, since the action may cancel its own timer.
    const std::shared_ptr<std::function<void()>> action = entry.action;
    // Copies what the message needs, because remove below erases the entry before the action runs.
    const auto origin = [id, kind = entry.kind, interval = entry.interval, date = entry.date] {
        switch (kind) {
        case Kind::once:
            return QStringLiteral("Timer %1 (once)").arg(id);
        case Kind::repeating:
            return QStringLiteral("Timer %1 (every %2 s)").arg(id).arg(interval);
        case Kind::atDate:
            break;
        }
        return QStringLiteral("Timer %1 (at %2)").arg(id).arg(date.toIsoString());
    };
    // Done before the action, so isScheduled is already false inside a one-shot's action, and a
    // repeating action can cancel the next round. A period longer than one step is armed again
    // from here, so its lateness adds up.
    if (entry.kind != Kind::repeating)
        remove(id); // a one-shot is finished once its action starts
    else if (entry.timer->isSingleShot())
        arm(entry, entry.interval);
    // Runs from the event loop, which an exception must not unwind through; a repeating timer
    // keeps its schedule.
    runGuarded(qtSchedulerLogger(), origin, *action);
}

void QtScheduler::cancel(TimerId id)
{
    assertMainThread();
    remove(id);
}

void QtScheduler::remove(TimerId id)
{
    const auto found = m_entries.find(id);
    if (found == m_entries.end())
        return;
    // deleteLater only acts once control is back in the event loop; stopping first prevents
    // another timeout until then.
    found->second.timer->stop();
    // It may be the timer whose timeout is being delivered right now.
    found->second.timer->deleteLater();
    m_entries.erase(found);
}

bool QtScheduler::isScheduled(TimerId id) const
{
    assertMainThread();
    return m_entries.contains(id);
}

std::optional<QtScheduler::ArmedTimer> QtScheduler::armedTimer(TimerId id) const
{
    const auto found = m_entries.find(id);
    if (found == m_entries.end())
        return std::nullopt;
    const QTimer* timer = found->second.timer;
    // The interval is that of the current step, not of the whole wait.
    return ArmedTimer{timer->timerType(), timer->interval(), timer->isSingleShot()};
}

void QtScheduler::setLongestStepMs(int milliseconds)
{
    // A step of 0 ms would never shorten the remaining wait, and the chain would not end.
    m_longestStepMs = std::max(1, milliseconds);
}

} // namespace quelvar
