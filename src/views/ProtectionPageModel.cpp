/*
 * Backs the Protection page with getters that read the followed state each time and setters that
 * pass the new value straight to it. The setters emit nothing themselves: changed is sent when the
 * state's callback runs, and the bindings then read again. Consent to the emergency's automation
 * shapes several values at once: the prompt, its note and button, and whether the level strip
 * includes a force-sleep level. It is read anew through refreshConsent(), both when the page
 * appears and when the program becomes active. Without a state the switches read as off and the
 * setters do nothing.
 */
#include "views/ProtectionPageModel.h"

#include "core/AppState.h"
#include "foundation/LocalizedText.h"
#include "foundation/Logger.h"
#include "models/BatteryZone.h"
#include "platform/ApplicationActivation.h"
#include "platform/ThermalStateSource.h"
#include "services/EmergencySleepServiceProtocol.h"
#include "views/BatteryLevelsStripModel.h"
#include "views/TrustedWiFiCardModel.h"

#include <algorithm>

namespace quelvar {

namespace {

const Logger& log()
{
    static const Logger logger(QStringLiteral("Settings"));
    return logger;
}

// What the terminate switch stores when on, and names in its title.
constexpr qint64 kTerminateSwitchPercent = 3;

} // namespace

ProtectionPageModel::ProtectionPageModel(QObject* parent)
    : QObject(parent)
{
}

QObject* ProtectionPageModel::state() const
{
    return m_state.data();
}

void ProtectionPageModel::setState(QObject* state)
{
    // The callback passed here is the link from later state changes to changed; a false result
    // ends the call without a signal.
    if (!m_state.follow(state, log(), "The protection page", this, [this] { refresh(); }))
        return;
    Q_EMIT stateChanged();
    Q_EMIT changed();
}

QObject* ProtectionPageModel::activation() const
{
    return m_activation.data();
}

void ProtectionPageModel::setActivation(QObject* activation)
{
    // The cast gives null for a null argument and for an object of another type. The second case
    // is logged and then handled like the first, so a wrong object also drops the activation
    // followed so far.
    auto* notices = qobject_cast<ApplicationActivation*>(activation);
    if (activation && !notices)
        log().error("The protection page follows the program's activation, not a %s", QString::fromLatin1(activation->metaObject()->className()));
    if (notices == m_activation)
        return;
    // Keeps the former activation object from triggering further consent refreshes.
    disconnect(m_activationConnection);
    m_activation = notices;
    if (m_activation)
        m_activationConnection = connect(m_activation, &ApplicationActivation::didBecomeActive, this, &ProtectionPageModel::refreshConsent);
    // The signal changed is not sent, as no value on the page is computed from the activation
    // object. It only decides when the consent is read again.
    Q_EMIT activationChanged();
}

bool ProtectionPageModel::thermalKillSwitch() const
{
    return m_state && m_state->thermalKillSwitchEnabled();
}

void ProtectionPageModel::setThermalKillSwitch(bool on)
{
    if (m_state)
        m_state->setThermalKillSwitchEnabled(on);
}

bool ProtectionPageModel::thermalReported() const
{
    return m_state.reports(&Platform::thermalState);
}

QString ProtectionPageModel::thermalNote() const
{
    if (thermalReported())
        return L(QStringLiteral("settings.thermal_killswitch_note"));
    return L(QStringLiteral("settings.thermal_killswitch_unreported"));
}

bool ProtectionPageModel::hasBattery() const
{
    return m_state && m_state->batteryState().hasBattery;
}

// Limits only what is shown; the stored level is left alone. With a maximum of 20, a stored 35
// shows as 20 and a stored -5 as 0.
qint64 ProtectionPageModel::shownForceSleepPercent() const
{
    return m_state ? std::clamp<qint64>(m_state->emergencyForceSleepPercent(), 0, BatteryZone::kMaxForceSleepPercent) : 0;
}

QList<BatteryZone> ProtectionPageModel::zones() const
{
    if (!m_state)
        return {};
    // A running session's limit wins over the defaults', so editing the default limit does not
    // move the strip while a session with its own settings runs.
    const qint64 limit = m_state->activeSessionSettings().value_or(m_state->defaultSessionSettings()).batteryLimitPercent;
    // The emergency forces sleep only when it is on and may act: without the consent it can warn,
    // not sleep.
    const bool forces = m_state->emergencyPowerEnabled() && m_state->automationConsent() == AutomationConsent::granted
        && m_state->emergencyForceSleepPercent() > 0;
    // Zero stands for no force-sleep level. A stored 5 is passed as 5 when the emergency is on and
    // consent is granted, and as 0 once either is missing.
    return BatteryZone::forThresholds(limit, forces ? shownForceSleepPercent() : 0);
}

QVariantList ProtectionPageModel::zoneList() const
{
    return BatteryLevelsStripModel::toVariant(zones());
}

bool ProtectionPageModel::emergencyEnabled() const
{
    return m_state && m_state->emergencyPowerEnabled();
}

void ProtectionPageModel::setEmergencyEnabled(bool on)
{
    if (m_state)
        m_state->setEmergencyPowerEnabled(on);
}

// True for a consent not yet asked for as well as a refused one, and independent of whether the
// emergency is switched on.
bool ProtectionPageModel::consentPromptShown() const
{
    return m_state && m_state->automationConsent() != AutomationConsent::granted;
}

QString ProtectionPageModel::consentNote() const
{
    if (!m_state)
        return {};
    // Follows the same cases as consentButton(); the two must change together, or the note could
    // describe a step the button does not offer.
    switch (m_state->automationConsent()) {
    case AutomationConsent::granted:
        return {};
    case AutomationConsent::notAsked:
        return L(QStringLiteral("settings.emergency_consent.not_asked"));
    case AutomationConsent::denied:
        // With no settings page to open, the note must not send the user there, and
        // consentButton() returns no text in the same case.
        if (!canOpenConsentSettings())
            return L(QStringLiteral("settings.emergency_consent.denied_by_system"));
        return L(QStringLiteral("settings.emergency_consent.denied"), TrustedWiFiCardModel::systemListedName());
    }
    // Reached only if the value is none of the enumerators handled above.
    return {};
}

QString ProtectionPageModel::consentButton() const
{
    if (!m_state)
        return {};
    switch (m_state->automationConsent()) {
    case AutomationConsent::granted:
        return {};
    case AutomationConsent::notAsked:
        return L(QStringLiteral("settings.emergency_consent.ask"));
    case AutomationConsent::denied:
        // The empty text means that no button is offered.
        if (!canOpenConsentSettings())
            return {};
        return L(QStringLiteral("settings.emergency_consent.open_settings"));
    }
    return {};
}

bool ProtectionPageModel::canOpenConsentSettings() const
{
    // No state and no service both end in false, so a refusal is then presented as one the user
    // cannot change from here.
    const EmergencySleepServiceProtocol* const service = m_state ? m_state->emergencySleep() : nullptr;
    return service && service->canOpenAutomationSettings();
}

void ProtectionPageModel::resolveConsent()
{
    if (m_state)
        m_state->resolveAutomationConsent();
}

bool ProtectionPageModel::terminateBlockers() const
{
    return m_state && m_state->emergencyTerminateBlockersEnabled();
}

// Passes only on or off; the percentage is not sent from here.
void ProtectionPageModel::setTerminateBlockers(bool on)
{
    if (m_state)
        m_state->setEmergencyTerminateBlockersEnabled(on);
}

QString ProtectionPageModel::terminateTitle() const
{
    // The number only fills in the title, so it has to stay equal to the level the state stores
    // when the switch is on.
    return L(QStringLiteral("settings.emergency_terminate"), kTerminateSwitchPercent);
}

bool ProtectionPageModel::alarmEnabled() const
{
    return m_state && m_state->emergencyAlarmEnabled();
}

void ProtectionPageModel::setAlarmEnabled(bool on)
{
    if (m_state)
        m_state->setEmergencyAlarmEnabled(on);
}

// Names the level even while the emergency cannot act on it: with a stored 5 and consent refused,
// this text says 5 although zones() passes 0.
QString ProtectionPageModel::emergencyNote() const
{
    return L(QStringLiteral("settings.emergency_note"), shownForceSleepPercent());
}

void ProtectionPageModel::appeared()
{
    refreshConsent();
}

// Shared by appeared() and the activation signal. It does nothing without a state, so the state
// has to be set before the page reports that it has appeared.
void ProtectionPageModel::refreshConsent()
{
    if (m_state)
        m_state->refreshAutomationConsent();
}

} // namespace quelvar
