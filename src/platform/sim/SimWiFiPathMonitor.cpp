/*
 * Passes path updates to the handler as tasks on the caller's queue. start() itself sends no
 * update, and before it or after cancel() an update only stores the status.
 */
#include "platform/sim/SimWiFiPathMonitor.h"

#include "foundation/SerialQueue.h"

namespace quelvar {

void SimWiFiPathMonitor::start(SerialQueue& queue, UpdateHandler handler)
{
    m_queue = &queue;
    m_handler = std::move(handler);
    m_cancelled = false;
}

void SimWiFiPathMonitor::cancel()
{
    m_cancelled = true;
    m_handler = nullptr;
    m_queue = nullptr;
}

void SimWiFiPathMonitor::setReadable(bool readable)
{
    m_readable = readable;
    update(m_status);
}

void SimWiFiPathMonitor::update(PathStatus status)
{
    m_status = status;
    if (!m_queue || !m_handler)
        return;
    // The task owns copies of handler and status, so a later cancel() does not withdraw it.
    m_queue->async([this, handler = m_handler, status] {
        handler(status);
        // Counted once the handler has returned.
        ++m_delivered;
    });
}

QString SimWiFiPathMonitor::queueLabel() const
{
    return m_queue ? m_queue->label() : QString();
}

} // namespace quelvar
