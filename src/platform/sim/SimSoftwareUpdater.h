#pragma once

#include "platform/SoftwareUpdater.h"

namespace quelvar {

// The simulated machine's updater, which never finds anything: checks are counted and each is
// answered at once with "updates come through the package manager", and a test changes whether
// one can start.
class SimSoftwareUpdater final : public SoftwareUpdater {
    Q_OBJECT
public:
    explicit SimSoftwareUpdater(std::optional<QUrl> feed = std::nullopt, QObject* parent = nullptr)
        : SoftwareUpdater(parent)
        , m_feed(std::move(feed))
    {
    }

    QString updaterName() const override { return QStringLiteral("Sparkle"); }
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
