#pragma once

#include <QObject>
#include <QVariant>

#include <optional>

namespace quelvar {

// The machine's power sources as the power manager publishes them: a snapshot of every source,
// the list of sources in it, one description per source, and the system's estimate of the battery
// time left. The values come from outside the program, so the reader checks every shape: the list
// should be a QVariantList and a description a QVariantMap, but either may be anything.
// Lives on the main thread; the change notification is emitted there.
class PowerSources : public QObject {
    Q_OBJECT
public:
    // Keys of a source description and the values of its power-source state.
    static constexpr const char* kCurrentCapacityKey = "Current Capacity"; // integer percent
    static constexpr const char* kPowerSourceStateKey = "Power Source State"; // text
    static constexpr const char* kIsChargingKey = "Is Charging"; // Boolean
    static constexpr const char* kACPower = "AC Power";
    static constexpr const char* kBatteryPower = "Battery Power";

    // What the time-remaining estimate gives when the system cannot tell yet, and when the machine
    // runs on mains power and the time is unlimited.
    static constexpr double kTimeRemainingUnknown = -1.0;
    static constexpr double kTimeRemainingUnlimited = -2.0;

    using QObject::QObject;

    // A snapshot of every power source; absent when the power manager cannot be read.
    virtual std::optional<QVariant> copyPowerSourcesInfo() = 0;
    // The sources of `info`, one opaque entry each; absent when the snapshot holds no list.
    virtual std::optional<QVariant> copyPowerSourcesList(const QVariant& info) = 0;
    // The description of `source`, an entry of the list of `info`; absent when there is none.
    virtual std::optional<QVariant> powerSourceDescription(const QVariant& info, const QVariant& source) = 0;
    // Seconds of battery time left, or one of the two values above.
    virtual double timeRemainingEstimate() = 0;

    // Starts emitting powerSourcesChanged(). False when change notices cannot be had; the caller
    // then reads only when it chooses to.
    virtual bool startChangeNotifications() = 0;

Q_SIGNALS:
    // Something about a power source changed: read again.
    void powerSourcesChanged();
};

} // namespace quelvar
