#pragma once

#include "models/BatteryZone.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

// What the battery strip draws for the zones it is given: one bar segment per zone (its share of
// the 0–50 % bar and its colour) and one legend line per zone (range, name, colour). It decides
// nothing about the levels; the page that shows the strip hands in the zones.
//
// A zone is a map {"kind": "hardStop", "lower": 0, "upper": 10}, as `zonesFor` makes them; an
// entry of another shape or an unknown kind is logged and left out.
class BatteryLevelsStripModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList zones READ zones WRITE setZones NOTIFY zonesChanged)
    Q_PROPERTY(QVariantList segments READ segments NOTIFY zonesChanged)
    Q_PROPERTY(QVariantList legend READ legend NOTIFY zonesChanged)
    Q_PROPERTY(QString scaleStart READ scaleStart CONSTANT)
    Q_PROPERTY(QString scaleEnd READ scaleEnd CONSTANT)

public:
    explicit BatteryLevelsStripModel(QObject* parent = nullptr);

    const QVariantList& zones() const { return m_zones; }
    void setZones(const QVariantList& zones);
    // [{kind, fraction, color}] in zone order.
    QVariantList segments() const;
    // [{kind, rangeText, legendText, color}] in zone order.
    QVariantList legend() const;
    // The scale under the bar: 0 % and 50 %, in the application's language.
    QString scaleStart() const;
    QString scaleEnd() const;

    static QColor colour(BatteryZone::Kind kind);
    static QString legendKey(BatteryZone::Kind kind);
    static QVariantMap toVariant(const BatteryZone& zone);
    static QVariantList toVariant(const QList<BatteryZone>& zones);
    // BatteryZone::forThresholds in the form `zones` takes.
    Q_INVOKABLE static QVariantList zonesFor(qint64 limitPercent, qint64 forceSleepPercent);

Q_SIGNALS:
    void zonesChanged();

private:
    QVariantList m_zones;
    QList<BatteryZone> m_parsed;
};

} // namespace quelvar
