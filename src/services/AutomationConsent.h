#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quelvar {

// Whether this program may put the machine to sleep unattended.
enum class AutomationConsent {
    granted,
    notAsked, // a request would first have to ask the user
    denied,
};

// The consent a status code of `SystemSleep::consentStatus` stands for: absent when the code tells
// nothing (the deciding service is down, or its answer could not be read). Every reader of the
// consent goes through this.
std::optional<AutomationConsent> automationConsent(qint32 status);

// The case name, for log lines and tests.
QString caseName(AutomationConsent consent);

} // namespace quelvar
