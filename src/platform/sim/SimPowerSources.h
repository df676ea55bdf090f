#pragma once

#include "platform/PowerSources.h"

namespace quelvar {

// Simulated power sources: a desktop without a battery at first. Tests script any reading the
// power manager could give, including broken ones: no snapshot, a list that is missing or not a
// list, a description that is missing or not a dictionary, keys missing or of the wrong type.
// Each change is seen by the next read; notifyChanged() sends the change notice.
class SimPowerSources final : public PowerSources {
    Q_OBJECT
public:
    // The name of the one simulated battery in the list.
    static constexpr const char* kInternalBattery = "InternalBattery-0";

    using PowerSources::PowerSources;

    std::optional<QVariant> copyPowerSourcesInfo() override;
    std::optional<QVariant> copyPowerSourcesList(const QVariant& info) override;
    std::optional<QVariant> powerSourceDescription(const QVariant& info, const QVariant& source) override;
    double timeRemainingEstimate() override { return m_timeRemaining; }
    bool startChangeNotifications() override;

    // A description with every key the power manager gives a battery.
    static QVariantMap batteryDescription(qint64 percent, bool onACPower, bool charging);

    // One internal battery described so; the description may be of any shape.
    void setBattery(const QVariant& description);
    void setBattery(qint64 percent, bool onACPower, bool charging)
    {
        setBattery(batteryDescription(percent, onACPower, charging));
    }
    // No power source at all: an empty list.
    void setNoPowerSource();
    // The power manager cannot be read: no snapshot.
    void setInfoMissing(bool missing) { m_infoMissing = missing; }
    // The raw list, of any shape; absent: the snapshot holds no list.
    void setList(std::optional<QVariant> list) { m_list = std::move(list); }
    void setTimeRemaining(double seconds) { m_timeRemaining = seconds; }
    // Whether startChangeNotifications() can succeed.
    void setNotificationsAvailable(bool available) { m_notificationsAvailable = available; }
    // Sends the change notice, once notifications have been started.
    void notifyChanged();

    int infoReads() const { return m_infoReads; }
    bool notificationsStarted() const { return m_notificationsStarted; }

private:
    bool m_infoMissing = false;
    std::optional<QVariant> m_list = QVariant(QVariantList());
    std::optional<QVariant> m_description;
    double m_timeRemaining = kTimeRemainingUnlimited;
    bool m_notificationsAvailable = true;
    bool m_notificationsStarted = false;
    int m_infoReads = 0;
};

} // namespace quelvar
