#pragma once

#include "foundation/Logger.h"
#include "foundation/SerialQueue.h"
#include "monitors/WiFiNetworkMonitorProtocol.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace quelvar {

class ApplicationActivation;
class LocationAuthorization;
class UrlOpener;
class WiFiClient;
class WiFiPathMonitor;

// Tells whether the machine is on Wi-Fi, the network's name, and whether that name may be read.
// State lives on the main thread: the path monitor's handler runs on the monitor's own queue and,
// like every other event, only schedules a reading on the main thread. Scheduled readings hold the
// monitor weakly and do nothing once it is gone.
class WiFiNetworkMonitor final : public QObject, public WiFiNetworkMonitorProtocol {
    Q_OBJECT
public:
    using AuthorizationStatus = WiFiAuthorizationStatus;
    using State = WiFiNetworkState;

    static constexpr const char* kPathQueueLabel = "com.mirtel.wifimonitor.path";
    // Where location access is granted once it was refused.
    static constexpr const char* kLocationPrivacySettingsAddress =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices";

    // Takes the first reading, which reaches nobody: the change handler is connected later.
    WiFiNetworkMonitor(WiFiClient& wifiClient, WiFiPathMonitor& pathMonitor, LocationAuthorization& locationManager,
        ApplicationActivation& application, UrlOpener& urlOpener);
    ~WiFiNetworkMonitor() override;
    WiFiNetworkMonitor(const WiFiNetworkMonitor&) = delete;
    WiFiNetworkMonitor& operator=(const WiFiNetworkMonitor&) = delete;

    State currentState() const override { return m_currentState; }
    void setOnStateChanged(std::function<void(const State&)> onStateChanged) override
    {
        m_onStateChanged = std::move(onStateChanged);
    }

    void requestLocationPermission() override;
    void refresh() override { refreshState(true); }

    // The one place the state changes: reads authorisation, SSID and path, and reports the reading
    // when it differs from the last one or when forced.
    void refreshState(bool forceNotify);

    // Event entry points. Each schedules a reading on a later turn of the main thread's loop.
    void ssidDidChangeForWiFiInterface(const QString& interfaceName);
    void locationManagerDidChangeAuthorization();
    void pathDidUpdate();
    // Already on the main thread, so it reads at once.
    void applicationDidBecomeActive() { refreshState(false); }

    static AuthorizationStatus authorizationStatus(int platformStatus);

private:
    // Callable from any thread; `monitor` was taken on the main thread.
    static void scheduleRefresh(const QPointer<WiFiNetworkMonitor>& monitor);

    WiFiClient& m_wifiClient;
    WiFiPathMonitor& m_pathMonitor;
    LocationAuthorization& m_locationManager;
    ApplicationActivation& m_application;
    UrlOpener& m_urlOpener;
    Logger m_log{QStringLiteral("WiFiNetworkMonitor")};

    State m_currentState;
    std::function<void(const State&)> m_onStateChanged;
    SerialQueue m_pathQueue{QString::fromLatin1(kPathQueueLabel)};
    QMetaObject::Connection m_appActivationObserver;
};

} // namespace quelvar
