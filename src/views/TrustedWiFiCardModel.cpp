/*
 * Backs the trusted Wi-Fi settings card by translating between the application state and what QML
 * shows. Reads go through the linked state each time, and writes go straight to it; its changes
 * come back through refreshed(), which announces the card's state-backed properties together. The
 * manual sheet and the removal question are two small dialogs kept in members here, each with its
 * own signal. With no state linked, reads give neutral defaults and actions do nothing to the
 * settings.
 */
#include "views/TrustedWiFiCardModel.h"

#include "core/AppState.h"
#include "core/Brand.h"
#include "core/TrustedWiFiStatus.h"
#include "foundation/LocalizedText.h"
#include "foundation/Logger.h"
#include "models/ProfileSetting.h"

#include <QCoreApplication>

namespace quelvar {

namespace {

const Logger& log()
{
    // Built on first use and then shared by the cards.
    static const Logger logger(QStringLiteral("Settings"));
    return logger;
}

} // namespace

TrustedWiFiCardModel::TrustedWiFiCardModel(QObject* parent)
    : QObject(parent)
{
}

QObject* TrustedWiFiCardModel::state() const
{
    return m_state.data();
}

void TrustedWiFiCardModel::setState(QObject* state)
{
    // When follow() returns false, neither signal is sent.
    if (!m_state.follow(state, log(), "The trusted Wi-Fi card", this, [this] { refreshed(); }))
        return;
    Q_EMIT stateChanged();
    // Everything read through the state may differ now, so those bindings are refreshed as well.
    Q_EMIT changed();
}

QString TrustedWiFiCardModel::systemListedName()
{
    // The program has no bundle that could keep an older file name: the desktop lists it by its
    // application name.
    return Brand::systemSettingsName(QCoreApplication::applicationName());
}

TrustedWiFiStatus TrustedWiFiCardModel::status() const
{
    // Without a state the card shows the unsupported status: the question mark symbol in the
    // secondary tone.
    return m_state ? m_state->trustedWiFiStatus() : TrustedWiFiStatus::locationUnsupported();
}

QString TrustedWiFiCardModel::symbol(const TrustedWiFiStatus& status)
{
    // Trust plays no part in the symbol; a connected network looks the same either way, and the
    // tone and the sentence tell the difference.
    switch (status.kind()) {
    case TrustedWiFiStatus::Kind::connected:
        return QStringLiteral("wifi");
    case TrustedWiFiStatus::Kind::ssidUnavailable:
    case TrustedWiFiStatus::Kind::wifiOff:
    case TrustedWiFiStatus::Kind::unreadable:
        return QStringLiteral("wifi.slash");
    case TrustedWiFiStatus::Kind::locationDenied:
    case TrustedWiFiStatus::Kind::locationNotDetermined:
        return QStringLiteral("location.slash");
    case TrustedWiFiStatus::Kind::locationUnsupported:
        break;
    }
    // Reached by locationUnsupported, and it also covers a value outside the enumeration.
    return QStringLiteral("questionmark.circle");
}

QString TrustedWiFiCardModel::tone(const TrustedWiFiStatus& status)
{
    switch (status.kind()) {
    case TrustedWiFiStatus::Kind::connected:
        // A network that is not trusted is a normal condition, so it gets the quiet tone and not
        // the warning.
        return status.trusted() ? QStringLiteral("success") : QStringLiteral("secondary");
    case TrustedWiFiStatus::Kind::locationDenied:
    case TrustedWiFiStatus::Kind::locationNotDetermined:
        return QStringLiteral("warning");
    case TrustedWiFiStatus::Kind::ssidUnavailable:
    case TrustedWiFiStatus::Kind::wifiOff:
    case TrustedWiFiStatus::Kind::locationUnsupported:
    case TrustedWiFiStatus::Kind::unreadable:
        break;
    }
    return QStringLiteral("secondary");
}

QString TrustedWiFiCardModel::text(const TrustedWiFiStatus& status)
{
    switch (status.kind()) {
    case TrustedWiFiStatus::Kind::connected:
        // Both sentences take the network's name as their argument.
        return L(status.trusted() ? QStringLiteral("settings.trusted_networks.status_current_trusted")
                                  : QStringLiteral("settings.trusted_networks.status_current_untrusted"),
                 status.ssid());
    case TrustedWiFiStatus::Kind::ssidUnavailable:
        return L(QStringLiteral("settings.trusted_networks.status_ssid_unavailable"));
    case TrustedWiFiStatus::Kind::wifiOff:
        return L(QStringLiteral("settings.trusted_networks.status_wifi_off"));
    case TrustedWiFiStatus::Kind::locationDenied:
        // This sentence sends the user to the desktop's settings, so it needs the name the program
        // is listed under there.
        return L(QStringLiteral("settings.trusted_networks.status_location_denied"), systemListedName());
    case TrustedWiFiStatus::Kind::locationNotDetermined:
        return L(QStringLiteral("settings.trusted_networks.status_location_not_determined"));
    case TrustedWiFiStatus::Kind::unreadable:
        return L(QStringLiteral("settings.trusted_networks.status_wifi_unreadable"));
    case TrustedWiFiStatus::Kind::locationUnsupported:
        break;
    }
    return L(QStringLiteral("settings.trusted_networks.status_location_unsupported"));
}

bool TrustedWiFiCardModel::enabled() const
{
    return m_state && m_state->trustedNetworkActivationEnabled();
}

void TrustedWiFiCardModel::setEnabled(bool on)
{
    // Switching on re-reads the Wi-Fi through the state object itself.
    if (m_state)
        m_state->setTrustedNetworkActivationEnabled(on);
}

QString TrustedWiFiCardModel::statusSymbol() const
{
    return symbol(status());
}

QString TrustedWiFiCardModel::statusTone() const
{
    return tone(status());
}

QString TrustedWiFiCardModel::statusText() const
{
    return text(status());
}

bool TrustedWiFiCardModel::permissionNeeded() const
{
    if (!m_state)
        return false;
    const WiFiAuthorizationStatus authorization = m_state->locationAuthorization();
    // The two answers that still leave something to do: ask for access, or change a refusal in the
    // settings.
    return authorization == WiFiAuthorizationStatus::notDetermined || authorization == WiFiAuthorizationStatus::denied;
}

QString TrustedWiFiCardModel::permissionButtonTitle() const
{
    // Only a refusal leads to the settings title; without a state the button reads as granting
    // permission.
    const bool denied = m_state && m_state->locationAuthorization() == WiFiAuthorizationStatus::denied;
    return L(denied ? QStringLiteral("settings.trusted_networks.open_location_settings") : QStringLiteral("settings.trusted_networks.grant_permission"));
}

QVariantList TrustedWiFiCardModel::networks() const
{
    QVariantList entries;
    if (!m_state)
        return entries;
    // Empty when no network name is known, and then no entry gets the tag.
    const std::optional<QString> current = m_state->currentSSID();
    for (const TrustedNetwork& network : m_state->trustedNetworks()) {
        // Exact: a network whose name differs only in case is another network.
        const bool connectedNow = current && *current == network.ssid;
        // The id is written without braces and comes back as text to askRemove(), where QUuid
        // parses that form.
        entries.append(QVariantMap{{QStringLiteral("id"), network.id.toString(QUuid::WithoutBraces)},
                                   {QStringLiteral("ssid"), network.ssid},
                                   {QStringLiteral("tag"), connectedNow ? L(QStringLiteral("settings.trusted_networks.connected_now")) : QString()}});
    }
    return entries;
}

bool TrustedWiFiCardModel::canAddCurrent() const
{
    const TrustedWiFiStatus current = status();
    // The kind is tested first, so trusted() is asked only of a connected status.
    return current.kind() == TrustedWiFiStatus::Kind::connected && !current.trusted();
}

QString TrustedWiFiCardModel::addCurrentHelp() const
{
    return canAddCurrent() ? L(QStringLiteral("settings.trusted_networks.add_current")) : statusText();
}

QString TrustedWiFiCardModel::assertionType() const
{
    // The depth is exchanged with QML as its raw value, which setAssertionType() parses back.
    return rawValue(m_state ? m_state->trustedNetworkAssertionType() : AssertionType::noSystemSleep);
}

void TrustedWiFiCardModel::setAssertionType(const QString& type)
{
    const std::optional<AssertionType> chosen = fromRawValue<AssertionType>(type);
    // An unknown value is logged and the stored depth stays as it was.
    if (!chosen) {
        log().error("Unknown keep-awake depth %s", type);
        return;
    }
    if (m_state)
        m_state->setTrustedNetworkAssertionType(*chosen);
}

bool TrustedWiFiCardModel::lowPowerMode() const
{
    return m_state && m_state->autoEnableLowPowerModeOnLidClose();
}

void TrustedWiFiCardModel::setLowPowerMode(bool on)
{
    if (m_state)
        m_state->setAutoEnableLowPowerModeOnLidClose(on);
}

bool TrustedWiFiCardModel::offersLowPowerMode() const
{
    // The profile setting decides from whether the machine has a battery; without a state nothing
    // is offered.
    return m_state && ProfileSetting(ProfileSetting::autoEnableLowPowerModeOnLidClose).isOffered(m_state->batteryState().hasBattery);
}

void TrustedWiFiCardModel::appeared()
{
    // With the switch off, or without a state, showing the card causes no Wi-Fi read.
    if (enabled())
        refresh();
}

void TrustedWiFiCardModel::refresh()
{
    // The state holds the refresher as a function that may be unset; the first call fetches it and
    // the second pair of parentheses runs it.
    if (m_state && m_state->wifiStateRefresher())
        m_state->wifiStateRefresher()();
}

void TrustedWiFiCardModel::requestPermission()
{
    // Runs the same function whether access is undecided or denied; only the button's title
    // differs.
    if (m_state && m_state->locationPermissionRequester())
        m_state->locationPermissionRequester()();
}

void TrustedWiFiCardModel::addCurrent()
{
    if (!m_state)
        return;
    const std::optional<QString> current = m_state->currentSSID();
    // An empty name identifies no network and is not added. The result is ignored, so unlike
    // submitManual() this path reports no duplicate.
    if (current && !current->isEmpty())
        m_state->addTrustedSSID(*current);
}

void TrustedWiFiCardModel::setManualInput(const QString& text)
{
    // Stops a text field that writes back the value it was just given from setting off another
    // round of signals, and keeps the error while the text is unchanged.
    if (text == m_manualInput)
        return;
    m_manualInput = text;
    // The error was about the previous text.
    m_manualError.clear();
    Q_EMIT manualChanged();
}

void TrustedWiFiCardModel::openManualSheet()
{
    // Set directly and not through setManualInput(), so that one signal announces text, error and
    // sheet together.
    m_manualInput.clear();
    m_manualError.clear();
    m_manualSheetShown = true;
    Q_EMIT manualChanged();
}

void TrustedWiFiCardModel::submitManual()
{
    // Return reaches here also while the field is blank.
    if (!m_state || !canSubmitManual())
        return;
    // The name is trimmed before it is added: "  Cafe " is stored as "Cafe". A blank name was
    // ruled out above, so a refusal is reported as a duplicate. After a success the typed text
    // stays until openManualSheet() clears it.
    if (m_state->addTrustedSSID(m_manualInput.trimmed()))
        m_manualSheetShown = false;
    else
        m_manualError = L(QStringLiteral("settings.trusted_networks.manual_sheet_duplicate"));
    Q_EMIT manualChanged();
}

void TrustedWiFiCardModel::cancelManual()
{
    // The typed text may stay, since opening the sheet empties it.
    m_manualError.clear();
    m_manualSheetShown = false;
    Q_EMIT manualChanged();
}

QString TrustedWiFiCardModel::removalMessage() const
{
    // Empty while nothing is pending, so the text can be bound without a check of its own.
    return removalPending() ? L(QStringLiteral("settings.trusted_networks.remove_message"), m_pendingRemovalSSID) : QString();
}

void TrustedWiFiCardModel::askRemove(const QString& id)
{
    if (!m_state)
        return;
    // Text that is no UUID becomes the null id. When no network matches, nothing is announced and
    // a question already open stays as it is.
    const QUuid uuid(id);
    for (const TrustedNetwork& network : m_state->trustedNetworks()) {
        if (network.id == uuid) {
            m_pendingRemoval = uuid;
            // The name is copied, so the question keeps its wording even if the list changes while
            // it is open.
            m_pendingRemovalSSID = network.ssid;
            Q_EMIT removalChanged();
            return;
        }
    }
}

void TrustedWiFiCardModel::confirmRemove()
{
    if (m_state && removalPending()) {
        // Read again at the time of the answer and edited as a copy, so networks added since the
        // question was asked are kept.
        QList<TrustedNetwork> networks = m_state->trustedNetworks();
        // Matches by id and not by name; if the network has gone in the meantime, nothing is
        // removed.
        networks.removeIf([&](const TrustedNetwork& network) { return network.id == m_pendingRemoval; });
        m_state->setTrustedNetworks(networks);
    }
    // Closes the question in either case, and must come last because it clears the id the removal
    // compares with.
    cancelRemove();
}

void TrustedWiFiCardModel::cancelRemove()
{
    // The null id is what marks that no removal is pending; removalPending() tests nothing else.
    m_pendingRemoval = QUuid();
    m_pendingRemovalSSID.clear();
    Q_EMIT removalChanged();
}

} // namespace quelvar
