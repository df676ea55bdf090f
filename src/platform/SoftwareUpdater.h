#pragma once

#include <QObject>
#include <QUrl>

#include <optional>

namespace quelvar {

// The program's updater: where it looks for new versions, whether a check can start now, and a
// check the user asks for. Its failures are its own business. Main thread; the change signal may
// come from any thread.
class SoftwareUpdater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The address of the update feed; absent when none is configured.
    virtual std::optional<QUrl> feedURL() const = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    void canCheckForUpdatesChanged();
};

} // namespace quelvar
