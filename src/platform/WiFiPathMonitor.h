#pragma once

#include <functional>

namespace quelvar {

class SerialQueue;

// The network path restricted to Wi-Fi interfaces: whether traffic can leave through Wi-Fi now,
// and a notice whenever that path changes.
class WiFiPathMonitor {
public:
    enum class PathStatus { satisfied, unsatisfied, requiresConnection };
    using UpdateHandler = std::function<void(PathStatus)>;

    virtual ~WiFiPathMonitor() = default;

    // The status of the current path. Main thread.
    virtual PathStatus currentPathStatus() const = 0;
    // Whether the Wi-Fi state can be read now: false while the service that reports it is away,
    // when "not connected" only means that nothing is known. An update follows each change of it.
    // Main thread.
    virtual bool isReadable() const = 0;

    // Starts delivering path updates: `handler` runs on `queue`, never on the calling thread.
    // The queue must outlive the monitor's use of it, which ends with cancel(). Main thread.
    virtual void start(SerialQueue& queue, UpdateHandler handler) = 0;
    // Stops the updates for good; an update already handed to the queue may still run. Main thread.
    virtual void cancel() = 0;
};

} // namespace quelvar
