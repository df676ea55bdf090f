#pragma once

#include "platform/NetworkInterfaces.h"

#include <QByteArray>

namespace quelvar {

// Interface counters from the kernel's link statistics (the packet-family entries of
// `getifaddrs`, whose 32-bit counters wrap as readers expect). An interface is physical when
// sysfs shows a device behind it (`<name>/device`): wired and wireless adapters have one;
// loopback, tunnels, bridges and virtual links do not.
class LinuxNetworkInterfaces final : public NetworkInterfaces {
public:
    // `sysNetRoot` is sysfs's folder of interfaces; tests point it at a prepared folder.
    explicit LinuxNetworkInterfaces(const QByteArray& sysNetRoot = QByteArrayLiteral("/sys/class/net"));

    QList<OutputCounter> outputCounters() const override;

private:
    bool hasDevice(const char* name) const;

    QByteArray m_sysNetRoot;
};

} // namespace quelvar
