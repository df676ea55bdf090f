// Upkeep of the user's profile list: duplicating a profile under a name no other profile has.

#include "core/AppState.h"

#include "foundation/LocalizedText.h"

namespace quelvar {

QString AppState::uniqueProfileCopyName(const Profile& profile) const
{
    const QString base = L("profile.copy_name", profile.displayName());
    // A name is taken when a profile is shown under it or stores it, so a copy never looks like a
    // built-in profile in another language either.
    QSet<QString> taken;
    for (const Profile& existing : m_profiles) {
        taken.insert(existing.displayName());
        taken.insert(existing.name);
    }
    if (!taken.contains(base))
        return base;
    for (qint64 number = 2;; ++number) {
        const QString candidate = base + QLatin1Char(' ') + QString::number(number);
        if (!taken.contains(candidate))
            return candidate;
    }
}

Profile AppState::duplicateProfile(const Profile& profile)
{
    // A copy of a built-in profile is an ordinary user profile: its name no longer follows the
    // language.
    Profile copy;
    copy.id = QUuid::createUuid();
    copy.name = uniqueProfileCopyName(profile);
    copy.overrides = profile.overrides;
    QList<Profile> list = m_profiles;
    list.append(copy);
    setProfiles(list);
    return copy;
}

} // namespace quelvar
