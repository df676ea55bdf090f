#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quelvar {

// The machine's Wi-Fi client: the network the default Wi-Fi interface is associated with, and the
// notice that it changed. Main thread only; the change handler is called there.
class WiFiClient {
public:
    // The name of the interface the change happened on.
    using SSIDChangeHandler = std::function<void(const QString& interfaceName)>;

    virtual ~WiFiClient() = default;

    // The SSID of the default Wi-Fi interface; absent when there is no interface, no association,
    // or the network's name may not be read.
    virtual std::optional<QString> ssid() const = 0;

    // Starts delivering SSID changes to `handler`. On failure returns the reason, as a person
    // reads it, and delivers nothing.
    virtual std::optional<QString> startMonitoringSSIDChanges(SSIDChangeHandler handler) = 0;
    // Stops every event delivery; the handler is released. On failure returns the reason.
    virtual std::optional<QString> stopMonitoringAllEvents() = 0;
};

} // namespace quelvar
