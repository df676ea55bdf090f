/*
 * Maps the platform's consent codes to three cases, and those cases to text. Two codes share the
 * denied case.
 */
#include "services/AutomationConsent.h"

#include "platform/SystemSleep.h"

namespace quelvar {

std::optional<AutomationConsent> automationConsent(qint32 status)
{
    switch (status) {
    case SystemSleep::kConsentGranted:
        return AutomationConsent::granted;
    case SystemSleep::kConsentNotAsked:
        return AutomationConsent::notAsked;
    case SystemSleep::kConsentDenied:
    case SystemSleep::kConsentNotPermitted:
        return AutomationConsent::denied;
    // An unknown code stays apart from a denial, so a caller can tell "no answer" from "no".
    default:
        return std::nullopt;
    }
}

QString caseName(AutomationConsent consent)
{
    switch (consent) {
    case AutomationConsent::granted:
        return QStringLiteral("granted");
    case AutomationConsent::notAsked:
        return QStringLiteral("notAsked");
    case AutomationConsent::denied:
        return QStringLiteral("denied");
    }
    // Reached only by a value outside the enum.
    return {};
}

} // namespace quelvar
