/*
 * Lists the groups of the settings editor and derives their names and titles from the enum. The
 * title key is built from the raw value, so changing a raw value also changes which localised text
 * is looked up.
 */
#include "models/ProfileSettingsSection.h"

#include "foundation/LocalizedText.h"

namespace quelvar {

const QList<ProfileSettingsSection>& ProfileSettingsSection::allCases()
{
    static const QList<ProfileSettingsSection> cases = [] {
        QList<ProfileSettingsSection> sections;
        for (Value value : quelvar::allCases<Value>())
            sections.append(value);
        return sections;
    }();
    return cases;
}

std::optional<ProfileSettingsSection> ProfileSettingsSection::fromRawValue(QStringView rawValue)
{
    const std::optional<Value> value = quelvar::fromRawValue<Value>(rawValue);
    return value ? std::optional<ProfileSettingsSection>(*value) : std::nullopt;
}

QList<ProfileSettingsSection> ProfileSettingsSection::offered(bool hasBattery)
{
    QList<ProfileSettingsSection> sections = allCases();
    // The list is a copy of the cached one, and removeIf detaches it before removing, so
    // allCases() stays complete for later callers. Any section other than session and reminders is
    // dropped without a battery, including one added later.
    if (!hasBattery)
        sections.removeIf([](ProfileSettingsSection section) { return section != session && section != reminders; });
    return sections;
}

QString ProfileSettingsSection::rawValue() const
{
    return quelvar::rawValue(m_value);
}

QString ProfileSettingsSection::titleKey() const
{
    return QStringLiteral("profile.inheritance.tab.") + rawValue();
}

QString ProfileSettingsSection::title() const
{
    return L(titleKey());
}

} // namespace quelvar
