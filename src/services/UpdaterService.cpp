#include "services/UpdaterService.h"

#include "foundation/MainThread.h"
#include "platform/SoftwareUpdater.h"

namespace quelvar {

UpdaterService::UpdaterService(SoftwareUpdater& updater, QObject* parent)
    : QObject(parent)
    , m_updater(updater)
{
    // The updater may report from any thread; its value is taken on the main thread, the first
    // time on the next turn of the event loop.
    connect(&m_updater, &SoftwareUpdater::canCheckForUpdatesChanged, this, [this] { follow(); }, Qt::QueuedConnection);
    MainThread::post(this, [this] { follow(); });
    const std::optional<QUrl> feed = m_updater.feedURL();
    m_log.info("Sparkle initialized — feed=%s", feed ? feed->toString(QUrl::FullyEncoded) : QStringLiteral("<nil>"));
}

void UpdaterService::follow()
{
    const bool canCheck = m_updater.canCheckForUpdates();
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

} // namespace quelvar
