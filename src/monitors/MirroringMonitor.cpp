#include "monitors/MirroringMonitor.h"

#include "foundation/MainThread.h"

#include <algorithm>

namespace quelvar {

MirroringMonitor::MirroringMonitor(DisplayConfiguration& displays)
    : m_displays(displays)
{
    checkMirroring();
    m_displays.registerReconfigurationCallback(&MirroringMonitor::displayCallback, this);
}

MirroringMonitor::~MirroringMonitor()
{
    // Once removed, no callback can run with this monitor; checks already posted are dropped with it.
    m_displays.removeReconfigurationCallback(&MirroringMonitor::displayCallback, this);
}

void MirroringMonitor::checkMirroring()
{
    const QList<DisplayConfiguration::DisplayId> online = m_displays.onlineDisplays(kMaxDisplays);
    // A server that lists more than asked is held to the limit all the same.
    const auto examined = online.first(std::min<qsizetype>(online.size(), kMaxDisplays));
    const bool mirroring = std::any_of(examined.cbegin(), examined.cend(),
        [this](DisplayConfiguration::DisplayId display) { return m_displays.isInMirrorSet(display); });
    if (mirroring == m_isMirroring)
        return;
    m_isMirroring = mirroring;
    if (m_onChanged)
        m_onChanged(mirroring);
}

void MirroringMonitor::displayCallback(DisplayConfiguration::DisplayId, quint32 flags, void* userInfo)
{
    if (!userInfo || (flags & DisplayConfiguration::kBeginConfigurationFlag) != 0)
        return;
    auto* monitor = static_cast<MirroringMonitor*>(userInfo);
    // The monitor is alive here: it removes the callback before it goes.
    MainThread::post(monitor, [monitor] { monitor->checkMirroring(); });
}

} // namespace quelvar
