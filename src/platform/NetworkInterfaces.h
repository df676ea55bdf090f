#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace quelvar {

// The machine's network interfaces with their traffic counters. Safe to call from any thread.
class NetworkInterfaces {
public:
    struct OutputCounter {
        QString name;
        // Bytes sent since the interface came up, wrapping at 2^32. An interface that is created
        // again under the same name starts again from 0.
        quint32 outputBytes = 0;
        // A physical link (wired or wireless adapter), as opposed to loopback, tunnels, bridges and
        // other virtual links, whose traffic is either local or counted again on a physical link.
        bool isPhysical = false;

        bool operator==(const OutputCounter&) const = default;
    };

    virtual ~NetworkInterfaces() = default;

    // One entry per interface; empty when the list cannot be read.
    virtual QList<OutputCounter> outputCounters() const = 0;
};

} // namespace quelvar
