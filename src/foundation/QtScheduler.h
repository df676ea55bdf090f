#pragma once

#include "foundation/Clock.h"
#include "foundation/Scheduler.h"

#include <QObject>

#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

class QTimer;

namespace quelvar {

// The application's timers: one QTimer each on the main thread's event loop.
//
// Every timer is coarse: Qt::CoarseTimer, or Qt::VeryCoarseTimer when the tolerance is at least
// 1 s and the wait at least 1 s (very coarse timers round to whole seconds and may fire up to half
// a second early, which a shorter wait cannot absorb). The type is always set, since Qt's own
// default for short single shots is a precise timer that wakes the machine for nothing.
//
// A date is tracked on the wall clock: when the timer fires early (the clock was set back, or a
// coarse timer fired ahead) it waits again for the remainder; when the machine slept past the
// date, the timer fires as soon as the monotonic wait is over. QTimer intervals are ints of
// milliseconds, so longer waits run as a chain of steps.
//
// Bad input is logged and made safe: a repeat interval under kMinimumRepeatInterval (zero,
// negative, not a number) is raised to it so a timer cannot spin; a negative or NaN delay or date
// means "now"; an infinite one never fires.
class QtScheduler final : public Scheduler {
public:
    static constexpr double kMinimumRepeatInterval = 0.001;

    explicit QtScheduler(const Clock& clock);
    ~QtScheduler() override;
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;

    TimerId scheduleOnce(double afterSeconds, std::function<void()> action, double tolerance = 0.0) override;
    TimerId scheduleRepeating(double intervalSeconds, std::function<void()> action, double tolerance = 0.0) override;
    TimerId scheduleAt(Date date, std::function<void()> action, double tolerance = 0.0) override;
    void cancel(TimerId id) override;
    bool isScheduled(TimerId id) const override;

    // How a timer's QTimer is armed right now; absent for an unknown or finished timer.
    struct ArmedTimer {
        Qt::TimerType type;
        int intervalMs;
        bool singleShot;
    };
    std::optional<ArmedTimer> armedTimer(TimerId id) const;

    // The longest step a wait is split into; QTimer's limit unless a test shortens it to see the
    // chaining work. Applies to timers armed afterwards.
    void setLongestStepMs(int milliseconds);

private:
    enum class Kind { once, repeating, atDate };
    struct Entry {
        Kind kind = Kind::once;
        std::shared_ptr<std::function<void()>> action;
        double tolerance = 0.0;
        double interval = 0.0; // repeating: the period
        Date date; // atDate: when to fire
        // once and repeating: what is left of the wait when the armed step ends
        double waitAfterStep = 0.0;
        QTimer* timer = nullptr;
    };

    TimerId add(Entry entry, double waitSeconds);
    void arm(Entry& entry, double waitSeconds);
    void fire(TimerId id);
    void remove(TimerId id);

    const Clock& m_clock;
    // Parent of every QTimer, so none outlives the scheduler.
    std::unique_ptr<QObject> m_timerParent;
    std::unordered_map<TimerId, Entry> m_entries;
    TimerId m_lastId = kNoTimer;
    int m_longestStepMs = std::numeric_limits<int>::max();
};

} // namespace quelvar
