#pragma once

#include "models/RawStringEnum.h"

#include <array>

namespace quelvar {

// The machine's thermal pressure as the thermal monitor publishes it, mildest first. Its text (in
// log lines) is the case name.
enum class ThermalState {
    nominal = 0,
    fair = 1,
    serious = 2,
    critical = 3,
};

template <>
struct RawStringEnumCases<ThermalState> {
    static constexpr const char* typeName = "ThermalState";
    static constexpr std::array names{"nominal", "fair", "serious", "critical"};
};

} // namespace quelvar
