#pragma once

#include "models/RawStringEnum.h"

#include <QString>
#include <QVariantMap>

#include <array>
#include <optional>

namespace quelvar {

// The pages of the settings window, by the raw values requests carry ("com.mirtel.showSettings"
// with {"tab": "battery"}). `closedLid` and `battery` are requests only: they show the Profiles and
// the Protection page and have no sidebar entry of their own.
enum class SettingsTab { general, profiles, activation, protection, closedLid, battery };

template <>
struct RawStringEnumCases<SettingsTab> {
    static constexpr const char* typeName = "SettingsTab";
    static constexpr std::array names{"general", "profiles", "activation", "protection", "closedLid", "battery"};
};

namespace SettingsTabs {

// The tab's title in the current language.
QString title(SettingsTab tab);
// The page a tab shows: `closedLid` shows Profiles, `battery` Protection, every other itself.
SettingsTab shown(SettingsTab tab);
// The page a request asks for: the "tab" entry when it is a string naming a tab exactly; none for a
// missing entry, another type or an unknown name (wrong case included).
std::optional<SettingsTab> requested(const QVariantMap& userInfo);

} // namespace SettingsTabs

} // namespace quelvar
