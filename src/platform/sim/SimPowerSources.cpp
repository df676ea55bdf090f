/*
 * Answers a reading in three steps (snapshot, list, description) from values the test set. The
 * steps are independent: the snapshot passed in is ignored, so a missing snapshot does not empty
 * the list. setBattery() and setNoPowerSource() change list and description together, while
 * setList() leaves the description as it was.
 */
#include "platform/sim/SimPowerSources.h"

namespace quelvar {

std::optional<QVariant> SimPowerSources::copyPowerSourcesInfo()
{
    ++m_infoReads;
    if (m_infoMissing)
        return std::nullopt;
    return QVariant(QStringLiteral("simulated power sources"));
}

std::optional<QVariant> SimPowerSources::copyPowerSourcesList(const QVariant&)
{
    return m_list;
}

std::optional<QVariant> SimPowerSources::powerSourceDescription(const QVariant&, const QVariant& source)
{
    if (source != QVariant(QString::fromLatin1(kInternalBattery)))
        return std::nullopt;
    return m_description;
}

bool SimPowerSources::startChangeNotifications()
{
    // Overwritten on each start, so starting again while notifications are unavailable also stops
    // the notices of an earlier successful start.
    m_notificationsStarted = m_notificationsAvailable;
    return m_notificationsStarted;
}

QVariantMap SimPowerSources::batteryDescription(qint64 percent, bool onACPower, bool charging)
{
    return {
        {QString::fromLatin1(kCurrentCapacityKey), percent},
        {QString::fromLatin1(kPowerSourceStateKey), QString::fromLatin1(onACPower ? kACPower : kBatteryPower)},
        {QString::fromLatin1(kIsChargingKey), charging},
    };
}

void SimPowerSources::setBattery(const QVariant& description)
{
    m_list = QVariant(QVariantList{QString::fromLatin1(kInternalBattery)});
    m_description = description;
}

void SimPowerSources::setNoPowerSource()
{
    m_list = QVariant(QVariantList());
    m_description.reset();
}

void SimPowerSources::notifyChanged()
{
    if (m_notificationsStarted)
        Q_EMIT powerSourcesChanged();
}

} // namespace quelvar
