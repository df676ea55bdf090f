#include "platform/linux/UPowerPowerSources.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>

#include <cmath>

namespace quelvar {

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The bus answers at once when UPower is missing; a hung UPower must not hold the main thread long.
constexpr int callTimeoutMs = 3000;

std::optional<uint> unsignedProperty(const QVariantMap& device, const char* name)
{
    const QVariant value = device.value(QString::fromLatin1(name));
    if (value.typeId() != QMetaType::UInt)
        return std::nullopt;
    return value.toUInt();
}

bool isOnMains(uint state)
{
    return state == UPowerPowerSources::stateCharging || state == UPowerPowerSources::stateFullyCharged
        || state == UPowerPowerSources::statePendingCharge;
}

bool isOnBattery(uint state)
{
    return state == UPowerPowerSources::stateDischarging || state == UPowerPowerSources::stateEmpty
        || state == UPowerPowerSources::statePendingDischarge;
}

} // namespace

UPowerPowerSources::UPowerPowerSources(QDBusConnection connection, QObject* parent)
    : PowerSources(parent)
    , m_connection(std::move(connection))
{
}

std::optional<QVariant> UPowerPowerSources::copyPowerSourcesInfo()
{
    auto message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kDisplayDevicePath),
                                                  propertiesInterface, QStringLiteral("GetAll"));
    message.setArguments({QString::fromLatin1(kDeviceInterface)});
    m_deviceAsRead.reset();
    const QDBusMessage reply = m_connection.call(message, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        m_log.debug("Display device unreadable: %{public}s %{public}s", reply.errorName(), reply.errorMessage());
        return std::nullopt;
    }
    const QVariant properties = reply.arguments().first();
    if (!properties.canConvert<QDBusArgument>())
        return std::nullopt;
    const QVariantMap device = qdbus_cast<QVariantMap>(properties.value<QDBusArgument>());
    if (m_serviceWatcher)
        m_deviceAsRead = device;
    return QVariant(device);
}

std::optional<QVariant> UPowerPowerSources::copyPowerSourcesList(const QVariant& info)
{
    const QVariantMap device = info.toMap();
    const QVariant present = device.value(QStringLiteral("IsPresent"));
    const std::optional<uint> type = unsignedProperty(device, "Type");
    // Without these two UPower says nothing about what is there.
    if (present.typeId() != QMetaType::Bool || !type)
        return std::nullopt;
    if (present.toBool() && (*type == typeBattery || *type == typeUps))
        return QVariant(QVariantList{QString::fromLatin1(kDisplayDevicePath)});
    return QVariant(QVariantList());
}

std::optional<QVariant> UPowerPowerSources::powerSourceDescription(const QVariant& info, const QVariant& source)
{
    if (source != QVariant(QString::fromLatin1(kDisplayDevicePath)))
        return std::nullopt;
    QVariantMap description = descriptionOf(info.toMap());
    const QString stateKey = QString::fromLatin1(kPowerSourceStateKey);
    if (description.contains(stateKey)) {
        m_lastSourceState = description.value(stateKey).toString();
    } else if (m_lastSourceState) {
        // UPower passes through an unknown state while the charger comes or goes. That says
        // nothing about the mains, yet a description without a state reads as the charger: a
        // session stopped on a low battery would come back and stop again. The last state UPower
        // knew stands until it knows again.
        description.insert(stateKey, *m_lastSourceState);
    }
    return QVariant(description);
}

double UPowerPowerSources::timeRemainingEstimate()
{
    if (m_deviceAsRead)
        return estimateOf(*m_deviceAsRead);
    const std::optional<QVariant> info = copyPowerSourcesInfo();
    return info ? estimateOf(info->toMap()) : kTimeRemainingUnknown;
}

QVariantMap UPowerPowerSources::descriptionOf(const QVariantMap& device)
{
    QVariantMap description;
    const QVariant percentage = device.value(QStringLiteral("Percentage"));
    // Whole percent, as the program counts; a value beyond any integer is left out.
    if (percentage.typeId() == QMetaType::Double && std::isfinite(percentage.toDouble())
        && std::abs(percentage.toDouble()) < 1.0e15) {
        description.insert(QString::fromLatin1(kCurrentCapacityKey), static_cast<qint64>(std::llround(percentage.toDouble())));
    }
    if (const std::optional<uint> state = unsignedProperty(device, "State")) {
        // An unknown state says nothing about the mains: the key is left out.
        if (isOnMains(*state))
            description.insert(QString::fromLatin1(kPowerSourceStateKey), QString::fromLatin1(kACPower));
        else if (isOnBattery(*state))
            description.insert(QString::fromLatin1(kPowerSourceStateKey), QString::fromLatin1(kBatteryPower));
        description.insert(QString::fromLatin1(kIsChargingKey), *state == stateCharging);
    }
    return description;
}

double UPowerPowerSources::estimateOf(const QVariantMap& device)
{
    const QVariant present = device.value(QStringLiteral("IsPresent"));
    if (present.typeId() != QMetaType::Bool)
        return kTimeRemainingUnknown;
    // A machine without a battery runs on the mains for as long as it likes.
    if (!present.toBool())
        return kTimeRemainingUnlimited;
    const std::optional<uint> state = unsignedProperty(device, "State");
    if (state && isOnMains(*state))
        return kTimeRemainingUnlimited;
    const QVariant timeToEmpty = device.value(QStringLiteral("TimeToEmpty"));
    if (state && isOnBattery(*state) && timeToEmpty.typeId() == QMetaType::LongLong && timeToEmpty.toLongLong() > 0)
        return static_cast<double>(timeToEmpty.toLongLong());
    return kTimeRemainingUnknown;
}

bool UPowerPowerSources::startChangeNotifications()
{
    if (!m_connection.connect(QString::fromLatin1(kService), QString::fromLatin1(kDisplayDevicePath), propertiesInterface,
                              QStringLiteral("PropertiesChanged"), this,
                              SLOT(handlePropertiesChanged(QString, QVariantMap, QStringList)))) {
        m_log.debug("Cannot follow the display device: %{public}s", m_connection.lastError().message());
        return false;
    }
    if (!m_serviceWatcher) {
        // UPower starting late or going away changes what can be read.
        m_serviceWatcher = new QDBusServiceWatcher(QString::fromLatin1(kService), m_connection,
                                                   QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
            m_deviceAsRead.reset();
            Q_EMIT powerSourcesChanged();
        });
    }
    return true;
}

void UPowerPowerSources::handlePropertiesChanged(const QString& interface, const QVariantMap&, const QStringList&)
{
    if (interface != QLatin1StringView(kDeviceInterface))
        return;
    m_deviceAsRead.reset();
    Q_EMIT powerSourcesChanged();
}

} // namespace quelvar
