/*
 * Turns the feature name a QML page passes into a feature case and lets WelcomeTour decide whether
 * it counts as new, so the decision stays in one place.
 */
#include "views/SettingsFeatures.h"

#include "core/WelcomeTour.h"
#include "foundation/Logger.h"

namespace quelvar {

SettingsFeatures* SettingsFeatures::create(QQmlEngine*, QJSEngine*)
{
    return new SettingsFeatures;
}

bool SettingsFeatures::isNew(const QString& feature) const
{
    const std::optional<WelcomeTour::Feature> known = fromRawValue<WelcomeTour::Feature>(feature);
    if (!known) {
        static const Logger log(QStringLiteral("Settings"));
        log.error("Unknown feature %s asked for its new badge", feature);
        return false;
    }
    return WelcomeTour::isNewInSettings(*known);
}

} // namespace quelvar
