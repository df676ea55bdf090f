#pragma once

#include "models/AssertionType.h"
#include "models/Duration.h"

#include <QHashFunctions>
#include <QString>

#include <optional>
#include <utility>

// The seventeen per-session settings are spelled out once, here. SessionSettings holds them as
// values and ProfileOverrides as optionals under the same names, so the stored forms, the merge and
// hashing of both walk this one list and cannot drift apart.

namespace quelvar::SessionSettingFields {

// Calls `visit(key, record.field...)` for each setting in field order, passing the same field of
// every record; the key is the field's name, which is also its JSON key.
template <class Visitor, class... Records>
void forEach(Visitor&& visit, Records&&... records)
{
    visit(QStringLiteral("duration"), records.duration...);
    visit(QStringLiteral("assertionType"), records.assertionType...);
    visit(QStringLiteral("preventScreenSaver"), records.preventScreenSaver...);
    visit(QStringLiteral("keepAwakeWithLidClosed"), records.keepAwakeWithLidClosed...);
    visit(QStringLiteral("sleepOnSessionEndWithLidClosed"), records.sleepOnSessionEndWithLidClosed...);
    visit(QStringLiteral("autoEnableLowPowerModeOnLidClose"), records.autoEnableLowPowerModeOnLidClose...);
    visit(QStringLiteral("batteryLimitPercent"), records.batteryLimitPercent...);
    visit(QStringLiteral("resumeOnCharger"), records.resumeOnCharger...);
    visit(QStringLiteral("predictiveBatteryWarning"), records.predictiveBatteryWarning...);
    visit(QStringLiteral("predictiveBatteryMinutes"), records.predictiveBatteryMinutes...);
    visit(QStringLiteral("lidCloseSoundEnabled"), records.lidCloseSoundEnabled...);
    visit(QStringLiteral("lidCloseSoundVolume"), records.lidCloseSoundVolume...);
    visit(QStringLiteral("heartbeatPipEnabled"), records.heartbeatPipEnabled...);
    visit(QStringLiteral("heartbeatPipVolume"), records.heartbeatPipVolume...);
    visit(QStringLiteral("heartbeatPipDecayEnabled"), records.heartbeatPipDecayEnabled...);
    visit(QStringLiteral("guardianEnabled"), records.guardianEnabled...);
    visit(QStringLiteral("guardianHours"), records.guardianHours...);
}

// Folds one setting into `seed`, consistently with the fields' equality (-0.0 and 0.0 volumes hash
// alike); an absent override hashes apart from every present value.
inline size_t hash(size_t seed, const Duration& value)
{
    return qHash(value, seed);
}
inline size_t hash(size_t seed, AssertionType value)
{
    return qHashMulti(seed, static_cast<int>(value));
}
template <class T>
size_t hash(size_t seed, const T& value)
{
    return qHashMulti(seed, value);
}
template <class T>
size_t hash(size_t seed, const std::optional<T>& value)
{
    return value ? hash(qHashMulti(seed, true), *value) : qHashMulti(seed, false);
}

// A whole record folded field by field.
template <class Record>
size_t hashRecord(const Record& record, size_t seed)
{
    forEach([&seed](const QString&, const auto& field) { seed = hash(seed, field); }, record);
    return seed;
}

} // namespace quelvar::SessionSettingFields
