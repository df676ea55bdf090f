/*
 * Combines location authorisation, network name and Wi-Fi path into one state and reports it
 * through a callback. SSID, path and authorisation events carry no data into the state: they post
 * a reading to the main thread, where refreshState() asks the services afresh. Application
 * activation takes the same reading directly. Since each reading is complete, the order in which
 * events arrive does not matter, and a burst of them reports once if nothing more changes.
 */
#include "monitors/WiFiNetworkMonitor.h"

#include "foundation/MainThread.h"
#include "platform/ApplicationActivation.h"
#include "platform/LocationAuthorization.h"
#include "platform/UrlOpener.h"
#include "platform/WiFiClient.h"
#include "platform/WiFiPathMonitor.h"

namespace quelvar {

WiFiNetworkMonitor::WiFiNetworkMonitor(WiFiClient& wifiClient, WiFiPathMonitor& pathMonitor,
    LocationAuthorization& locationManager, ApplicationActivation& application, UrlOpener& urlOpener)
    : m_wifiClient(wifiClient)
    , m_pathMonitor(pathMonitor)
    , m_locationManager(locationManager)
    , m_application(application)
    , m_urlOpener(urlOpener)
{
    m_locationManager.setAuthorizationChangeHandler([this] { locationManagerDidChangeAuthorization(); });

    // Without SSID events the monitor still follows the path, activation and authorisation.
    if (const auto failure = m_wifiClient.startMonitoringSSIDChanges(
            [this](const QString& interfaceName) { ssidDidChangeForWiFiInterface(interfaceName); }))
        m_log.error("Failed to subscribe to SSID change events: %s", *failure);

    // The handler runs on the path queue; the guard is taken here, on the main thread.
    m_pathMonitor.start(m_pathQueue, [guard = QPointer<WiFiNetworkMonitor>(this)](WiFiPathMonitor::PathStatus) {
        scheduleRefresh(guard);
    });

    m_appActivationObserver = connect(&m_application, &ApplicationActivation::didBecomeActive, this,
        &WiFiNetworkMonitor::applicationDidBecomeActive);

    refreshState(false);
}

WiFiNetworkMonitor::~WiFiNetworkMonitor()
{
    if (const auto failure = m_wifiClient.stopMonitoringAllEvents())
        m_log.error("stopMonitoringAllEvents failed: %s", *failure);
    if (m_appActivationObserver)
        disconnect(m_appActivationObserver);
    // The handler captures this without a guard, so it has to be cleared before the monitor goes
    // away.
    m_locationManager.setAuthorizationChangeHandler(nullptr);
    // An update already on the queue finds the guard empty; the queue is joined after this body.
    m_pathMonitor.cancel();
}

// Restricted and denied become one case, just as requestLocationPermission() treats them alike. A
// platform value outside the five known ones gives unsupported.
WiFiNetworkMonitor::AuthorizationStatus WiFiNetworkMonitor::authorizationStatus(int platformStatus)
{
    switch (platformStatus) {
    case LocationAuthorization::kNotDetermined:
        return AuthorizationStatus::notDetermined;
    case LocationAuthorization::kRestricted:
    case LocationAuthorization::kDenied:
        return AuthorizationStatus::denied;
    case LocationAuthorization::kAuthorizedAlways:
    case LocationAuthorization::kAuthorizedWhenInUse:
        return AuthorizationStatus::authorized;
    default:
        return AuthorizationStatus::unsupported;
    }
}

void WiFiNetworkMonitor::refreshState(bool forceNotify)
{
    State state;
    state.authorization = authorizationStatus(m_locationManager.authorizationStatus());
    state.currentSSID = m_wifiClient.ssid();
    state.isWiFiConnected = m_pathMonitor.currentPathStatus() == WiFiPathMonitor::PathStatus::satisfied;
    state.isReadable = m_pathMonitor.isReadable();

    // Several events often follow one change, for example a new path and a new SSID. The second
    // reading then equals the first and ends here, unless refresh() or a permission request forces
    // the report.
    if (!forceNotify && state == m_currentState)
        return;
    m_log.info("WiFi state: connected=%{bool}d SSID=%s auth=%s", state.isWiFiConnected,
        state.currentSSID.value_or(QStringLiteral("<nil>")), rawValue(state.authorization));
    // Stored before the callback runs, so a callback that asks currentState() gets the state it is
    // being told about.
    m_currentState = state;
    if (m_onStateChanged)
        m_onStateChanged(m_currentState);
}

// Three outcomes by the current status: ask the system, open the settings page, or, for the
// remaining statuses, report a fresh reading at once. The first two report nothing themselves; a
// later event brings the new state.
void WiFiNetworkMonitor::requestLocationPermission()
{
    switch (m_locationManager.authorizationStatus()) {
    case LocationAuthorization::kNotDetermined:
        // The answer arrives through the authorisation-change handler.
        m_application.activateIgnoringOtherApps();
        m_locationManager.requestWhenInUseAuthorization();
        break;
    case LocationAuthorization::kRestricted:
    case LocationAuthorization::kDenied: {
        const QUrl address(QString::fromLatin1(kLocationPrivacySettingsAddress), QUrl::StrictMode);
        if (address.isValid() && !m_urlOpener.openURL(address))
            m_log.error("Could not open the location privacy settings");
        break;
    }
    default:
        refreshState(true);
        break;
    }
}

void WiFiNetworkMonitor::ssidDidChangeForWiFiInterface(const QString&)
{
    scheduleRefresh(this);
}

void WiFiNetworkMonitor::locationManagerDidChangeAuthorization()
{
    scheduleRefresh(this);
}

void WiFiNetworkMonitor::pathDidUpdate()
{
    scheduleRefresh(this);
}

void WiFiNetworkMonitor::scheduleRefresh(const QPointer<WiFiNetworkMonitor>& monitor)
{
    // The guard is tested inside the posted call, on the main thread, because the monitor may be
    // destroyed between posting and running.
    MainThread::post([monitor] {
        if (monitor)
            monitor->refreshState(false);
    });
}

} // namespace quelvar
