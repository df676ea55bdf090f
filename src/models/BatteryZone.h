#pragma once

#include "models/RawStringEnum.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>

namespace quelvar {

// One band of battery levels and what happens to a session in it, for the protection page's
// diagram: below the emergency's force-sleep level the computer is put to sleep, below the hard
// floor keeping awake always stops, below the user's limit it stops by choice, above it stays awake.
struct BatteryZone {
    // In the order the zones lie, from an empty battery up.
    enum class Kind { forcedSleep, hardStop, userLimit, awake };

    // Keeping awake always stops below this level.
    static constexpr qint64 kHardFloorPercent = 10;
    // The diagram shows the levels up to this one; a user limit cannot exceed it.
    static constexpr qint64 kShownPercent = 50;
    // The highest level at which the emergency may force sleep.
    static constexpr qint64 kMaxForceSleepPercent = 20;

    Kind kind = Kind::awake;
    qint64 lower = 0;
    qint64 upper = 100;

    // "0–10%" for a closed band, "30% +" for the awake one, which runs to a full battery, in the
    // percent form of the language ("0–10 %" in Czech).
    QString rangeText() const;
    // The zone's share of the diagram's 0–50 % bar: what lies above 50 % is not drawn, so the awake
    // zone of a limit at 50 % has none.
    double barFraction() const;

    // The zones for the limit in force (0 = none) and the emergency's force-sleep level (0 when the
    // emergency may not act), from 0 up: contiguous, without empty bands below the awake zone, which
    // always comes last and ends at 100.
    static QList<BatteryZone> forThresholds(qint64 limitPercent, qint64 forceSleepPercent);

    bool operator==(const BatteryZone&) const = default;
};

template <>
struct RawStringEnumCases<BatteryZone::Kind> {
    static constexpr const char* typeName = "BatteryZone.Kind";
    static constexpr std::array names{"forcedSleep", "hardStop", "userLimit", "awake"};
};

} // namespace quelvar
