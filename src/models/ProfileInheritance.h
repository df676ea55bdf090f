#pragma once

#include "models/ProfileOverrides.h"
#include "models/ProfileSetting.h"
#include "models/SessionSettings.h"

#include <optional>

namespace quelvar {

// How one editor reads and writes settings, the defaults and a profile's overrides alike. It holds
// the defaults and, while a profile is edited, that profile's overrides; without overrides the
// defaults themselves are edited. Whoever owns the records copies them in, applies one edit and
// stores whichever record the edit changed, whole.
//
// A profile row shows the profile's own value when it has one and the inherited default otherwise.
// Editing a profile never changes the defaults, and editing the defaults never touches a profile.
struct ProfileInheritance {
    SessionSettings defaults;
    std::optional<ProfileOverrides> overrides;

    bool isProfile() const { return overrides.has_value(); }

    // The value a row shows: the override when the profile has one, else the default.
    ProfileSettingValue value(ProfileSetting setting) const;
    // Into the profile's overrides (the setting is then overridden, even with the default's own
    // value) or, without a profile, into the defaults. False when the value is refused.
    bool setValue(ProfileSetting setting, const ProfileSettingValue& value);

    // The override itself; nullopt while it is inherited, and always without a profile.
    std::optional<ProfileSettingValue> optionalValue(ProfileSetting setting) const;
    // Stores the override (nullopt brings inheritance back); without a profile nothing happens.
    bool setOptionalValue(ProfileSetting setting, const std::optional<ProfileSettingValue>& value);

    // The profile inherits the setting again; without a profile nothing happens.
    void reset(ProfileSetting setting);

    // Whether the profile has a value of its own for a slider setting. Switched on, the override
    // starts at the inherited default; switched off, it is cleared. Without a profile the switch
    // reads off and changes nothing.
    bool isCustom(ProfileSetting setting) const;
    void setCustom(ProfileSetting setting, bool custom);
};

} // namespace quelvar
