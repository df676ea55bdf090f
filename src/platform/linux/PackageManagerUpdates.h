#pragma once

#include "platform/SoftwareUpdater.h"

namespace quelvar {

// The program's updates on Linux: the package manager brings new versions, so there is no updater,
// no feed and nothing to check. A check can always be asked for and is answered at once, so that
// the program tells the user where updates come from.
class PackageManagerUpdates final : public SoftwareUpdater {
    Q_OBJECT
public:
    using SoftwareUpdater::SoftwareUpdater;

    QString updaterName() const override { return {}; }
    std::optional<QUrl> feedURL() const override { return std::nullopt; }
    bool canCheckForUpdates() const override { return true; }
    void checkForUpdates() override { Q_EMIT foundNoUpdateForPackageManager(); }
};

} // namespace quelvar
