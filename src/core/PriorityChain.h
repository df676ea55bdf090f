#pragma once

#include "models/ActivationReason.h"
#include "models/AssertionType.h"
#include "models/ThermalState.h"

#include <QSet>

#include <optional>

namespace quelvar {

// Everything the keep-awake decision reads, taken at one moment, so that one pass decides from one
// consistent picture.
struct PriorityChainInput {
    bool thermalKillSwitchEnabled = false;
    ThermalState thermalState = ThermalState::nominal;
    bool hasBattery = false;
    bool isOnACPower = false;
    qint64 batteryPercent = 0;
    // The soft limit in percent; 0 means none.
    qint64 batteryLimit = 0;
    bool isManuallyActivated = false;
    bool isTimerRunning = false;
    bool isAutomationPaused = false;
    bool autoActivateOnExternalDisplay = false;
    bool hasExternalDisplay = false;
    bool autoActivateOnMirroring = false;
    bool isMirroring = false;
    // Absent when no profile is active.
    std::optional<AssertionType> profileAssertionType;
    bool trustedNetworkActivationEnabled = false;
    bool isWiFiConnected = false;
    bool hasTrustedNetworks = false;
    bool isOnTrustedNetwork = false;
    AssertionType trustedNetworkAssertionType = AssertionType::noIdleSleep;
    bool trustedNetworkLatchedWhileLidClosed = false;
    bool isLidClosed = false;
    bool isTrustedNetworkLatchPending = false;
    bool isProcessTriggerActive = false;
    AssertionType processTriggerAssertionType = AssertionType::noIdleSleep;
    bool isWorking = false;
    bool hasAgentSessions = false;
    // Already false while a user-controlled session exists.
    bool preventDisplaySleep = false;
    // Absent when no session settings are recorded.
    std::optional<AssertionType> sessionAssertionType;

    bool operator==(const PriorityChainInput&) const = default;
};

// A safety limit that forces the session off.
class PriorityStopCause {
public:
    enum class Kind { batterySoftLimit, thermalCritical, batteryHardLimit };

    // Below the user's own battery limit (in percent).
    static constexpr PriorityStopCause batterySoftLimit(qint64 limit) { return {Kind::batterySoftLimit, limit}; }
    static constexpr PriorityStopCause thermalCritical() { return {Kind::thermalCritical, 0}; }
    // Below the fixed 10 % floor.
    static constexpr PriorityStopCause batteryHardLimit() { return {Kind::batteryHardLimit, 0}; }

    constexpr Kind kind() const { return m_kind; }
    // The soft limit; 0 for the other causes.
    constexpr qint64 limit() const { return m_limit; }

    constexpr bool operator==(const PriorityStopCause&) const = default;

private:
    constexpr PriorityStopCause(Kind kind, qint64 limit)
        : m_kind(kind)
        , m_limit(limit)
    {
    }

    Kind m_kind;
    qint64 m_limit;
};

// Whether to keep the machine awake, why and how deeply; or why not at all. The assertion type is
// absent exactly when there are no reasons, and a stop cause comes with neither.
struct PriorityDecision {
    QSet<ActivationReason> reasons;
    std::optional<AssertionType> assertionType;
    std::optional<PriorityStopCause> stopCause;

    bool operator==(const PriorityDecision&) const = default;
};

// The one place that decides from a snapshot of inputs. Pure: the same input always gives the same
// decision, and nothing but the input is read.
class PriorityChain {
public:
    // Below this charge the session stops on battery whatever the user's own limit is.
    static constexpr qint64 kBatteryHardLimitPercent = 10;

    // Safety stops first (critical heat with the kill switch on, then the battery limits while on
    // battery), else the requested decision.
    static PriorityDecision decideSleepPrevention(const PriorityChainInput& input);
    // The reasons and depth the inputs ask for, ignoring the safety stops; never has a stop cause.
    static PriorityDecision requestedDecision(const PriorityChainInput& input);
};

} // namespace quelvar
