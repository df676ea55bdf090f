#pragma once

#include "models/RawStringEnum.h"

#include <array>

namespace quelvar {

// Why the machine is kept awake. The user's own reasons (manual, timer, profile) come first, the
// automatic triggers after them. Stored as the case name; a set of reasons as an array of names.
enum class ActivationReason {
    manual,
    timer,
    profile,
    externalDisplay,
    mirroring,
    trustedNetwork,
    processRunning,
    working,
    agentRunning,
};

template <>
struct RawStringEnumCases<ActivationReason> {
    static constexpr const char* typeName = "ActivationReason";
    static constexpr std::array names{"manual",         "timer",          "profile",
                                      "externalDisplay", "mirroring",      "trustedNetwork",
                                      "processRunning", "working",        "agentRunning"};
};

} // namespace quelvar
