#pragma once

#include "foundation/Date.h"
#include "foundation/Logger.h"

#include <QList>
#include <QMetaObject>

#include <functional>
#include <optional>

namespace quelvar {

class Clock;
class PowerSources;

// Follows the machine's power source: the charge, mains power, charging and the system's estimate
// of the time left, published on every reading; and how fast the battery drains, averaged over the
// last readings on battery, so that the session can warn before the charge reaches a limit.
// Main thread only.
class BatteryMonitor final {
public:
    // One reading. The start state, and the reading of a machine without a power source, is a
    // full battery-less machine on mains power.
    struct State {
        qint64 percentage = 100; // as the source reports it, not clamped
        bool isOnACPower = true;
        bool isCharging = false;
        bool hasBattery = false;
        std::optional<qint64> estimatedMinutesRemaining;

        // "battery=57% ac=false" for the log; "no battery" on a machine without one.
        QString logText() const;

        bool operator==(const State&) const = default;
    };

    // One reading on battery, for the drain rate.
    struct DrainSample {
        Date date;
        qint64 percent = 0;

        bool operator==(const DrainSample&) const = default;
    };

    static constexpr qsizetype maxHistorySize = 20;

    // Registers for change notices and reads once.
    BatteryMonitor(PowerSources& sources, const Clock& clock);
    ~BatteryMonitor();
    BatteryMonitor(const BatteryMonitor&) = delete;
    BatteryMonitor& operator=(const BatteryMonitor&) = delete;

    const State& currentState() const { return m_currentState; }
    void setOnStateChanged(std::function<void(const State&)> onStateChanged) { m_onStateChanged = std::move(onStateChanged); }

    // Reads the power source, updates the state and the drain history and publishes the state,
    // also when nothing changed. A reading that fails keeps the last state and publishes nothing.
    void refreshState();

    // Percent per minute over the whole retained window; absent until the charge has dropped by at
    // least one percent over some time.
    std::optional<double> drainRatePerMinute() const;
    // Whole minutes until the charge falls to `percent` at the current drain rate; 0 when it is
    // already there; absent without a rate.
    std::optional<qint64> minutesUntilThreshold(qint64 percent) const;

    const QList<DrainSample>& drainHistory() const { return m_drainHistory; }
    // Whether change notices arrive; without them the monitor reads only when asked.
    bool isReceivingNotifications() const { return static_cast<bool>(m_notification); }

private:
    enum class ReadFailure { none, noInfo, noList, listNotAList, noDescription };

    void startMonitoring();
    void publish();
    void noteReadFailure(ReadFailure failure);
    static const char* describe(ReadFailure failure);

    PowerSources& m_sources;
    const Clock& m_clock;
    Logger m_log{QStringLiteral("BatteryMonitor")};

    State m_currentState;
    std::function<void(const State&)> m_onStateChanged;
    QMetaObject::Connection m_notification;
    QList<DrainSample> m_drainHistory;
    ReadFailure m_readFailure = ReadFailure::none;
};

} // namespace quelvar
