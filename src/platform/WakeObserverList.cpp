/*
 * Keeps the callbacks in a map under ever larger ids, so key order is the order of adding.
 */
#include "platform/WakeObserverList.h"

namespace quelvar {

SystemSleep::WakeObserverId WakeObserverList::add(std::function<void()> onWake)
{
    m_observers.insert(++m_last, std::move(onWake));
    return m_last;
}

void WakeObserverList::remove(SystemSleep::WakeObserverId id)
{
    m_observers.remove(id);
}

void WakeObserverList::notify() const
{
    // Iterating a snapshot lets a callback change the live map; observers it adds wait for the
    // next notice.
    const QMap<SystemSleep::WakeObserverId, std::function<void()>> observers = m_observers;
    for (auto it = observers.cbegin(); it != observers.cend(); ++it) {
        if (m_observers.contains(it.key()))
            it.value()();
    }
}

} // namespace quelvar
