/*
 * Converts the interface language to and from its stored text; the reverse lookup compares against
 * the forward mapping, so both directions share one spelling.
 */
#include "models/AppLanguage.h"

namespace quelvar {

namespace AppLanguages {

QString rawValue(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system:
        return QStringLiteral("system");
    case AppLanguage::en:
        return QStringLiteral("en");
    case AppLanguage::cs:
        return QStringLiteral("cs");
    }
    return QStringLiteral("system");
}

std::optional<AppLanguage> fromRawValue(QStringView rawValue)
{
    for (AppLanguage language : allCases) {
        // The qualifier is needed because the parameter hides the function of the same name.
        if (rawValue == AppLanguages::rawValue(language))
            return language;
    }
    return std::nullopt;
}

} // namespace AppLanguages

AppLanguage JsonCoding<AppLanguage>::decode(const JsonValue& json)
{
    const QString text = json.toString();
    if (const std::optional<AppLanguage> language = AppLanguages::fromRawValue(text))
        return *language;
    // Unknown text is an error here, not a fallback to system.
    json.throwDataCorrupted(QStringLiteral("Cannot initialize AppLanguage from invalid String value %1").arg(text));
}

} // namespace quelvar
