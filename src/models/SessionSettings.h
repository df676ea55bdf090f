#pragma once

#include "foundation/Json.h"
#include "models/AssertionType.h"
#include "models/Duration.h"

#include <QtGlobal>

namespace quelvar {

// How one keep-awake session behaves. The defaults the user edits form one record; every running
// session carries its own copy, taken when it starts, so editing the defaults or a profile changes
// a running session only once the user applies the change. A record made without arguments holds
// the defaults below.
//
// Stored as one object with exactly the seventeen field names as keys, every one required: a
// record is read whole or not at all, the first missing key in field order is the one reported, and
// other keys are ignored.
struct SessionSettings {
    Duration duration = Duration::indefinite();
    AssertionType assertionType = AssertionType::noIdleSleep;
    bool preventScreenSaver = false;
    bool keepAwakeWithLidClosed = false;
    bool sleepOnSessionEndWithLidClosed = true;
    bool autoEnableLowPowerModeOnLidClose = false;
    // Battery soft limit in percent; 0 switches the soft limit off.
    qint64 batteryLimitPercent = 20;
    // Resume the session the battery limit stopped once mains power returns.
    bool resumeOnCharger = true;
    bool predictiveBatteryWarning = true;
    // How many minutes before the battery reaches the limit the warning comes.
    qint64 predictiveBatteryMinutes = 15;
    bool lidCloseSoundEnabled = true;
    float lidCloseSoundVolume = 1.0f;
    bool heartbeatPipEnabled = true;
    float heartbeatPipVolume = 0.4f;
    bool heartbeatPipDecayEnabled = true;
    // Remind the user once a session without a timer has run this many hours.
    bool guardianEnabled = true;
    qint64 guardianHours = 8;

    static SessionSettings decode(const JsonValue& json);
    QJsonValue encode() const;

    // Field by field, the volumes as floating-point numbers: this decides whether a running
    // session differs from settings edited since it started.
    bool operator==(const SessionSettings&) const = default;
};

size_t qHash(const SessionSettings& settings, size_t seed = 0) noexcept;

} // namespace quelvar
