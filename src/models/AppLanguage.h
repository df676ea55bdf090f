#pragma once

#include "models/RawStringEnum.h"

#include <array>

namespace quelvar {

// The interface language the user picked in the settings: follow the system, or a fixed language.
// Stored as its raw value ("system", "en", "cs"); any other text (other case, spaces, a region)
// names no language.
enum class AppLanguage { system, en, cs };

template <>
struct RawStringEnumCases<AppLanguage> {
    static constexpr const char* typeName = "AppLanguage";
    static constexpr std::array names{"system", "en", "cs"};
};

} // namespace quelvar
