/*
 * Parses the zone maps it is given into typed zones once, then builds the bar segments and legend
 * lines from that parsed list on each read. The raw list is kept beside the parsed one, so the
 * `zones` property gives back what was set, unreadable entries included. The static helpers work
 * in the other direction: they make zones from two percentages and write them as the same maps
 * that the setter reads.
 */
#include "views/BatteryLevelsStripModel.h"

#include "foundation/LocalizedText.h"
#include "foundation/Logger.h"
#include "views/TourStyle.h"

namespace quelvar {

namespace {

const Logger& log()
{
    static const Logger logger(QStringLiteral("Views"));
    return logger;
}

QColor withAlpha(QColor colour, float alpha)
{
    // The parameter is a copy, so the caller's colour keeps its own alpha.
    colour.setAlphaF(alpha);
    return colour;
}

} // namespace

BatteryLevelsStripModel::BatteryLevelsStripModel(QObject* parent)
    : QObject(parent)
{
}

void BatteryLevelsStripModel::setZones(const QVariantList& zones)
{
    // Compares the raw input, so setting an equal list parses nothing, logs nothing again and
    // emits no signal.
    if (zones == m_zones)
        return;
    m_zones = zones;
    m_parsed.clear();
    for (const QVariant& entry : zones) {
        const QVariantMap map = entry.toMap();
        const std::optional<BatteryZone::Kind> kind = fromRawValue<BatteryZone::Kind>(map.value(QStringLiteral("kind")).toString());
        bool lowerOk = false;
        bool upperOk = false;
        const qint64 lower = map.value(QStringLiteral("lower")).toLongLong(&lowerOk);
        const qint64 upper = map.value(QStringLiteral("upper")).toLongLong(&upperOk);
        // A missing key fails the number conversion just as bad text does, so {"kind": "hardStop",
        // "lower": 0} is dropped for its absent upper bound instead of being read as ending at 0.
        if (!kind || !lowerOk || !upperOk) {
            log().error("Battery strip left out a zone it cannot read (kind \"%s\")", map.value(QStringLiteral("kind")).toString());
            continue;
        }
        m_parsed.append(BatteryZone{*kind, lower, upper});
    }
    // Emitted after the loop, so a view that reads segments or legend in response sees the
    // complete new list.
    Q_EMIT zonesChanged();
}

QVariantList BatteryLevelsStripModel::segments() const
{
    QVariantList list;
    for (const BatteryZone& zone : m_parsed) {
        list.append(QVariantMap{{QStringLiteral("kind"), rawValue(zone.kind)},
                                {QStringLiteral("fraction"), zone.barFraction()},
                                {QStringLiteral("color"), colour(zone.kind)}});
    }
    return list;
}

QVariantList BatteryLevelsStripModel::legend() const
{
    QVariantList list;
    // Walks the same list as segments(), so entry n of the legend describes entry n of the bar
    // even when unreadable zones were left out.
    for (const BatteryZone& zone : m_parsed) {
        list.append(QVariantMap{{QStringLiteral("kind"), rawValue(zone.kind)},
                                {QStringLiteral("rangeText"), zone.rangeText()},
                                {QStringLiteral("legendText"), L(legendKey(zone.kind))},
                                {QStringLiteral("color"), colour(zone.kind)}});
    }
    return list;
}

QString BatteryLevelsStripModel::scaleStart() const
{
    return L(QStringLiteral("settings.percent"), 0);
}

QString BatteryLevelsStripModel::scaleEnd() const
{
    return L(QStringLiteral("settings.percent"), BatteryZone::kShownPercent);
}

QColor BatteryLevelsStripModel::colour(BatteryZone::Kind kind)
{
    // There is no default label, so a compiler can warn when a new kind has no case; until it gets
    // one it would take the accent colour of `awake`.
    switch (kind) {
    case BatteryZone::Kind::forcedSleep:
        return QColor::fromRgbF(0.78f, 0.35f, 0.0f);
    case BatteryZone::Kind::hardStop:
        return withAlpha(TourStyle::warningColor(), 0.55f);
    case BatteryZone::Kind::userLimit:
        return withAlpha(TourStyle::primaryColor(), 0.18f);
    case BatteryZone::Kind::awake:
        break;
    }
    return TourStyle::accentColor();
}

QString BatteryLevelsStripModel::legendKey(BatteryZone::Kind kind)
{
    // Returns the key, not the text; legend() translates it at each read.
    switch (kind) {
    case BatteryZone::Kind::forcedSleep:
        return QStringLiteral("settings.battery.zone.forced_sleep");
    case BatteryZone::Kind::hardStop:
        return QStringLiteral("settings.battery.zone.hard_stop");
    case BatteryZone::Kind::userLimit:
        return QStringLiteral("settings.battery.zone.limit");
    case BatteryZone::Kind::awake:
        break;
    }
    return QStringLiteral("settings.battery.zone.awake");
}

QVariantMap BatteryLevelsStripModel::toVariant(const BatteryZone& zone)
{
    // The keys and the raw kind must match what setZones() looks up. A key renamed only here would
    // make it log and drop the zone.
    return {{QStringLiteral("kind"), rawValue(zone.kind)}, {QStringLiteral("lower"), zone.lower}, {QStringLiteral("upper"), zone.upper}};
}

QVariantList BatteryLevelsStripModel::toVariant(const QList<BatteryZone>& zones)
{
    QVariantList list;
    for (const BatteryZone& zone : zones)
        list.append(toVariant(zone));
    return list;
}

QVariantList BatteryLevelsStripModel::zonesFor(qint64 limitPercent, qint64 forceSleepPercent)
{
    return toVariant(BatteryZone::forThresholds(limitPercent, forceSleepPercent));
}

} // namespace quelvar
