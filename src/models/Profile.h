#pragma once

#include "foundation/Json.h"
#include "models/ProfileOverrides.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quelvar {

// A named keep-awake preset: the settings it changes, the rest inherited from the defaults when it
// starts. Sessions, menus and links refer to a profile by `id`; lists identify profiles by it too,
// while equality covers every field, so a renamed profile is a different value.
//
// Stored as {"id":"<UUID>","name":…,"overrides":{…},"localizationKey":…}, the key only when
// present. Profiles saved by earlier versions carry "assertionType", "duration" and an optional
// "batteryLimitOverride" instead of "overrides"; they are read into overrides and written back in
// the current form.
struct Profile {
    QUuid id;
    // The name the user gave it; on a built-in profile an English name.
    QString name;
    ProfileOverrides overrides;
    // Only on built-in profiles: the key of the localised text that is shown as the name.
    std::optional<QString> localizationKey;

    // The built-in profiles, in menu order: Presentation, Download, Cooking, AI. Their ids are the
    // same in every installation so that stored sessions and lists can recognise them.
    static const QList<Profile>& defaultProfiles();

    // L(localizationKey) when the profile has one, otherwise `name`.
    QString displayName() const;

    static Profile decode(const JsonValue& json);
    QJsonValue encode() const;

    bool operator==(const Profile&) const = default;
};

size_t qHash(const Profile& profile, size_t seed = 0) noexcept;

} // namespace quelvar
