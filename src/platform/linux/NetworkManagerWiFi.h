#pragma once

#include "foundation/Logger.h"
#include "platform/WiFiClient.h"
#include "foundation/SerialQueue.h"
#include "platform/WiFiPathMonitor.h"

#include <QDBusConnection>
#include <QObject>

class QDBusMessage;

namespace quelvar {

// Wi-Fi as NetworkManager reports it on the system bus: the wireless device's state (activated
// means the Wi-Fi path is usable) and the SSID of its active access point, read as UTF-8 with
// invalid bytes replaced. The reading is kept and taken again, on a queue of its own, when
// NetworkManager announces a relevant property change or comes and goes; so asking for the SSID
// costs no bus call, and a daemon that stops answering never holds the main thread. Until the
// first reading arrives, and without NetworkManager, it reads as not connected, without an SSID;
// without NetworkManager it also reads as unreadable, and a missing NetworkManager is logged once. Its signals and name are subscribed to at the first turn
// of the event loop (each subscription is a blocking hop to the bus), and a reading is taken again
// then, so a change in between is not missed.
//
// Of several wireless devices, the first activated one counts, else the first one listed.
class NetworkManagerWiFi final : public QObject, public WiFiClient, public WiFiPathMonitor {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.NetworkManager";

    explicit NetworkManagerWiFi(const QDBusConnection& systemBus, QObject* parent = nullptr);
    ~NetworkManagerWiFi() override;
    NetworkManagerWiFi(const NetworkManagerWiFi&) = delete;
    NetworkManagerWiFi& operator=(const NetworkManagerWiFi&) = delete;

    std::optional<QString> ssid() const override { return m_reading.ssid; }
    std::optional<QString> startMonitoringSSIDChanges(SSIDChangeHandler handler) override;
    std::optional<QString> stopMonitoringAllEvents() override;

    PathStatus currentPathStatus() const override;
    // False once a reading found NetworkManager away; before the first reading nothing is known
    // to be missing.
    bool isReadable() const override { return !m_hasReading || m_reading.isAvailable; }
    void start(SerialQueue& queue, UpdateHandler handler) override;
    void cancel() override;

    // Whether NetworkManager's property changes and name are subscribed to.
    bool isFollowing() const { return m_following; }

private Q_SLOTS:
    void propertiesChanged(const QDBusMessage& message);
    void serviceOwnerChanged();

private:
    struct Reading {
        bool isAvailable = false;
        bool isConnected = false;
        std::optional<QString> ssid;
        QString interfaceName;
        QString accessPointPath;
        bool operator==(const Reading&) const = default;
    };

    void follow();
    // Blocking; runs on the reading queue.
    static Reading read(const QDBusConnection& bus, const Logger& log);
    // Takes a reading on the queue; a burst of changes shares the reading queued last.
    void reload();
    void apply(const Reading& reading);
    bool matters(const QDBusMessage& message) const;

    QDBusConnection m_bus;
    Logger m_log{QStringLiteral("NetworkManager")};
    bool m_following = false;
    bool m_followFailed = false;
    Reading m_reading;
    bool m_hasReading = false;
    int m_readsInFlight = 0;
    SSIDChangeHandler m_ssidHandler;
    SerialQueue* m_pathQueue = nullptr;
    UpdateHandler m_pathHandler;
    // Last, so it is joined before anything a reading touches goes.
    SerialQueue m_readQueue{QStringLiteral("com.mirtel.networkmanager")};
};

} // namespace quelvar
