/*
 * Maps one battery snapshot to an action: first it rules out the cases where nothing may happen,
 * then it compares the charge with the two levels.
 */
#include "core/EmergencyPowerPolicy.h"

namespace quelvar {

QString caseName(EmergencyPowerAction action)
{
    switch (action) {
    case EmergencyPowerAction::none:
        return QStringLiteral("none");
    case EmergencyPowerAction::forceSleep:
        return QStringLiteral("forceSleep");
    case EmergencyPowerAction::terminateBlockersThenSleep:
        return QStringLiteral("terminateBlockersThenSleep");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

EmergencyPowerAction EmergencyPowerPolicy::decide(const EmergencyPowerInput& input)
{
    if (!input.hasBattery || input.isOnACPower || !input.hasBlockers || input.inCooldown)
        return EmergencyPowerAction::none;
    // The force-sleep level switches the whole emergency, whatever the terminate level says.
    if (input.forceSleepPercent < 1)
        return EmergencyPowerAction::none;
    // Tested first, as a charge below both levels needs the stronger action. With force-sleep at
    // 10 and terminate at 5, 4 terminates, 5 only sleeps and 10 does nothing.
    if (input.terminateBlockersPercent >= 1 && input.percentage < input.terminateBlockersPercent)
        return EmergencyPowerAction::terminateBlockersThenSleep;
    if (input.percentage < input.forceSleepPercent)
        return EmergencyPowerAction::forceSleep;
    return EmergencyPowerAction::none;
}

} // namespace quelvar
