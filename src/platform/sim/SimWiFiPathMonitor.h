#pragma once

#include "platform/WiFiPathMonitor.h"

#include <QString>

#include <atomic>

namespace quelvar {

// A Wi-Fi path that tests drive: the status is whatever they set, and an update runs the handler
// on the queue the monitor was started on, as the real path monitor does.
class SimWiFiPathMonitor final : public WiFiPathMonitor {
public:
    PathStatus currentPathStatus() const override { return m_status; }
    bool isReadable() const override { return m_readable; }
    void start(SerialQueue& queue, UpdateHandler handler) override;
    void cancel() override;

    // Sets the status without any update.
    void setStatus(PathStatus status) { m_status = status; }
    // Sets the status and, while started, hands an update to the queue.
    void update(PathStatus status);
    // Sets whether the state can be read, with an update as update() hands over.
    void setReadable(bool readable);

    bool isStarted() const { return m_queue != nullptr; }
    bool isCancelled() const { return m_cancelled; }
    // The label of the queue the updates run on; empty before start().
    QString queueLabel() const;
    // Updates whose handler has run on the queue; readable from any thread.
    int deliveredUpdates() const { return m_delivered.load(); }

private:
    PathStatus m_status = PathStatus::unsatisfied;
    bool m_readable = true;
    SerialQueue* m_queue = nullptr;
    UpdateHandler m_handler;
    bool m_cancelled = false;
    std::atomic<int> m_delivered{0};
};

} // namespace quelvar
