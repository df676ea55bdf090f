/*
 * Serves a list of displays and plays change notices to registered callbacks, noting what callers
 * ask for. setDisplays() only swaps the list, so a test that wants listeners to see a new
 * arrangement sets it first and then calls reconfigure(). The lists share one recursive lock,
 * taken by each method here.
 */
#include "platform/sim/SimDisplayConfiguration.h"

#include <algorithm>

namespace quelvar {

QList<DisplayConfiguration::DisplayId> SimDisplayConfiguration::onlineDisplays(quint32 maxDisplays) const
{
    std::lock_guard lock(m_mutex);
    m_lastMaximum = maxDisplays;
    QList<DisplayId> ids;
    for (const Display& display : m_displays) {
        // Checked before appending, so a maximum of 0 gives an empty list, and a maximum of 2 with
        // three displays gives the first two.
        if (static_cast<quint32>(ids.size()) >= maxDisplays)
            break;
        ids.append(display.id);
    }
    return ids;
}

bool SimDisplayConfiguration::isInMirrorSet(DisplayId display) const
{
    std::lock_guard lock(m_mutex);
    m_mirrorQueries.append(display);
    // A display that is not in the list counts as unmirrored.
    return std::any_of(m_displays.cbegin(), m_displays.cend(),
        [display](const Display& d) { return d.id == display && d.inMirrorSet; });
}

void SimDisplayConfiguration::registerReconfigurationCallback(ReconfigurationCallback callback, void* userInfo)
{
    std::lock_guard lock(m_mutex);
    m_registrations.append({callback, userInfo});
}

void SimDisplayConfiguration::removeReconfigurationCallback(ReconfigurationCallback callback, void* userInfo)
{
    std::lock_guard lock(m_mutex);
    // Callback and user info must both match; a pair registered twice loses both registrations at
    // once.
    m_registrations.removeIf([&](const Registration& r) { return r.callback == callback && r.userInfo == userInfo; });
}

void SimDisplayConfiguration::setDisplays(const QList<Display>& displays)
{
    std::lock_guard lock(m_mutex);
    m_displays = displays;
}

void SimDisplayConfiguration::reconfigure(DisplayId display, quint32 flags)
{
    // Held while calling, as the display server does: a callback cannot be removed while it runs.
    std::lock_guard lock(m_mutex);
    for (const Registration& registration : m_registrations)
        registration.callback(display, flags, registration.userInfo);
}

int SimDisplayConfiguration::registrationCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_registrations.size());
}

std::optional<quint32> SimDisplayConfiguration::lastRequestedMaximum() const
{
    std::lock_guard lock(m_mutex);
    return m_lastMaximum;
}

QList<DisplayConfiguration::DisplayId> SimDisplayConfiguration::mirrorQueries() const
{
    std::lock_guard lock(m_mutex);
    return m_mirrorQueries;
}

} // namespace quelvar
