/*
 * Maps settings tabs to their titles and to the pages that display them, and reads a tab out of a
 * request. A request of {"tab": "battery"} is read as battery, which is then shown as protection.
 */
#include "views/SettingsTab.h"

#include "foundation/LocalizedText.h"

namespace quelvar::SettingsTabs {

QString title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return L(QStringLiteral("settings.tab.general"));
    case SettingsTab::profiles:
        return L(QStringLiteral("settings.tab.profiles"));
    case SettingsTab::activation:
        return L(QStringLiteral("settings.tab.activation"));
    case SettingsTab::protection:
        return L(QStringLiteral("settings.inheritance.protection"));
    case SettingsTab::closedLid:
        return L(QStringLiteral("settings.lid_closed"));
    case SettingsTab::battery:
        return L(QStringLiteral("settings.tab.battery"));
    }
    // The switch has no default, so compilers can warn about a case added without a title; only a
    // value outside the enumeration gets here.
    return {};
}

SettingsTab shown(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::closedLid:
        return SettingsTab::profiles;
    case SettingsTab::battery:
        return SettingsTab::protection;
    default:
        return tab;
    }
}

std::optional<SettingsTab> requested(const QVariantMap& userInfo)
{
    const QVariant value = userInfo.value(QStringLiteral("tab"));
    // Only a string: a number or a byte array that happens to convert names no page.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    // An unknown name gives no tab, leaving the choice to the caller.
    return fromRawValue<SettingsTab>(value.toString());
}

} // namespace quelvar::SettingsTabs
