/*
 * Hands the user's check to the updater and keeps a copy of whether one can start. Change reports
 * and a first read posted at construction both run follow(), which signals only a real difference.
 * A check left to the package manager is answered with a log line and a notice.
 */
#include "services/UpdaterService.h"

#include "Version.h"
#include "foundation/LocalizedText.h"
#include "foundation/MainThread.h"
#include "platform/SoftwareUpdater.h"
#include "services/NotificationService.h"

namespace quelvar {

UpdaterService::UpdaterService(SoftwareUpdater& updater, NotificationService* notices, QObject* parent)
    : QObject(parent)
    , m_updater(updater)
    , m_notices(notices)
{
    // The updater may report from any thread; its value is taken on the main thread, the first
    // time on the next turn of the event loop.
    connect(&m_updater, &SoftwareUpdater::canCheckForUpdatesChanged, this, [this] { follow(); }, Qt::QueuedConnection);
    connect(&m_updater, &SoftwareUpdater::foundNoUpdateForPackageManager, this, [this] { tellUpToDate(); });
    MainThread::post(this, [this] { follow(); });
    const QString name = m_updater.updaterName();
    if (name.isEmpty()) {
        m_log.info("No updater of its own — new versions come through the package manager");
    } else {
        const std::optional<QUrl> feed = m_updater.feedURL();
        m_log.info("%s initialized — feed=%s", name, feed ? feed->toString(QUrl::FullyEncoded) : QStringLiteral("<nil>"));
    }
}

void UpdaterService::follow()
{
    const bool canCheck = m_updater.canCheckForUpdates();
    // Several queued calls may run after one burst of reports; each reads the current value, so
    // the repeats end here, as does a first read of true, the starting value.
    if (canCheck == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = canCheck;
    Q_EMIT canCheckForUpdatesChanged();
}

void UpdaterService::checkForUpdates()
{
    m_log.info("User-triggered update check");
    m_updater.checkForUpdates();
}

void UpdaterService::tellUpToDate()
{
    const QString version = QString::fromLatin1(kVersion);
    m_log.info("Update check: nothing checked, this is %{public}s; new versions come through the package manager", version);
    // Null when no service was given or it has since been destroyed; the log line is then the only
    // answer.
    if (m_notices)
        m_notices->send(QString(upToDateIdentifier), QString(NotificationService::displayName),
                        L(QStringLiteral("notification.update_check.up_to_date"), version));
}

} // namespace quelvar
