/*
 * Holds at most one change handler, whose presence is what counts as monitoring.
 */
#include "platform/sim/SimWiFiClient.h"

namespace quelvar {

std::optional<QString> SimWiFiClient::startMonitoringSSIDChanges(SSIDChangeHandler handler)
{
    // A failed start leaves an earlier handler in place.
    if (m_startFailure)
        return m_startFailure;
    m_handler = std::move(handler);
    return std::nullopt;
}

std::optional<QString> SimWiFiClient::stopMonitoringAllEvents()
{
    // Monitoring ends even when a failure is returned.
    m_handler = nullptr;
    return m_stopFailure;
}

void SimWiFiClient::changeSSID(const std::optional<QString>& ssid)
{
    m_ssid = ssid;
    if (m_handler)
        m_handler(QStringLiteral("wlan0"));
}

} // namespace quelvar
