#pragma once

#include "foundation/Logger.h"

#include <QLatin1StringView>
#include <QObject>
#include <QPointer>

namespace quelvar {

class NotificationService;
class SoftwareUpdater;

// The program's updater as the menu sees it: whether a check for updates can start now (the
// menu enables its item by it) and the check the user asks for. The value follows the updater's
// own and changes only on the main thread. Where the updater shows the user no answer of its own
// (new versions come through the package manager), the service answers each check with a notice.
// Lives as long as the process.
class UpdaterService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    // The notice answering a check; a later answer replaces an earlier one still on screen.
    static constexpr QLatin1StringView upToDateIdentifier{"update-check"};

    // `notices` carries the answers the updater does not show itself; without it they are only
    // logged.
    explicit UpdaterService(SoftwareUpdater& updater, NotificationService* notices = nullptr, QObject* parent = nullptr);

    // True until the updater's first answer arrives.
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }

    // The menu's action.
    void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged();

private:
    void follow();
    void tellUpToDate();

    SoftwareUpdater& m_updater;
    QPointer<NotificationService> m_notices;
    bool m_canCheckForUpdates = true;
    Logger m_log{QStringLiteral("Updater")};
};

} // namespace quelvar
