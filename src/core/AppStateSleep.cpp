// Putting the machine to sleep: at a session's end with the lid closed, and unattended for the
// battery emergency.

#include "core/AppState.h"

namespace quelvar {

void AppState::sleepAfterSessionEndWithLidClosed(bool enabled, SuspendingInstant now)
{
    Q_UNUSED(enabled);
    Q_UNUSED(now);
}

AppState::SleepNowReadiness AppState::sleepNowReadiness() const
{
    return SleepNowReadiness::ready;
}

void AppState::sleepNow(SuspendingInstant now)
{
    Q_UNUSED(now);
}

void AppState::terminateSleepBlockersAndSleep(SuspendingInstant now)
{
    Q_UNUSED(now);
}

void AppState::sleepUnattended(SuspendingInstant now, std::function<void(bool)> completion)
{
    Q_UNUSED(now);
    if (completion)
        completion(false);
}

} // namespace quelvar
