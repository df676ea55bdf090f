// Installing the privileged component from the settings window: one installation at a time, its
// progress and outcome published for the views, and a new decision once it can act.

#include "core/AppState.h"

#include "foundation/LocalizedText.h"
#include "services/DavivUzadaduServiceProtocol.h"

namespace quelvar {

void AppState::installDavivUzadadu()
{
    // The in-progress flag is the only guard: a second click while one runs is ignored.
    if (m_isDavivUzadaduInstallInProgress)
        return;
    publish(m_isDavivUzadaduInstallInProgress, true, &AppState::isDavivUzadaduInstallInProgressChanged);
    publish(m_lastDavivUzadaduInstallResult, std::optional<DavivUzadaduInstallResult>(),
            &AppState::lastDavivUzadaduInstallResultChanged);

    const QPointer<AppState> self(this);
    m_davivUzadadu->installBundledFragment([self](DavivUzadaduInstallResult result) {
        if (auto* const state = self.data())
            state->finishDavivUzadaduInstall(std::move(result));
    });
}

void AppState::finishDavivUzadaduInstall(DavivUzadaduInstallResult result)
{
    // An installer can report success although the grant did not end up in place; telling the
    // user it is installed would leave closed-lid keep-awake silently broken.
    if (result.kind() == DavivUzadaduInstallResult::Kind::success && !m_davivUzadadu->refreshInstallationStatus()) {
        m_log.error("DavivUzadadu install reported success, but the grant is not in place");
        result = DavivUzadaduInstallResult::installFailed(L("davivuzadadu.install_not_in_place"));
    }

    publish(m_isDavivUzadaduInstallInProgress, false, &AppState::isDavivUzadaduInstallInProgressChanged);
    publish(m_lastDavivUzadaduInstallResult, std::optional<DavivUzadaduInstallResult>(result),
            &AppState::lastDavivUzadaduInstallResultChanged);

    switch (result.kind()) {
    case DavivUzadaduInstallResult::Kind::success:
        postNotification(QStringLiteral("davivuzadadu-installed"), L("notification.davivuzadadu.installed"));
        // A wanted sleep-disable flag can be set now.
        reevaluateState();
        break;
    case DavivUzadaduInstallResult::Kind::userCancelled:
        m_log.info("DavivUzadadu install cancelled by user");
        break;
    case DavivUzadaduInstallResult::Kind::validationFailed:
        // Only an installer that writes a grant checks it first; the message says what it found.
        m_log.error("DavivUzadadu install refused: the grant it was to write failed its check: %s", result.message());
        break;
    case DavivUzadaduInstallResult::Kind::installFailed:
        m_log.error("DavivUzadadu install failed: %s", result.message());
        break;
    case DavivUzadaduInstallResult::Kind::bundleResourceMissing:
        m_log.error("DavivUzadadu bundle resource missing — packaging bug");
        break;
    }
    // Whether the component is installed is read from the service, not published: views that
    // show it read it again on this.
    Q_EMIT changed();
}

} // namespace quelvar
