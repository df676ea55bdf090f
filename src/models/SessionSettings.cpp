/*
 * Reads, writes and hashes session settings by walking the shared field list, so key names and
 * field order come from that list alone.
 */
#include "models/SessionSettings.h"

#include "models/SessionSettingFields.h"

#include <type_traits>

namespace quelvar {

SessionSettings SessionSettings::decode(const JsonValue& json)
{
    const JsonObject object = json.toObject();
    SessionSettings settings;
    // The declared type of each field picks its decoder; the reference that decltype(field) yields
    // has to be stripped first.
    SessionSettingFields::forEach(
        [&object](const QString& key, auto& field) { field = object.decode<std::remove_cvref_t<decltype(field)>>(key); },
        settings);
    return settings;
}

QJsonValue SessionSettings::encode() const
{
    QJsonObject object;
    SessionSettingFields::forEach([&object](const QString& key, const auto& field) { object.insert(key, Json::toJson(field)); },
                                  *this);
    return object;
}

size_t qHash(const SessionSettings& settings, size_t seed) noexcept
{
    return SessionSettingFields::hashRecord(settings, seed);
}

} // namespace quelvar
