#pragma once

#include "foundation/Json.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quelvar {

// The interface language the user picked in the settings: follow the system, or a fixed language.
// Stored as its raw value ("system", "en", "cs").
enum class AppLanguage { system, en, cs };

namespace AppLanguages {

// Every case, in the order the settings list them.
inline constexpr std::array<AppLanguage, 3> allCases{AppLanguage::system, AppLanguage::en, AppLanguage::cs};

QString rawValue(AppLanguage language);
// Exactly "system", "en" or "cs"; any other text (other case, spaces, a region) gives no value.
std::optional<AppLanguage> fromRawValue(QStringView rawValue);

} // namespace AppLanguages

// Coded as its raw text; any other string is dataCorrupted.
template <>
struct JsonCoding<AppLanguage> {
    static AppLanguage decode(const JsonValue& json);
    static QJsonValue encode(AppLanguage language) { return AppLanguages::rawValue(language); }
};

} // namespace quelvar
