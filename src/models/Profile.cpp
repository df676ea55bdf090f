#include "models/Profile.h"

#include "foundation/LocalizedText.h"

namespace quelvar {

namespace {

// The overrides of a profile stored before profiles had overrides: its type, its duration and
// perhaps a battery limit. A "no display sleep" profile also held off the screen saver then, so
// that becomes an explicit override either way; everything else inherits.
ProfileOverrides overridesOfEarlierForm(const JsonObject& object)
{
    ProfileOverrides overrides;
    const auto assertionType = object.decode<AssertionType>(QStringLiteral("assertionType"));
    overrides.duration = object.decode<Duration>(QStringLiteral("duration"));
    overrides.assertionType = assertionType;
    overrides.preventScreenSaver = assertionType == AssertionType::noDisplaySleep;
    overrides.batteryLimitPercent = object.decodeIfPresent<qint64>(QStringLiteral("batteryLimitOverride"));
    return overrides;
}

Profile builtIn(const char* id, const char* name, const char* localizationKey, Duration duration,
                AssertionType assertionType, bool preventScreenSaver, qint64 batteryLimitPercent)
{
    ProfileOverrides overrides;
    overrides.duration = duration;
    overrides.assertionType = assertionType;
    overrides.preventScreenSaver = preventScreenSaver;
    overrides.batteryLimitPercent = batteryLimitPercent;
    return Profile{QUuid::fromString(QLatin1StringView(id)), QString::fromLatin1(name), overrides,
                   QString::fromLatin1(localizationKey)};
}

} // namespace

const QList<Profile>& Profile::defaultProfiles()
{
    // A battery limit of 0 switches the soft limit off for that profile.
    static const QList<Profile> profiles{
        builtIn("A7D20001-0000-0000-0000-000000000001", "Presentation", "default_profile.presentation",
                Duration::indefinite(), AssertionType::noDisplaySleep, true, 15),
        builtIn("A7D20001-0000-0000-0000-000000000002", "Download", "default_profile.download",
                Duration::eightHours(), AssertionType::noIdleSleep, false, 0),
        builtIn("A7D20001-0000-0000-0000-000000000003", "Cooking", "default_profile.cooking",
                Duration::custom(45 * 60), AssertionType::noDisplaySleep, true, 0),
        builtIn("A7D20001-0000-0000-0000-000000000004", "AI", "default_profile.ai",
                Duration::indefinite(), AssertionType::noIdleSleep, false, 10),
    };
    return profiles;
}

QString Profile::displayName() const
{
    return localizationKey ? L(*localizationKey) : name;
}

Profile Profile::decode(const JsonValue& json)
{
    const JsonObject object = json.toObject();
    Profile profile;
    profile.id = object.decode<QUuid>(QStringLiteral("id"));
    profile.name = object.decode<QString>(QStringLiteral("name"));
    profile.localizationKey = object.decodeIfPresent<QString>(QStringLiteral("localizationKey"));
    // With "overrides" present the earlier keys are not looked at, even when they are there.
    const std::optional<ProfileOverrides> overrides = object.decodeIfPresent<ProfileOverrides>(QStringLiteral("overrides"));
    profile.overrides = overrides ? *overrides : overridesOfEarlierForm(object);
    return profile;
}

QJsonValue Profile::encode() const
{
    QJsonObject object{{QStringLiteral("id"), Json::toJson(id)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("overrides"), overrides.encode()}};
    Json::insertIfPresent(object, QStringLiteral("localizationKey"), localizationKey);
    return object;
}

size_t qHash(const Profile& profile, size_t seed) noexcept
{
    return qHashMulti(seed, profile.id, profile.name, profile.overrides, profile.localizationKey.has_value(),
                      profile.localizationKey.value_or(QString()));
}

} // namespace quelvar
