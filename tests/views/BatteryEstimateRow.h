#pragma once

#include "core/AppState.h"
#include "support/AppStateFixture.h"
#include "support/qml/QmlHarness.h"

#include <QQuickItem>
#include <QString>

#include <functional>
#include <memory>

namespace quelvar::test {

// The battery-estimate row, offered on the General page and in the tour's Basics step, shows only
// where there is a battery: it leaves as the battery goes and comes back with it, beside the
// remaining-time row, and the stored choice stays as it was. `prefix` names the rows
// ("settings.general", "tour.basics"). Empty when all holds, else what did not.
inline QString batteryEstimateRowFault(AppStateFixture& fixture, const std::function<std::unique_ptr<QmlHarness>()>& load,
                                       const QString& prefix)
{
    fixture.state().setShowBatteryEstimate(true);
    fixture.setBattery(100, true, false);
    const auto view = load();
    if (!view->warnings().isEmpty())
        return view->warnings().join(u'\n');
    QQuickItem* row = view->find(prefix + QStringLiteral(".batteryEstimate"));
    if (!row)
        return QStringLiteral("no battery-estimate row");
    if (QmlHarness::isShown(row))
        return QStringLiteral("the battery-estimate row shows without a battery");
    if (!QmlHarness::isShown(view->find(prefix + QStringLiteral(".remainingTime"))))
        return QStringLiteral("the remaining-time row does not show");

    fixture.receiveBattery(60, false);
    view->settle();
    if (!QmlHarness::isShown(row))
        return QStringLiteral("the battery-estimate row does not come back with the battery");
    fixture.receiveBattery(100, true, false);
    view->settle();
    if (QmlHarness::isShown(row))
        return QStringLiteral("the battery-estimate row stays after the battery went");
    if (!fixture.state().showBatteryEstimate())
        return QStringLiteral("the stored choice changed");
    return {};
}

} // namespace quelvar::test
