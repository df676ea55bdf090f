#pragma once

#include "services/AutomationConsent.h"

namespace quelvar {

// What keeps an unattended sleep from being sent now. No obstacle is an absent value.
class UnattendedSleepObstacle {
public:
    enum class Kind {
        consent, // the consent is missing: not asked yet, or refused
        sendPending, // an earlier sleep request has not returned
        consentUnreadable, // the consent could not be read
    };

    static UnattendedSleepObstacle missingConsent(AutomationConsent consent) { return {Kind::consent, consent}; }
    static UnattendedSleepObstacle sendPending() { return {Kind::sendPending, AutomationConsent::denied}; }
    static UnattendedSleepObstacle consentUnreadable() { return {Kind::consentUnreadable, AutomationConsent::denied}; }

    Kind kind() const { return m_kind; }
    // The consent that is missing; meaningful for `Kind::consent` only.
    AutomationConsent consent() const { return m_consent; }

    bool operator==(const UnattendedSleepObstacle& other) const
    {
        return m_kind == other.m_kind && (m_kind != Kind::consent || m_consent == other.m_consent);
    }

private:
    UnattendedSleepObstacle(Kind kind, AutomationConsent consent)
        : m_kind(kind)
        , m_consent(consent)
    {
    }

    Kind m_kind;
    AutomationConsent m_consent;
};

} // namespace quelvar
