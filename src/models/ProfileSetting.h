#pragma once

#include "models/AssertionType.h"
#include "models/Duration.h"
#include "models/ProfileOverrides.h"
#include "models/ProfileSettingsSection.h"
#include "models/RawStringEnum.h"
#include "models/SessionSettings.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <variant>

namespace quelvar {

// One setting's value, of the type its field has.
using ProfileSettingValue = std::variant<Duration, AssertionType, bool, qint64, float>;

// The catalogue of the seventeen session settings: one case per field of SessionSettings (and the
// optional field of the same name in ProfileOverrides), in field order. It knows what the settings
// editor and the profile pages show of a setting: its title, the text of a value, its group, the
// control it is edited with, and whether a profile overrides it.
class ProfileSetting {
public:
    enum Value : quint8 {
        duration,
        assertionType,
        preventScreenSaver,
        keepAwakeWithLidClosed,
        sleepOnSessionEndWithLidClosed,
        autoEnableLowPowerModeOnLidClose,
        batteryLimitPercent,
        resumeOnCharger,
        predictiveBatteryWarning,
        predictiveBatteryMinutes,
        lidCloseSoundEnabled,
        lidCloseSoundVolume,
        heartbeatPipEnabled,
        heartbeatPipVolume,
        heartbeatPipDecayEnabled,
        guardianEnabled,
        guardianHours,
    };

    // How the editor changes the setting: a picker over values, a picker between off and on, an
    // integer slider, or a volume slider.
    enum class Control { choice, onOff, number, volume };

    // The span and step of a slider.
    struct SliderRange {
        double from = 0;
        double to = 0;
        double step = 0;
        bool operator==(const SliderRange&) const = default;
    };

    constexpr ProfileSetting(Value value) : m_value(value) {}

    static const QList<ProfileSetting>& allCases();
    // The field's name, exactly.
    static std::optional<ProfileSetting> fromRawValue(QStringView rawValue);
    // The settings shown in `section`, in catalogue order. The lid settings matter only on a machine
    // with a battery (a laptop), so without one they are left out.
    static QList<ProfileSetting> inSection(ProfileSettingsSection section, bool hasBattery);
    // What the settings editor offers, in catalogue order: the settings of the groups it offers
    // (ProfileSettingsSection::offered), as inSection leaves them. A profile's counts, the
    // comparison and every other place that offers one of these settings follow this one list, so
    // the machine is never offered a setting it has no use for. Values stored for the others are
    // kept as they are.
    static QList<ProfileSetting> offered(bool hasBattery);
    bool isOffered(bool hasBattery) const;

    constexpr Value value() const { return m_value; }
    // The field's name.
    QString rawValue() const;
    ProfileSettingsSection section() const;
    // One of the three lid settings, shown only with a battery.
    bool needsBattery() const;
    Control control() const;
    // Edited with a slider; a profile then chooses between the inherited value and its own.
    bool isNumeric() const;
    // The slider's span and step; all zero for a setting without a slider.
    SliderRange sliderRange() const;

    QString titleKey() const;
    QString title() const;
    // The text of this setting's value in `settings`, in the selected language.
    QString valueText(const SessionSettings& settings) const;
    // The text of `value` as this setting shows it; empty when the value is not of its type.
    QString textOf(const ProfileSettingValue& value) const;
    // The profile has a value of its own for this setting, whatever it is (also one equal to the
    // default).
    bool isOverridden(const ProfileOverrides& overrides) const;

    // A volume of 0…1 as whole percent, as the value texts show it: multiplied in single precision,
    // as volumes are stored (0.58 is 58 there, while the same float widened to double reads
    // 57.99… and so 57), then truncated.
    static qint64 volumePercent(float volume);

    // The values a picker offers, in order: the duration presets (followed by `current` when it is
    // none of them, so the picker always holds its selection), the three depths, off and on; none
    // for a slider setting.
    QList<ProfileSettingValue> choices(const ProfileSettingValue& current) const;

    // The field's value in a record.
    ProfileSettingValue read(const SessionSettings& settings) const;
    std::optional<ProfileSettingValue> read(const ProfileOverrides& overrides) const;
    // Stores `value` in the field. A value of another type is refused: logged, false, nothing
    // changed.
    bool write(SessionSettings& settings, const ProfileSettingValue& value) const;
    // Stores the override, or clears it with nullopt; a value of another type is refused likewise.
    bool write(ProfileOverrides& overrides, const std::optional<ProfileSettingValue>& value) const;

    bool operator==(const ProfileSetting&) const = default;

private:
    Value m_value;
};

template <>
struct RawStringEnumCases<ProfileSetting::Value> {
    static constexpr const char* typeName = "ProfileSetting";
    static constexpr std::array names{"duration",
                                      "assertionType",
                                      "preventScreenSaver",
                                      "keepAwakeWithLidClosed",
                                      "sleepOnSessionEndWithLidClosed",
                                      "autoEnableLowPowerModeOnLidClose",
                                      "batteryLimitPercent",
                                      "resumeOnCharger",
                                      "predictiveBatteryWarning",
                                      "predictiveBatteryMinutes",
                                      "lidCloseSoundEnabled",
                                      "lidCloseSoundVolume",
                                      "heartbeatPipEnabled",
                                      "heartbeatPipVolume",
                                      "heartbeatPipDecayEnabled",
                                      "guardianEnabled",
                                      "guardianHours"};
};

inline size_t qHash(ProfileSetting setting, size_t seed = 0) noexcept
{
    return ::qHash(int(setting.value()), seed);
}

} // namespace quelvar
