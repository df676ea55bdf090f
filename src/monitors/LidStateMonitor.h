#pragma once

#include "foundation/Logger.h"
#include "monitors/LidStateMonitorProtocol.h"

#include <QMetaObject>

namespace quelvar {

class RootPowerDomain;

// Keeps the lid state current from the root power domain's interest messages and reports each
// change once. Every failure to start leaves a monitor that keeps its first reading and never
// reports; nothing is retried. Main thread only.
class LidStateMonitor final : public LidStateMonitorProtocol {
public:
    explicit LidStateMonitor(RootPowerDomain& rootDomain);
    ~LidStateMonitor() override;
    LidStateMonitor(const LidStateMonitor&) = delete;
    LidStateMonitor& operator=(const LidStateMonitor&) = delete;

    bool isClosed() const override { return m_isClosed; }
    bool isMonitoring() const override { return static_cast<bool>(m_notifier); }
    void setOnChanged(std::function<void(bool)> onChanged) override { m_onChanged = std::move(onChanged); }

private:
    void startMonitoring();
    void handleInterestMessage();

    RootPowerDomain& m_rootDomain;
    Logger m_log{QStringLiteral("LidStateMonitor")};

    bool m_isClosed = false;
    std::function<void(bool)> m_onChanged;
    QMetaObject::Connection m_notifier;
};

} // namespace quelvar
