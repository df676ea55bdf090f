#include "core/PriorityChain.h"

#include <algorithm>

namespace quelvar {

namespace {

std::optional<PriorityStopCause> safetyStop(const PriorityChainInput& input)
{
    // A serious thermal state is left to the system; only critical stops, and only when asked to.
    if (input.thermalKillSwitchEnabled && input.thermalState == ThermalState::critical)
        return PriorityStopCause::thermalCritical();
    // On mains power, or without a battery, the charge never stops a session.
    if (!input.hasBattery || input.isOnACPower)
        return std::nullopt;
    if (input.batteryPercent < PriorityChain::kBatteryHardLimitPercent)
        return PriorityStopCause::batteryHardLimit();
    if (input.batteryLimit >= 1 && input.batteryPercent < input.batteryLimit)
        return PriorityStopCause::batterySoftLimit(input.batteryLimit);
    return std::nullopt;
}

bool trustedNetworkHolds(const PriorityChainInput& input)
{
    if (!input.trustedNetworkActivationEnabled || !input.hasTrustedNetworks)
        return false;
    if (input.isWiFiConnected && input.isOnTrustedNetwork)
        return true;
    // With the lid closed, a session latched on a trusted network outlives the loss of the Wi-Fi
    // association until the latch deadline, and never once the lid opens.
    return input.trustedNetworkLatchedWhileLidClosed && input.isLidClosed && input.isTrustedNetworkLatchPending;
}

} // namespace

PriorityDecision PriorityChain::decideSleepPrevention(const PriorityChainInput& input)
{
    if (const std::optional<PriorityStopCause> stop = safetyStop(input))
        return {{}, std::nullopt, stop};
    return requestedDecision(input);
}

PriorityDecision PriorityChain::requestedDecision(const PriorityChainInput& input)
{
    QSet<ActivationReason> reasons;
    if (input.isManuallyActivated)
        reasons.insert(ActivationReason::manual);
    if (input.isTimerRunning)
        reasons.insert(ActivationReason::timer);

    // The session's own type counts only for the user's manual or timed session.
    AssertionType depth = AssertionType::noIdleSleep;
    if (input.sessionAssertionType && !reasons.isEmpty())
        depth = *input.sessionAssertionType;

    // The automation pause gates every automatic trigger; the user's own reasons and the profile
    // stay.
    const bool automatic = !input.isAutomationPaused;
    if (automatic && input.autoActivateOnExternalDisplay && input.hasExternalDisplay) {
        reasons.insert(ActivationReason::externalDisplay);
        depth = AssertionType::noDisplaySleep;
    }
    if (automatic && input.autoActivateOnMirroring && input.isMirroring) {
        reasons.insert(ActivationReason::mirroring);
        depth = AssertionType::noDisplaySleep;
    }
    if (input.profileAssertionType) {
        reasons.insert(ActivationReason::profile);
        depth = std::max(depth, *input.profileAssertionType);
    }
    if (automatic && trustedNetworkHolds(input)) {
        reasons.insert(ActivationReason::trustedNetwork);
        depth = std::max(depth, input.trustedNetworkAssertionType);
    }
    if (automatic && input.isProcessTriggerActive) {
        reasons.insert(ActivationReason::processRunning);
        depth = std::max(depth, input.processTriggerAssertionType);
    }
    if (automatic && input.isWorking)
        reasons.insert(ActivationReason::working);
    if (automatic && input.hasAgentSessions)
        reasons.insert(ActivationReason::agentRunning);

    if (reasons.isEmpty())
        return {};
    // A profile's own type wins over the general display-sleep preference.
    if (input.preventDisplaySleep && !reasons.contains(ActivationReason::profile))
        depth = AssertionType::noDisplaySleep;
    return {reasons, depth, std::nullopt};
}

} // namespace quelvar
