#pragma once

#include "platform/WiFiClient.h"

namespace quelvar {

// A Wi-Fi client that tests drive: the SSID is whatever they set, a change is delivered at once
// while monitoring runs, and subscribing or stopping can be made to fail.
class SimWiFiClient final : public WiFiClient {
public:
    std::optional<QString> ssid() const override { return m_ssid; }
    std::optional<QString> startMonitoringSSIDChanges(SSIDChangeHandler handler) override;
    std::optional<QString> stopMonitoringAllEvents() override;

    // Scripting.
    void setSSID(const std::optional<QString>& ssid) { m_ssid = ssid; }
    // Sets the SSID and delivers the change on "wlan0" when monitoring runs.
    void changeSSID(const std::optional<QString>& ssid);
    // The next subscription or stop fails with this reason (absent: succeeds).
    void setStartFailure(const std::optional<QString>& reason) { m_startFailure = reason; }
    void setStopFailure(const std::optional<QString>& reason) { m_stopFailure = reason; }

    bool isMonitoring() const { return static_cast<bool>(m_handler); }

private:
    std::optional<QString> m_ssid;
    SSIDChangeHandler m_handler;
    std::optional<QString> m_startFailure;
    std::optional<QString> m_stopFailure;
};

} // namespace quelvar
