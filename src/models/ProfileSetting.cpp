/*
 * Ties each setting to one row of a constant table and one pair of member pointers, and answers
 * the editor's questions from these two. Section, control, title and slider range come from
 * kCatalogue through entry(); reads and writes go through withField(), which hands a lambda the
 * field in SessionSettings and its optional twin in ProfileOverrides. Values travel as a
 * ProfileSettingValue whose held type must match the field's. A new setting therefore needs an
 * enum case, a name, a table row and a withField() case, all kept in step.
 */
#include "models/ProfileSetting.h"

#include "foundation/IntegerConversion.h"
#include "foundation/LocalizedText.h"
#include "foundation/Logger.h"

#include <type_traits>

namespace quelvar {

namespace {

const Logger& logger()
{
    static const Logger instance(QStringLiteral("ProfileSettings"));
    return instance;
}

// One row of the table. It holds only plain values and a pointer to a literal, which lets the
// whole table be constexpr; titleKey() builds the QString on request.
struct Entry {
    ProfileSettingsSection::Value section;
    bool needsBattery;
    ProfileSetting::Control control;
    const char* titleKey;
    ProfileSetting::SliderRange range;
};

using Section = ProfileSettingsSection;
using Control = ProfileSetting::Control;

// In case order. The volumes take their titles from the accessibility family because their rows
// name the slider they hold.
constexpr std::array<Entry, 17> kCatalogue{{
    {Section::session, false, Control::choice, "profile.duration", {}},
    {Section::session, false, Control::choice, "profile.inheritance.depth", {}},
    {Section::session, false, Control::onOff, "settings.prevent_screensaver", {}},
    {Section::session, true, Control::onOff, "settings.keep_awake_lid_closed", {}},
    {Section::session, true, Control::onOff, "settings.sleep_on_session_end_lid_closed", {}},
    {Section::session, true, Control::onOff, "settings.trusted_networks.lpm_on_lid_close", {}},
    {Section::battery, false, Control::number, "profile.custom_battery", {0, 50, 1}},
    {Section::battery, false, Control::onOff, "settings.resume_on_charger", {}},
    {Section::battery, false, Control::onOff, "settings.predictive_warning", {}},
    {Section::battery, false, Control::number, "profile.inheritance.warning_minutes", {5, 60, 5}},
    {Section::sound, false, Control::onOff, "settings.audio.lid_close_enabled", {}},
    {Section::sound, false, Control::volume, "a11y.lid_close_volume", {0, 1, 0.05}},
    {Section::sound, false, Control::onOff, "settings.audio.heartbeat_enabled", {}},
    {Section::sound, false, Control::volume, "a11y.heartbeat_volume", {0, 1, 0.05}},
    {Section::sound, false, Control::onOff, "settings.audio.heartbeat_decay", {}},
    {Section::reminders, false, Control::onOff, "settings.guardian_toggle", {}},
    {Section::reminders, false, Control::number, "profile.inheritance.guardian_hours", {1, 24, 1}},
}};

// Stops the build when a setting is added without its row or the other way round. It compares
// counts only, so the order of the rows has to be kept by hand.
static_assert(kCatalogue.size() == RawStringEnumCases<ProfileSetting::Value>::names.size());

const Entry& entry(ProfileSetting::Value value)
{
    const auto position = static_cast<std::size_t>(value);
    // The enum value is the row index, so batteryLimitPercent, the seventh case, reads row 6. A
    // value past the table falls back to row 0 instead of reading out of bounds.
    return kCatalogue[position < kCatalogue.size() ? position : 0];
}

// Calls `visit(&SessionSettings::field, &ProfileOverrides::field)` with the field of `setting`.
template <class Visitor>
decltype(auto) withField(ProfileSetting::Value setting, Visitor&& visit)
{
    // The return type is deduced from every visit() call here, so a visitor must return the same
    // type whatever field it gets. The last case leaves the switch for the final return, which
    // gives every path a result.
    switch (setting) {
    case ProfileSetting::duration:
        return visit(&SessionSettings::duration, &ProfileOverrides::duration);
    case ProfileSetting::assertionType:
        return visit(&SessionSettings::assertionType, &ProfileOverrides::assertionType);
    case ProfileSetting::preventScreenSaver:
        return visit(&SessionSettings::preventScreenSaver, &ProfileOverrides::preventScreenSaver);
    case ProfileSetting::keepAwakeWithLidClosed:
        return visit(&SessionSettings::keepAwakeWithLidClosed, &ProfileOverrides::keepAwakeWithLidClosed);
    case ProfileSetting::sleepOnSessionEndWithLidClosed:
        return visit(&SessionSettings::sleepOnSessionEndWithLidClosed, &ProfileOverrides::sleepOnSessionEndWithLidClosed);
    case ProfileSetting::autoEnableLowPowerModeOnLidClose:
        return visit(&SessionSettings::autoEnableLowPowerModeOnLidClose, &ProfileOverrides::autoEnableLowPowerModeOnLidClose);
    case ProfileSetting::batteryLimitPercent:
        return visit(&SessionSettings::batteryLimitPercent, &ProfileOverrides::batteryLimitPercent);
    case ProfileSetting::resumeOnCharger:
        return visit(&SessionSettings::resumeOnCharger, &ProfileOverrides::resumeOnCharger);
    case ProfileSetting::predictiveBatteryWarning:
        return visit(&SessionSettings::predictiveBatteryWarning, &ProfileOverrides::predictiveBatteryWarning);
    case ProfileSetting::predictiveBatteryMinutes:
        return visit(&SessionSettings::predictiveBatteryMinutes, &ProfileOverrides::predictiveBatteryMinutes);
    case ProfileSetting::lidCloseSoundEnabled:
        return visit(&SessionSettings::lidCloseSoundEnabled, &ProfileOverrides::lidCloseSoundEnabled);
    case ProfileSetting::lidCloseSoundVolume:
        return visit(&SessionSettings::lidCloseSoundVolume, &ProfileOverrides::lidCloseSoundVolume);
    case ProfileSetting::heartbeatPipEnabled:
        return visit(&SessionSettings::heartbeatPipEnabled, &ProfileOverrides::heartbeatPipEnabled);
    case ProfileSetting::heartbeatPipVolume:
        return visit(&SessionSettings::heartbeatPipVolume, &ProfileOverrides::heartbeatPipVolume);
    case ProfileSetting::heartbeatPipDecayEnabled:
        return visit(&SessionSettings::heartbeatPipDecayEnabled, &ProfileOverrides::heartbeatPipDecayEnabled);
    case ProfileSetting::guardianEnabled:
        return visit(&SessionSettings::guardianEnabled, &ProfileOverrides::guardianEnabled);
    case ProfileSetting::guardianHours:
        break;
    }
    return visit(&SessionSettings::guardianHours, &ProfileOverrides::guardianHours);
}

QString onOff(bool value)
{
    return L(value ? QStringLiteral("profile.inheritance.on") : QStringLiteral("profile.inheritance.off"));
}

QString depthText(AssertionType type)
{
    // Without a default label, the compiler can warn when a new assertion type is not handled
    // here. noDisplaySleep breaks out to the return below the switch.
    switch (type) {
    case AssertionType::noIdleSleep:
        return L(QStringLiteral("assertion.no_idle_sleep"));
    case AssertionType::noSystemSleep:
        return L(QStringLiteral("assertion.no_system_sleep"));
    case AssertionType::noDisplaySleep:
        break;
    }
    return L(QStringLiteral("assertion.no_display_sleep"));
}

} // namespace

const QList<ProfileSetting>& ProfileSetting::allCases()
{
    // Built once, on the first call, and then shared by reference; append() relies on the implicit
    // conversion from Value.
    static const QList<ProfileSetting> cases = [] {
        QList<ProfileSetting> settings;
        for (Value value : quelvar::allCases<Value>())
            settings.append(value);
        return settings;
    }();
    return cases;
}

std::optional<ProfileSetting> ProfileSetting::fromRawValue(QStringView rawValue)
{
    const std::optional<Value> value = quelvar::fromRawValue<Value>(rawValue);
    return value ? std::optional<ProfileSetting>(*value) : std::nullopt;
}

QList<ProfileSetting> ProfileSetting::inSection(ProfileSettingsSection section, bool hasBattery)
{
    QList<ProfileSetting> settings;
    for (const ProfileSetting& setting : allCases()) {
        // Both tests are needed: without a battery the session group shrinks from six settings to
        // three, because its lid rows are marked needsBattery.
        if (setting.section() == section && (hasBattery || !setting.needsBattery()))
            settings.append(setting);
    }
    return settings;
}

QList<ProfileSetting> ProfileSetting::offered(bool hasBattery)
{
    // Without a battery this leaves five settings: three of the session group and the two
    // reminders.
    QList<ProfileSetting> settings;
    for (const ProfileSettingsSection& section : ProfileSettingsSection::offered(hasBattery))
        settings += inSection(section, hasBattery);
    // Each group is a run of the catalogue, in the groups' order: the list keeps catalogue order.
    return settings;
}

bool ProfileSetting::isOffered(bool hasBattery) const
{
    // Asks the full list because needsBattery() alone does not decide it: batteryLimitPercent is
    // not marked as needing a battery, yet it disappears without one since its whole section is
    // dropped.
    return offered(hasBattery).contains(*this);
}

QString ProfileSetting::rawValue() const
{
    return quelvar::rawValue(m_value);
}

ProfileSettingsSection ProfileSetting::section() const
{
    return entry(m_value).section;
}

bool ProfileSetting::needsBattery() const
{
    return entry(m_value).needsBattery;
}

ProfileSetting::Control ProfileSetting::control() const
{
    return entry(m_value).control;
}

bool ProfileSetting::isNumeric() const
{
    return control() == Control::number || control() == Control::volume;
}

ProfileSetting::SliderRange ProfileSetting::sliderRange() const
{
    return entry(m_value).range;
}

QString ProfileSetting::titleKey() const
{
    return QString::fromLatin1(entry(m_value).titleKey);
}

QString ProfileSetting::title() const
{
    return L(titleKey());
}

QString ProfileSetting::valueText(const SessionSettings& settings) const
{
    return textOf(read(settings));
}

QString ProfileSetting::textOf(const ProfileSettingValue& value) const
{
    // The alternative held by the setting's own field in a default-constructed record tells which
    // type is expected; the values in that record do not matter. This check also keeps the
    // std::get<qint64> below from throwing, as the other four types have returned by then.
    if (value.index() != read(SessionSettings()).index())
        return QString();
    if (const auto* length = std::get_if<Duration>(&value))
        return length->menuTitle();
    if (const auto* type = std::get_if<AssertionType>(&value))
        return depthText(*type);
    if (const auto* flag = std::get_if<bool>(&value))
        return onOff(*flag);
    if (const auto* volume = std::get_if<float>(&value))
        return L(QStringLiteral("settings.percent"), volumePercent(*volume));
    const qint64 number = std::get<qint64>(value);
    // Three settings hold a qint64, and each has its own wording. The default label serves
    // guardianHours, so another integer setting would be shown as hours unless it gets a case
    // here.
    switch (m_value) {
    case batteryLimitPercent:
        // The limit acts only from 1 %; anything lower (a stored negative included) is no limit.
        return number < 1 ? onOff(false) : L(QStringLiteral("settings.percent"), number);
    case predictiveBatteryMinutes:
        return L(QStringLiteral("settings.predictive_minutes"), number);
    default:
        return L(QStringLiteral("settings.guardian_hours"), number);
    }
}

qint64 ProfileSetting::volumePercent(float volume)
{
    const float percent = volume * 100.0f;
    return IntegerConversion::saturated(static_cast<double>(percent));
}

bool ProfileSetting::isOverridden(const ProfileOverrides& overrides) const
{
    return read(overrides).has_value();
}

QList<ProfileSettingValue> ProfileSetting::choices(const ProfileSettingValue& current) const
{
    QList<ProfileSettingValue> values;
    switch (control()) {
    case Control::choice:
        // The table has two choice rows, duration and assertionType, so the else branch means the
        // assertion type.
        if (m_value == duration) {
            for (const Duration& preset : Duration::menuPresets())
                values.append(preset);
            // The type check comes first because a value of another type is never found among the
            // presets and would otherwise be appended to a duration picker. A custom length, say
            // 45 minutes, is added at the end only if no preset equals it.
            if (std::holds_alternative<Duration>(current) && !values.contains(current))
                values.append(current);
        } else {
            for (AssertionType type : quelvar::allCases<AssertionType>())
                values.append(type);
        }
        break;
    case Control::onOff:
        values = {false, true};
        break;
    case Control::number:
    case Control::volume:
        break;
    }
    return values;
}

ProfileSettingValue ProfileSetting::read(const SessionSettings& settings) const
{
    // The variant takes the type of the field itself, which is what write() and textOf() later
    // compare against.
    return withField(m_value, [&](auto field, auto) { return ProfileSettingValue(settings.*field); });
}

std::optional<ProfileSettingValue> ProfileSetting::read(const ProfileOverrides& overrides) const
{
    // The return type is spelled out because the two returns, nullopt and a value, would not
    // deduce to one type.
    return withField(m_value, [&](auto, auto field) -> std::optional<ProfileSettingValue> {
        const auto& value = overrides.*field;
        // Only absence gives nullopt. A stored false or 0 comes back as a value and counts as
        // overridden in isOverridden().
        if (!value)
            return std::nullopt;
        return ProfileSettingValue(*value);
    });
}

bool ProfileSetting::write(SessionSettings& settings, const ProfileSettingValue& value) const
{
    return withField(m_value, [&](auto field, auto) {
        using Type = std::remove_cvref_t<decltype(settings.*field)>;
        // get_if matches the exact alternative and converts nothing: a qint64 of 1 is refused for
        // a float volume, although the number would fit.
        const auto* typed = std::get_if<Type>(&value);
        if (!typed) {
            logger().error("Setting %{public}s refused a value of another type", rawValue());
            return false;
        }
        settings.*field = *typed;
        return true;
    });
}

bool ProfileSetting::write(ProfileOverrides& overrides, const std::optional<ProfileSettingValue>& value) const
{
    return withField(m_value, [&](auto, auto field) {
        auto& slot = overrides.*field;
        // Clearing is handled before the type check because nullopt carries no type and is valid
        // for every setting. Clearing a field that is already absent also returns true.
        if (!value) {
            slot.reset();
            return true;
        }
        using Type = typename std::remove_cvref_t<decltype(slot)>::value_type;
        // The target type is the one inside the optional, so the same exact match applies as for
        // SessionSettings.
        const auto* typed = std::get_if<Type>(&*value);
        if (!typed) {
            logger().error("Setting %{public}s refused an override of another type", rawValue());
            return false;
        }
        slot = *typed;
        return true;
    });
}

} // namespace quelvar
