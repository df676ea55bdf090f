#pragma once

#include <QString>

namespace quelvar {

// What the trusted Wi-Fi setting and the menu show about the current network.
class TrustedWiFiStatus {
public:
    enum class Kind {
        connected, // location access granted and the network's name is known
        ssidUnavailable, // granted and on Wi-Fi, but the name is missing or empty
        wifiOff, // granted and not on Wi-Fi
        locationDenied,
        locationNotDetermined,
        locationUnsupported,
        unreadable, // granted, but the service that reports Wi-Fi is away: nothing is known
    };

    static TrustedWiFiStatus connected(const QString& ssid, bool trusted) { return {Kind::connected, ssid, trusted}; }
    static TrustedWiFiStatus ssidUnavailable() { return {Kind::ssidUnavailable}; }
    static TrustedWiFiStatus wifiOff() { return {Kind::wifiOff}; }
    static TrustedWiFiStatus locationDenied() { return {Kind::locationDenied}; }
    static TrustedWiFiStatus locationNotDetermined() { return {Kind::locationNotDetermined}; }
    static TrustedWiFiStatus locationUnsupported() { return {Kind::locationUnsupported}; }
    static TrustedWiFiStatus unreadable() { return {Kind::unreadable}; }

    Kind kind() const { return m_kind; }
    // The network's name; empty unless connected.
    const QString& ssid() const { return m_ssid; }
    // The network is in the trusted list; false unless connected.
    bool trusted() const { return m_trusted; }

    bool operator==(const TrustedWiFiStatus&) const = default;

private:
    TrustedWiFiStatus(Kind kind, QString ssid = {}, bool trusted = false)
        : m_kind(kind)
        , m_ssid(std::move(ssid))
        , m_trusted(trusted)
    {
    }

    Kind m_kind;
    QString m_ssid;
    bool m_trusted;
};

} // namespace quelvar
