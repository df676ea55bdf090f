/*
 * Keeps a current picture of the Wi-Fi connection from NetworkManager and reports changes of
 * network name and path status. Signals from the bus are filtered by matters(), and those that
 * count lead to reload(), which runs the blocking read() on a private queue. The result comes back
 * to apply(), which replaces the kept reading and compares it with the one before to decide which
 * handlers to call. Getters answer from the kept reading without a bus call. Handlers hear of
 * differences between readings, not of the signals themselves.
 */
#include "platform/linux/NetworkManagerWiFi.h"

#include "foundation/SerialQueue.h"
#include "platform/linux/DBusServiceCall.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <algorithm>

namespace quelvar {

namespace {

const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kDeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kWirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString kAccessPointInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The path NetworkManager gives for "no object", here a device without an active access point.
const QString kNoObject = QStringLiteral("/");

constexpr uint kDeviceTypeWiFi = 2;
constexpr uint kDeviceStateActivated = 100;
// NetworkManager answers from memory; a daemon that hangs must not hold the main thread for long.
constexpr int kCallTimeoutMs = 2000;

QString service()
{
    return QString::fromLatin1(NetworkManagerWiFi::kService);
}

} // namespace

NetworkManagerWiFi::NetworkManagerWiFi(const QDBusConnection& systemBus, QObject* parent)
    : QObject(parent)
    , m_bus(systemBus)
{
    if (!m_bus.isConnected()) {
        m_log.error("No system bus (%s); Wi-Fi reads as not connected", m_bus.lastError().message());
        return;
    }
    // This reading starts without waiting for the event loop, so a first result need not wait for
    // the subscriptions that follow() makes later.
    reload();
    QMetaObject::invokeMethod(this, &NetworkManagerWiFi::follow, Qt::QueuedConnection);
}

void NetworkManagerWiFi::follow()
{
    if (m_following)
        return;
    // Set before the attempt, so it also holds when the property subscription fails;
    // m_followFailed records that case.
    m_following = true;
    // Any object of the service: the manager, its devices and their access points.
    if (!m_bus.connect(service(), QString(), kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                       SLOT(propertiesChanged(QDBusMessage)))) {
        m_followFailed = true;
        m_log.error("Cannot follow NetworkManager's property changes: %s", m_bus.lastError().message());
    }
    // The watcher covers NetworkManager starting, stopping or being replaced, which property
    // signals do not announce. It is a child of this object and goes with it.
    auto* const watcher = new QDBusServiceWatcher(service(), m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &NetworkManagerWiFi::serviceOwnerChanged);
    // A change between the first reading and the subscription.
    reload();
}

NetworkManagerWiFi::~NetworkManagerWiFi() = default;

// The returned text is an error; no value means success. There is one handler, so a second call
// replaces the first.
std::optional<QString> NetworkManagerWiFi::startMonitoringSSIDChanges(SSIDChangeHandler handler)
{
    // Before the subscription is made the handler is kept: the reading taken once it is made
    // reports a change that came before it. A subscription that failed was logged when it did.
    if (!m_bus.isConnected() || m_followFailed)
        return QStringLiteral("NetworkManager's property changes cannot be followed");
    m_ssidHandler = std::move(handler);
    return std::nullopt;
}

std::optional<QString> NetworkManagerWiFi::stopMonitoringAllEvents()
{
    m_ssidHandler = nullptr;
    return std::nullopt;
}

WiFiPathMonitor::PathStatus NetworkManagerWiFi::currentPathStatus() const
{
    return m_reading.isConnected ? PathStatus::satisfied : PathStatus::unsatisfied;
}

void NetworkManagerWiFi::start(SerialQueue& queue, UpdateHandler handler)
{
    // Only the address of the queue is kept, so it must outlive its use here, until cancel() or
    // another start(). The handler is not called with the present status; a caller reads that from
    // currentPathStatus().
    m_pathQueue = &queue;
    m_pathHandler = std::move(handler);
}

void NetworkManagerWiFi::cancel()
{
    m_pathQueue = nullptr;
    m_pathHandler = nullptr;
}

bool NetworkManagerWiFi::matters(const QDBusMessage& message) const
{
    const QVariantList arguments = message.arguments();
    // PropertiesChanged carries the interface name first and the map of changed values second; a
    // message with fewer arguments cannot be judged and is ignored.
    if (arguments.size() < 2)
        return false;
    const QString interface = arguments.at(0).toString();
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments.at(1));
    // Access points announce their signal strength all the time; only the name of the one in use
    // matters.
    if (interface == kAccessPointInterface)
        return message.path() == m_reading.accessPointPath && changed.contains(QStringLiteral("Ssid"));
    // The remaining cases match what read() looks at, and they accept a signal from any device,
    // because a change on one not in use can alter which device is chosen.
    if (interface == kWirelessInterface)
        return changed.contains(QStringLiteral("ActiveAccessPoint"));
    if (interface == kDeviceInterface)
        return changed.contains(QStringLiteral("State"));
    if (interface == kManagerInterface)
        return changed.contains(QStringLiteral("Devices"));
    return false;
}

void NetworkManagerWiFi::propertiesChanged(const QDBusMessage& message)
{
    if (matters(message))
        reload();
}

void NetworkManagerWiFi::serviceOwnerChanged()
{
    reload();
}

void NetworkManagerWiFi::reload()
{
    // One reading running and one waiting behind it: the waiting one sees every change so far.
    if (m_readsInFlight >= 2)
        return;
    // Ten changes arriving while one reading runs add a single further reading, not ten. The count
    // goes down only when a result is delivered, just before it is applied.
    ++m_readsInFlight;
    // The task gets its own copies of the connection and the logger and calls a static function,
    // so the reading queue never touches m_reading or the handlers.
    m_readQueue.async<Reading>([bus = m_bus, log = m_log] { return read(bus, log); }, this,
        [this](Reading reading) {
            --m_readsInFlight;
            apply(reading);
        });
}

void NetworkManagerWiFi::apply(const Reading& reading)
{
    const Reading previous = m_reading;
    const bool first = !m_hasReading;
    // This must be taken before the two assignments below, since isReadable() depends on both
    // m_reading and m_hasReading.
    const bool wasReadable = isReadable();
    m_reading = reading;
    m_hasReading = true;
    if (first && !reading.isAvailable)
        m_log.error("NetworkManager is not on the system bus; Wi-Fi reads as not connected");
    else if (!first && previous.isAvailable != reading.isAvailable) {
        if (reading.isAvailable)
            m_log.info("NetworkManager is on the system bus");
        else
            m_log.error("NetworkManager left the system bus; Wi-Fi reads as not connected");
    }
    // When the device has vanished, the new reading has no interface name, so the handler is given
    // the previous one. Losing the SSID counts as a change, and so does the first one found.
    if (previous.ssid != reading.ssid && m_ssidHandler)
        m_ssidHandler(reading.interfaceName.isEmpty() ? previous.interfaceName : reading.interfaceName);
    // Readability counts as well as connection: if the first reading finds NetworkManager away,
    // the status stays unsatisfied but readability goes from true to false, and the handler is
    // called. Handler and status are copied into the task, so a later cancel() does not alter one
    // already queued.
    if ((previous.isConnected != reading.isConnected || wasReadable != isReadable()) && m_pathQueue && m_pathHandler)
        m_pathQueue->async([handler = m_pathHandler, status = currentPathStatus()] { handler(status); });
}

namespace {

// One property of one object, or absent when the call fails.
std::optional<QVariant> readProperty(const QDBusConnection& bus, const QString& path, const QString& interface,
    const QString& name)
{
    auto call = QDBusMessage::createMethodCall(service(), path, kPropertiesInterface, QStringLiteral("Get"));
    call.setArguments({interface, name});
    QDBusConnection connection(bus);
    // The wait is at most 2000 ms, and shorter if DBusServiceTimeout sets a lower limit for this
    // service. The reply is then reported back to it.
    const QDBusMessage reply = connection.call(call, QDBus::Block, std::min(kCallTimeoutMs, DBusServiceTimeout::limit(bus, call.service())));
    DBusServiceTimeout::note(bus, call.service(), reply);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Get wraps its result in a D-Bus variant, which is removed here so that callers see the bare
    // value.
    return qdbus_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

// Demands the exact type and converts nothing: a signed number where an unsigned one is expected
// reads as absent.
template <class T>
std::optional<T> typed(const std::optional<QVariant>& value)
{
    if (!value || value->metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value->value<T>();
}

std::optional<QList<QDBusObjectPath>> objectPaths(const std::optional<QVariant>& value)
{
    if (!value)
        return std::nullopt;
    // The list can arrive already converted or still as a raw D-Bus argument. The raw form is
    // unpacked only if its signature is an array of object paths.
    if (value->metaType() == QMetaType::fromType<QList<QDBusObjectPath>>())
        return value->value<QList<QDBusObjectPath>>();
    if (value->metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto argument = value->value<QDBusArgument>();
        if (argument.currentSignature() == QLatin1String("ao"))
            return qdbus_cast<QList<QDBusObjectPath>>(argument);
    }
    return std::nullopt;
}

} // namespace

NetworkManagerWiFi::Reading NetworkManagerWiFi::read(const QDBusConnection& bus, const Logger& log)
{
    Reading reading;
    if (!bus.isConnected())
        return reading;
    // This call doubles as the test for NetworkManager's presence: without a usable device list
    // the reading stays unavailable, while an empty list still counts as available.
    const auto devices = objectPaths(readProperty(bus, kManagerPath, kManagerInterface, QStringLiteral("Devices")));
    if (!devices)
        return reading;
    reading.isAvailable = true;

    struct Wireless {
        QString path;
        bool activated = false;
    };
    std::optional<Wireless> chosen;
    for (const QDBusObjectPath& device : *devices) {
        const QString path = device.path();
        // An absent type compares unequal to the constant, so a device that fails to answer is
        // skipped. An absent state below likewise counts as not activated.
        if (typed<uint>(readProperty(bus, path, kDeviceInterface, QStringLiteral("DeviceType"))) != kDeviceTypeWiFi)
            continue;
        const auto state = typed<uint>(readProperty(bus, path, kDeviceInterface, QStringLiteral("State")));
        const bool activated = state == kDeviceStateActivated;
        // With Wi-Fi devices A (idle), B (activated) and C, A is taken first, B replaces it and
        // the loop ends before C is asked. If none is activated, A stays.
        if (!chosen || (activated && !chosen->activated))
            chosen = Wireless{path, activated};
        if (activated)
            break;
    }
    if (!chosen)
        return reading;
    reading.isConnected = chosen->activated;
    reading.interfaceName = typed<QString>(readProperty(bus, chosen->path, kDeviceInterface, QStringLiteral("Interface")))
                                .value_or(QString());

    const auto accessPointValue = readProperty(bus, chosen->path, kWirelessInterface, QStringLiteral("ActiveAccessPoint"));
    const auto accessPoint = typed<QDBusObjectPath>(accessPointValue);
    if (!accessPoint) {
        // A failed call passes silently and only a value of the wrong type is logged. Either way
        // the connection state and interface name found so far are returned.
        if (accessPointValue)
            log.error("NetworkManager device %s has an active access point of the wrong type; no SSID", chosen->path);
        return reading;
    }
    if (accessPoint->path() == kNoObject)
        return reading;
    // Stored before the name is read, so that matters() recognises a later Ssid change of this
    // access point even if the name cannot be read now.
    reading.accessPointPath = accessPoint->path();

    const auto ssidValue = readProperty(bus, reading.accessPointPath, kAccessPointInterface, QStringLiteral("Ssid"));
    const auto ssidBytes = typed<QByteArray>(ssidValue);
    if (!ssidBytes) {
        if (ssidValue)
            log.error("NetworkManager access point %s has an SSID of the wrong type; no SSID", reading.accessPointPath);
        return reading;
    }
    // A hidden network announces no name.
    if (!ssidBytes->isEmpty())
        reading.ssid = QString::fromUtf8(*ssidBytes);
    return reading;
}

} // namespace quelvar
