#pragma once

#include "platform/SystemSleep.h"

#include <QMap>

#include <functional>

namespace quelvar {

// The wake observers of a `SystemSleep`, for its implementations. Main thread only.
class WakeObserverList {
public:
    SystemSleep::WakeObserverId add(std::function<void()> onWake);
    void remove(SystemSleep::WakeObserverId id);
    qsizetype count() const { return m_observers.size(); }

    // Runs every observer in the order they were added. An observer may add or remove observers,
    // itself included; one removed while the notice goes round is not called any more.
    void notify() const;

private:
    QMap<SystemSleep::WakeObserverId, std::function<void()>> m_observers;
    SystemSleep::WakeObserverId m_last = 0;
};

} // namespace quelvar
