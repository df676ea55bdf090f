#pragma once

#include "models/RawStringEnum.h"

#include <array>

namespace quelvar {

// How deeply the machine is kept awake, weakest first: where several requests meet, the later case
// wins, so `std::max` of two types is the stronger one. Stored as the case name.
enum class AssertionType {
    noIdleSleep,
    noSystemSleep,
    noDisplaySleep,
};

template <>
struct RawStringEnumCases<AssertionType> {
    static constexpr const char* typeName = "AssertionType";
    static constexpr std::array names{"noIdleSleep", "noSystemSleep", "noDisplaySleep"};
};

} // namespace quelvar
