/*
 * Merges, reads, writes and hashes the optional settings through SessionSettingFields, so no
 * function here names a field itself. The visitor gets the JSON key first, then the matching field
 * of each record passed in.
 */
#include "models/ProfileOverrides.h"

#include "models/SessionSettingFields.h"

#include <type_traits>

namespace quelvar {

SessionSettings ProfileOverrides::resolved(const SessionSettings& defaults) const
{
    SessionSettings settings = defaults;
    SessionSettingFields::forEach(
        [](const QString&, auto& setting, const auto& override) {
            // Tests presence, not the value: an override of false or 0 still replaces the default.
            if (override)
                setting = *override;
        },
        settings, *this);
    return settings;
}

ProfileOverrides ProfileOverrides::decode(const JsonValue& json)
{
    const JsonObject object = json.toObject();
    ProfileOverrides overrides;
    SessionSettingFields::forEach(
        [&object](const QString& key, auto& field) {
            // The optional's value_type selects what is decoded, for example qint64 for
            // batteryLimitPercent.
            field = object.decodeIfPresent<typename std::remove_cvref_t<decltype(field)>::value_type>(key);
        },
        overrides);
    return overrides;
}

QJsonValue ProfileOverrides::encode() const
{
    QJsonObject object;
    SessionSettingFields::forEach([&object](const QString& key, const auto& field) { Json::insertIfPresent(object, key, field); },
                                  *this);
    return object;
}

size_t qHash(const ProfileOverrides& overrides, size_t seed) noexcept
{
    return SessionSettingFields::hashRecord(overrides, seed);
}

} // namespace quelvar
