#pragma once

#include "foundation/Logger.h"
#include "platform/PowerSources.h"
#include "platform/linux/DBusReadAhead.h"

#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <tuple>

class QDBusMessage;

namespace quelvar {

// The power sources as UPower reports them on the system bus, through its display device (the
// one device that sums up the batteries). A present battery (or UPS) is one source; a machine
// without one has none. The snapshot is the device's properties, read in one call; UPower missing
// or answering an error gives no snapshot. While changes are followed, the device is read once
// and then kept up to date from the change signals' own values, and a change is noticed only
// when something a reader takes from the device changed (the source, its description, the
// estimate in whole minutes); UPower coming or going is a change notice and the next snapshot
// asks again. The change signal and UPower's name are subscribed to at the first turn of the
// event loop (each subscription is a blocking hop to the bus), and the device is read again then
// (asynchronously), so a change in between is noticed.
class UPowerPowerSources final : public PowerSources {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.UPower";
    static constexpr const char* kDisplayDevicePath = "/org/freedesktop/UPower/devices/DisplayDevice";
    static constexpr const char* kDeviceInterface = "org.freedesktop.UPower.Device";

    // UPower's device kinds and states that matter here.
    enum DeviceType : uint { typeBattery = 2, typeUps = 3 };
    enum DeviceState : uint {
        stateUnknown = 0,
        stateCharging = 1,
        stateDischarging = 2,
        stateEmpty = 3,
        stateFullyCharged = 4,
        statePendingCharge = 5,
        statePendingDischarge = 6,
    };

    explicit UPowerPowerSources(QDBusConnection connection, QObject* parent = nullptr);

    // Asks UPower for the display device now, so that the first reading takes the answer.
    void readAhead();

    std::optional<QVariant> copyPowerSourcesInfo() override;
    std::optional<QVariant> copyPowerSourcesList(const QVariant& info) override;
    // The display device's description; while UPower's state is unknown, with the last known
    // "Power Source State".
    std::optional<QVariant> powerSourceDescription(const QVariant& info, const QVariant& source) override;
    double timeRemainingEstimate() override;
    bool startChangeNotifications() override;

    // The source description of the display device's properties: "Current Capacity" from the
    // percentage (rounded, not clamped), "Power Source State" and "Is Charging" from the state.
    // A key whose property is missing, of the wrong type or unknown is left out.
    static QVariantMap descriptionOf(const QVariantMap& device);
    // The time-remaining estimate of the display device's properties.
    static double estimateOf(const QVariantMap& device);

    // Whether the display device's changes and UPower's name are subscribed to, and the reading
    // asked for then is in (or overtaken by a change).
    bool isFollowing() const { return m_followState == FollowState::following && !m_rereading; }

private Q_SLOTS:
    void handlePropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    // What readers take from the device: whether it is a source (present, type), its
    // description, the estimate in whole minutes.
    using Reading = std::tuple<QVariant, QVariant, QVariantMap, double>;
    enum class FollowState { off, scheduled, following, failed };

    static Reading readingOf(const QVariantMap& device);
    static QDBusMessage displayDeviceRequest();
    std::optional<QVariantMap> deviceOf(const QDBusMessage& reply) const;
    void follow();
    // The device as read once the subscription is made; a notice when a reader's reading changed.
    void reread(const QDBusMessage& reply, const std::optional<Reading>& before);
    void forgetDevice();

    QDBusConnection m_connection;
    DBusReadAhead m_readAhead;
    Logger m_log{QStringLiteral("UPower")};
    FollowState m_followState = FollowState::off;
    // "Power Source State" of the last description that had one.
    std::optional<QString> m_lastSourceState;
    // The display device as read and changed since, while its changes are followed.
    std::optional<QVariantMap> m_device;
    // The reading asked for once the subscription was made is still the newest.
    bool m_rereading = false;
};

} // namespace quelvar
