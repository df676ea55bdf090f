/*
 * Works out the card's flags and texts from the followed state at each read and stores none of
 * them. A change in the state reaches refresh(), whose signal makes bound views read the getters
 * again. Whether the component is installed, whether it is needed and whether there is a lid
 * decide the status, explainer and warning between them; the result text comes from the last
 * installation's outcome alone.
 */
#include "views/DavivUzadaduCardModel.h"

#include "core/AppState.h"
#include "foundation/LocalizedText.h"
#include "foundation/Logger.h"
#include "models/ProfileSetting.h"
#include "services/DavivUzadaduServiceProtocol.h"
#include "views/SleepControlWording.h"

namespace quelvar {

namespace {

const Logger& log()
{
    static const Logger logger(QStringLiteral("Settings"));
    return logger;
}

} // namespace

DavivUzadaduCardModel::DavivUzadaduCardModel(QObject* parent)
    : QObject(parent)
{
}

QObject* DavivUzadaduCardModel::state() const
{
    return m_state.data();
}

void DavivUzadaduCardModel::setState(QObject* state)
{
    if (!m_state.follow(state, log(), "The sleep-control card", this, [this] { refresh(); }))
        return;
    Q_EMIT stateChanged();
    // Following a new state does not run the callback, so that state's present values are
    // announced here.
    Q_EMIT changed();
}

bool DavivUzadaduCardModel::installed() const
{
    return m_state && m_state->davivUzadadu().isInstalled();
}

bool DavivUzadaduCardModel::needsInstallation() const
{
    // Without a state an installation counts as needed, which selects the matching wording.
    // offersInstall() tests the state itself, so this default leads to no offer.
    return !m_state || m_state->davivUzadadu().needsInstallation();
}

bool DavivUzadaduCardModel::hasLid() const
{
    // Without a state nothing is known to be missing.
    return !m_state || ProfileSetting(ProfileSetting::keepAwakeWithLidClosed).isOffered(m_state->batteryState().hasBattery);
}

bool DavivUzadaduCardModel::offersInstall() const
{
    return m_state && needsInstallation() && !installed();
}

bool DavivUzadaduCardModel::installing() const
{
    return m_state && m_state->isDavivUzadaduInstallInProgress();
}

QString DavivUzadaduCardModel::statusText() const
{
    return SleepControlWording::status(installed(), needsInstallation());
}

QString DavivUzadaduCardModel::explainerText() const
{
    // The lid is checked first, so a machine without one gets its own text whether or not an
    // installation is needed.
    if (!hasLid())
        return L(QStringLiteral("settings.trusted_networks.davivuzadadu_explainer_no_lid"));
    return SleepControlWording::explainer(needsInstallation());
}

QString DavivUzadaduCardModel::noteText() const
{
    // Without a state, installed() is false and hasLid() is true, so the warning is shown.
    return installed() || !hasLid() ? QString() : SleepControlWording::unavailableNote(needsInstallation());
}

QString DavivUzadaduCardModel::resultText() const
{
    const std::optional<DavivUzadaduInstallResult> result = m_state ? m_state->lastDavivUzadaduInstallResult() : std::nullopt;
    if (!result)
        return {};
    // With no default label a compiler can warn about a kind that has no text; the return after
    // the switch covers values outside the enum.
    switch (result->kind()) {
    case DavivUzadaduInstallResult::Kind::success:
        return L(QStringLiteral("settings.trusted_networks.davivuzadadu_install_success"));
    case DavivUzadaduInstallResult::Kind::userCancelled:
        return L(QStringLiteral("settings.trusted_networks.davivuzadadu_install_cancelled"));
    case DavivUzadaduInstallResult::Kind::validationFailed:
        return L(QStringLiteral("settings.trusted_networks.davivuzadadu_install_validation_failed"), result->message());
    case DavivUzadaduInstallResult::Kind::installFailed:
        return L(QStringLiteral("settings.trusted_networks.davivuzadadu_install_failed"), result->message());
    case DavivUzadaduInstallResult::Kind::bundleResourceMissing:
        return L(QStringLiteral("settings.trusted_networks.davivuzadadu_install_missing_resource"));
    }
    return {};
}

bool DavivUzadaduCardModel::resultIsSuccess() const
{
    // False before the first result as well as after a failure; only an empty resultText() tells
    // the two apart.
    const std::optional<DavivUzadaduInstallResult> result = m_state ? m_state->lastDavivUzadaduInstallResult() : std::nullopt;
    return result && result->kind() == DavivUzadaduInstallResult::Kind::success;
}

void DavivUzadaduCardModel::install()
{
    // This check also guards the pointer: it is false without a state, so the call below never
    // goes through null.
    if (offersInstall())
        m_state->installDavivUzadadu();
}

} // namespace quelvar
