#include "platform/linux/LinuxNetworkInterfaces.h"

#include <cstring>

#include <ifaddrs.h>
#include <linux/if_link.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace quelvar {

LinuxNetworkInterfaces::LinuxNetworkInterfaces(const QByteArray& sysNetRoot)
    : m_sysNetRoot(sysNetRoot)
{
}

QList<NetworkInterfaces::OutputCounter> LinuxNetworkInterfaces::outputCounters() const
{
    QList<OutputCounter> counters;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return counters;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Only the link-level entry of an interface carries its statistics.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || !entry->ifa_data || !entry->ifa_name)
            continue;
        const auto* stats = static_cast<const rtnl_link_stats*>(entry->ifa_data);
        counters.append({QString::fromUtf8(entry->ifa_name), stats->tx_bytes, hasDevice(entry->ifa_name)});
    }
    ::freeifaddrs(list);
    return counters;
}

bool LinuxNetworkInterfaces::hasDevice(const char* name) const
{
    // Interface names never hold a slash and are never "." or ".."; a name that did could reach
    // outside the folder, so it is not looked up.
    if (std::strchr(name, '/') || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    const QByteArray path = m_sysNetRoot + '/' + name + "/device";
    struct stat info {};
    return ::stat(path.constData(), &info) == 0;
}

} // namespace quelvar
