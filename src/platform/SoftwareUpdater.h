#pragma once

#include <QObject>
#include <QUrl>

#include <optional>

namespace quelvar {

// The program's updater: where it looks for new versions, whether a check can start now, and a
// check the user asks for. Its failures are its own business. Main thread; the signals may come
// from any thread.
class SoftwareUpdater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The updater's name, as the log calls it; empty where the program has no updater of its own
    // and new versions come through the package manager.
    virtual QString updaterName() const = 0;
    // The address of the update feed; absent when none is configured.
    virtual std::optional<QUrl> feedURL() const = 0;
    virtual bool canCheckForUpdates() const = 0;
    // An updater that shows the user its own answer to the check says nothing back; one that shows
    // none answers through `foundNoUpdateForPackageManager`.
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    // A check the user asked for found nothing newer and showed the user nothing: on this system
    // new versions come through the package manager, so the program tells the user so itself.
    // Once per check, during or after `checkForUpdates()`.
    void foundNoUpdateForPackageManager();
};

} // namespace quelvar
