#pragma once

#include "platform/SoftwareUpdater.h"

namespace quelvar {

// An updater that never finds anything: checks are counted and each is answered at once with
// "nothing newer, updates come through the package manager", and a test changes whether one can
// start. It is also the updater of the program on Linux, where the package manager updates
// programs.
class SimSoftwareUpdater final : public SoftwareUpdater {
    Q_OBJECT
public:
    explicit SimSoftwareUpdater(std::optional<QUrl> feed = std::nullopt, QObject* parent = nullptr)
        : SoftwareUpdater(parent)
        , m_feed(std::move(feed))
    {
    }

    std::optional<QUrl> feedURL() const override { return m_feed; }
    bool canCheckForUpdates() const override { return m_canCheck; }
    void checkForUpdates() override
    {
        ++m_checks;
        Q_EMIT foundNoUpdateForPackageManager();
    }

    void setCanCheckForUpdates(bool canCheck)
    {
        m_canCheck = canCheck;
        Q_EMIT canCheckForUpdatesChanged();
    }
    int checks() const { return m_checks; }

private:
    std::optional<QUrl> m_feed;
    bool m_canCheck = true;
    int m_checks = 0;
};

} // namespace quelvar
