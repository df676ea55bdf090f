#include "platform/linux/UPowerPowerSources.h"

#include "platform/linux/DBusServiceCall.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

#include <cmath>
#include <utility>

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

QDBusMessage UPowerPowerSources::displayDeviceRequest()
{
    auto message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kDisplayDevicePath),
                                                  propertiesInterface, QStringLiteral("GetAll"));
    message.setArguments({QString::fromLatin1(kDeviceInterface)});
    return message;
}

void UPowerPowerSources::readAhead()
{
    m_readAhead.send(m_connection, displayDeviceRequest(), callTimeoutMs);
}

std::optional<QVariant> UPowerPowerSources::copyPowerSourcesInfo()
{
    if (m_device)
        return QVariant(*m_device);
    // A UPower that owns its name but does not answer at once holds the launch no longer than
    // the short limit: its answer to the question asked after subscribing is a change then.
    const std::optional<QDBusMessage> reply
        = m_readAhead.callWithin(m_connection, displayDeviceRequest(), callTimeoutMs, DBusServiceTimeout::kHungTimeoutMs);
    if (!reply) {
        m_log.error("UPower has not answered yet; the power sources are read once it does");
        return std::nullopt;
    }
    const std::optional<QVariantMap> device = deviceOf(*reply);
    if (!device)
        return std::nullopt;
    // While its changes are followed, the device is known from here on without asking again. A
    // reading before the subscription is kept only until it is made (no change signal could be
    // handled before then anyway); the reading asked for then is the one kept, and is compared with it.
    if ((m_followState == FollowState::scheduled || m_followState == FollowState::following) && !m_rereading)
        m_device = device;
    return QVariant(*device);
}

std::optional<QVariantMap> UPowerPowerSources::deviceOf(const QDBusMessage& reply) const
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        m_log.debug("Display device unreadable: %{public}s %{public}s", reply.errorName(), reply.errorMessage());
        return std::nullopt;
    }
    const QVariant properties = reply.arguments().first();
    if (!properties.canConvert<QDBusArgument>())
        return std::nullopt;
    return qdbus_cast<QVariantMap>(properties.value<QDBusArgument>());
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
    } else if (description.contains(QString::fromLatin1(kIsChargingKey))) {
        // UPower passes through an unknown state while the charger comes or goes, and may start
        // in one. That says nothing about the mains, yet a description without a state reads as
        // the charger: a session stopped on a low battery would come back and stop again, and a
        // first reading would lift the battery limit. The last state UPower knew stands until it
        // knows again; with none before it, the battery does.
        description.insert(stateKey, m_lastSourceState.value_or(QString::fromLatin1(kBatteryPower)));
    }
    return QVariant(description);
}

double UPowerPowerSources::timeRemainingEstimate()
{
    const std::optional<QVariant> info = copyPowerSourcesInfo();
    return info ? estimateOf(info->toMap()) : kTimeRemainingUnknown;
}

UPowerPowerSources::Reading UPowerPowerSources::readingOf(const QVariantMap& device)
{
    // Whole minutes, as the battery is shown and warned about; the seconds UPower updates at each
    // of its polls change nothing a reader uses.
    const double estimate = estimateOf(device);
    return {device.value(QStringLiteral("IsPresent")), device.value(QStringLiteral("Type")), descriptionOf(device),
            estimate > 0.0 ? std::floor(estimate / 60.0) : estimate};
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
    if (!m_connection.isConnected()) {
        m_log.debug("Cannot follow the display device: %{public}s", m_connection.lastError().message());
        return false;
    }
    if (m_followState == FollowState::failed)
        return false;
    if (m_followState == FollowState::off) {
        m_followState = FollowState::scheduled;
        // Each subscription is a blocking hop to the bus: the launch does not wait for them.
        QMetaObject::invokeMethod(this, &UPowerPowerSources::follow, Qt::QueuedConnection);
    }
    return true;
}

void UPowerPowerSources::follow()
{
    if (m_followState != FollowState::scheduled)
        return;
    // What a reader was told before the subscription, to tell whether the reading after it differs.
    const std::optional<Reading> before = m_device ? std::optional<Reading>(readingOf(*m_device)) : std::nullopt;
    m_device.reset();
    if (!m_connection.connect(QString::fromLatin1(kService), QString::fromLatin1(kDisplayDevicePath), propertiesInterface,
                              QStringLiteral("PropertiesChanged"), this,
                              SLOT(handlePropertiesChanged(QString, QVariantMap, QStringList)))) {
        m_followState = FollowState::failed;
        m_log.error("Cannot follow the display device, so each reading asks UPower: %{public}s",
                    m_connection.lastError().message());
        return;
    }
    m_followState = FollowState::following;
    // UPower starting late or going away changes what can be read.
    auto* const owners = new QDBusServiceWatcher(QString::fromLatin1(kService), m_connection,
                                                 QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        forgetDevice();
        Q_EMIT powerSourcesChanged();
    });
    // A change between the reading before the subscription and the subscription.
    m_rereading = true;
    auto* const pending = new QDBusPendingCallWatcher(m_connection.asyncCall(displayDeviceRequest(), callTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, before](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        reread(answer->reply(), before);
    });
}

void UPowerPowerSources::reread(const QDBusMessage& reply, const std::optional<Reading>& before)
{
    // A change or UPower's coming or going since the question was asked was told already, and is newer.
    if (!std::exchange(m_rereading, false))
        return;
    m_device = deviceOf(reply);
    const std::optional<Reading> after = m_device ? std::optional<Reading>(readingOf(*m_device)) : std::nullopt;
    if (after != before)
        Q_EMIT powerSourcesChanged();
}

void UPowerPowerSources::forgetDevice()
{
    m_device.reset();
    m_rereading = false;
}

void UPowerPowerSources::handlePropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    if (interface != QLatin1StringView(kDeviceInterface))
        return;
    // Nothing known to update, or a value that must be asked for: the next reading asks.
    if (!m_device || !invalidated.isEmpty()) {
        forgetDevice();
        Q_EMIT powerSourcesChanged();
        return;
    }
    // UPower sends the energy, the rate and the time of its poll every few seconds; a reader
    // hears of a change only when something it reads has changed.
    const Reading before = readingOf(*m_device);
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        m_device->insert(it.key(), it.value());
    if (readingOf(*m_device) != before)
        Q_EMIT powerSourcesChanged();
}

} // namespace quelvar
