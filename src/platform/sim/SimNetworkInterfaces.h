#pragma once

#include "platform/NetworkInterfaces.h"

#include <atomic>
#include <mutex>

namespace quelvar {

// Interfaces that tests set, named as on the simulated machine: the physical links are the ones
// whose names begin with "en" (en0, en1); lo0, utun0, bridge0 and the like are virtual. Reads are
// counted.
class SimNetworkInterfaces final : public NetworkInterfaces {
public:
    QList<OutputCounter> outputCounters() const override;

    // Sets the counter of the interface, adding it at the end when it is new.
    void setOutputBytes(const QString& name, quint32 bytes);
    // Adds `bytes` to the counter, wrapping at 2^32.
    void send(const QString& name, quint32 bytes);
    void remove(const QString& name);
    // The list cannot be read until cleared: reads give no interfaces.
    void setUnreadable(bool unreadable);

    int readCount() const { return m_reads.load(); }

private:
    mutable std::mutex m_mutex;
    QList<OutputCounter> m_interfaces;
    bool m_unreadable = false;
    mutable std::atomic<int> m_reads{0};
};

} // namespace quelvar
