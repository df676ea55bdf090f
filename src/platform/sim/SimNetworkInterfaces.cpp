/*
 * Holds a list of interface counters behind a mutex, so a test can change them while another
 * thread reads; readers get a copy.
 */
#include "platform/sim/SimNetworkInterfaces.h"

namespace quelvar {

QList<NetworkInterfaces::OutputCounter> SimNetworkInterfaces::outputCounters() const
{
    // Counted before the lock, and also when the list is unreadable; the counter is atomic.
    ++m_reads;
    std::lock_guard lock(m_mutex);
    return m_unreadable ? QList<OutputCounter>() : m_interfaces;
}

void SimNetworkInterfaces::setOutputBytes(const QString& name, quint32 bytes)
{
    std::lock_guard lock(m_mutex);
    for (OutputCounter& counter : m_interfaces) {
        if (counter.name == name) {
            counter.outputBytes = bytes;
            return;
        }
    }
    // The last field is true for en0 and false for utun0.
    m_interfaces.append({name, bytes, name.startsWith(QLatin1String("en"))});
}

void SimNetworkInterfaces::send(const QString& name, quint32 bytes)
{
    quint32 current = 0;
    {
        // The lock ends with this block, since setOutputBytes takes the same non-recursive mutex.
        std::lock_guard lock(m_mutex);
        for (const OutputCounter& counter : std::as_const(m_interfaces)) {
            if (counter.name == name)
                current = counter.outputBytes;
        }
    }
    // An unknown name starts from 0. A counter at 4294967290 that sends 10 bytes becomes 4.
    setOutputBytes(name, current + bytes);
}

void SimNetworkInterfaces::remove(const QString& name)
{
    std::lock_guard lock(m_mutex);
    m_interfaces.removeIf([&name](const OutputCounter& counter) { return counter.name == name; });
}

void SimNetworkInterfaces::setUnreadable(bool unreadable)
{
    std::lock_guard lock(m_mutex);
    m_unreadable = unreadable;
}

} // namespace quelvar
