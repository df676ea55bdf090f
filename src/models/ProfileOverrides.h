#pragma once

#include "foundation/Json.h"
#include "models/AssertionType.h"
#include "models/Duration.h"
#include "models/SessionSettings.h"

#include <QtGlobal>

#include <optional>

namespace quelvar {

// The session settings a profile changes: the fields of SessionSettings, each optional. An absent
// field inherits the default setting in force when the profile starts. A present 0 battery limit is
// an override (no soft limit for this profile), not absence.
//
// Stored with the same keys and value forms as SessionSettings, holding only the present fields
// ({} when none is); a missing key and a null both read as absent, any other value must decode.
struct ProfileOverrides {
    std::optional<Duration> duration;
    std::optional<AssertionType> assertionType;
    std::optional<bool> preventScreenSaver;
    std::optional<bool> keepAwakeWithLidClosed;
    std::optional<bool> sleepOnSessionEndWithLidClosed;
    std::optional<bool> autoEnableLowPowerModeOnLidClose;
    std::optional<qint64> batteryLimitPercent;
    std::optional<bool> resumeOnCharger;
    std::optional<bool> predictiveBatteryWarning;
    std::optional<qint64> predictiveBatteryMinutes;
    std::optional<bool> lidCloseSoundEnabled;
    std::optional<float> lidCloseSoundVolume;
    std::optional<bool> heartbeatPipEnabled;
    std::optional<float> heartbeatPipVolume;
    std::optional<bool> heartbeatPipDecayEnabled;
    std::optional<bool> guardianEnabled;
    std::optional<qint64> guardianHours;

    // The effective settings of a profile session: each present override, else the field of
    // `defaults`. A plain merge: values are taken as stored, without range checks.
    SessionSettings resolved(const SessionSettings& defaults) const;

    static ProfileOverrides decode(const JsonValue& json);
    QJsonValue encode() const;

    bool operator==(const ProfileOverrides&) const = default;
};

size_t qHash(const ProfileOverrides& overrides, size_t seed = 0) noexcept;

} // namespace quelvar
