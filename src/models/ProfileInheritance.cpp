/*
 * Routes each read and write of one setting to the profile's overrides or, when there are none, to
 * the defaults, leaving field access and type checks to ProfileSetting. A read falls through from
 * the override to the default, while a write touches at most one of the two records.
 */
#include "models/ProfileInheritance.h"

namespace quelvar {

ProfileSettingValue ProfileInheritance::value(ProfileSetting setting) const
{
    if (overrides) {
        if (std::optional<ProfileSettingValue> own = setting.read(*overrides))
            return *own;
    }
    return setting.read(defaults);
}

bool ProfileInheritance::setValue(ProfileSetting setting, const ProfileSettingValue& value)
{
    if (overrides)
        return setting.write(*overrides, value);
    return setting.write(defaults, value);
}

std::optional<ProfileSettingValue> ProfileInheritance::optionalValue(ProfileSetting setting) const
{
    return overrides ? setting.read(*overrides) : std::nullopt;
}

bool ProfileInheritance::setOptionalValue(ProfileSetting setting, const std::optional<ProfileSettingValue>& value)
{
    return overrides ? setting.write(*overrides, value) : false;
}

void ProfileInheritance::reset(ProfileSetting setting)
{
    if (overrides)
        setting.write(*overrides, std::nullopt);
}

bool ProfileInheritance::isCustom(ProfileSetting setting) const
{
    return overrides && setting.isOverridden(*overrides);
}

void ProfileInheritance::setCustom(ProfileSetting setting, bool custom)
{
    if (!overrides)
        return;
    // An override that already exists is left alone, so switching on a second time keeps the
    // profile's value instead of putting the default over it.
    if (!custom)
        setting.write(*overrides, std::nullopt);
    else if (!setting.isOverridden(*overrides))
        setting.write(*overrides, setting.read(defaults));
}

} // namespace quelvar
