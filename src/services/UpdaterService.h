#pragma once

#include "foundation/Logger.h"

#include <QObject>

namespace quelvar {

class SoftwareUpdater;

// The program's updater as the menu sees it: whether a check for updates can start now (the
// menu enables its item by it) and the check the user asks for. The value follows the updater's
// own and changes only on the main thread. Lives as long as the process.
class UpdaterService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    explicit UpdaterService(SoftwareUpdater& updater, QObject* parent = nullptr);

    // True until the updater's first answer arrives.
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }

    // The menu's action.
    void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged();

private:
    void follow();

    SoftwareUpdater& m_updater;
    bool m_canCheckForUpdates = true;
    Logger m_log{QStringLiteral("Updater")};
};

} // namespace quelvar
