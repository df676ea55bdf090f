/*
 * Splits the battery scale into contiguous bands from two thresholds, and gives each band its
 * label and its share of a bar that ends at 50 %.
 */
#include "models/BatteryZone.h"

#include "foundation/LocalizedText.h"

#include <algorithm>

namespace quelvar {

QString BatteryZone::rangeText() const
{
    // The language places the sign (and the space before it) after the whole range.
    if (kind == Kind::awake)
        return L(QStringLiteral("settings.percent"), lower) + QStringLiteral(" +");
    return L(QStringLiteral("settings.percent"), QString::number(lower) + QChar(0x2013) + QString::number(upper));
}

double BatteryZone::barFraction() const
{
    const qint64 shownUpper = std::min(upper, kShownPercent);
    // A band from 30 to 100 is cut at 50 and fills (50 - 30) / 50 = 0.4 of the bar.
    return shownUpper > lower ? double(shownUpper - lower) / double(kShownPercent) : 0.0;
}

QList<BatteryZone> BatteryZone::forThresholds(qint64 limitPercent, qint64 forceSleepPercent)
{
    const qint64 forced = std::clamp<qint64>(forceSleepPercent, 0, kMaxForceSleepPercent);
    const qint64 hard = std::max(forced, kHardFloorPercent);
    // A limit below the hard level adds no band: limit 5 with force-sleep 0 gives hard = 10 and
    // user = 10, leaving 0–10 and 10–100.
    const qint64 user = limitPercent >= 1 ? std::min(std::max(hard, limitPercent), kShownPercent) : hard;
    QList<BatteryZone> zones;
    for (const BatteryZone& zone : {BatteryZone{Kind::forcedSleep, 0, forced}, BatteryZone{Kind::hardStop, forced, hard},
                                    BatteryZone{Kind::userLimit, hard, user}}) {
        if (zone.upper > zone.lower)
            zones.append(zone);
    }
    zones.append(BatteryZone{Kind::awake, user, 100});
    return zones;
}

} // namespace quelvar
