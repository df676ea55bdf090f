#pragma once

#include "foundation/Logger.h"
#include "monitors/LidStateMonitorProtocol.h"

#include <QMetaObject>
#include <QObject>

#include <optional>

namespace quelvar {

class RootPowerDomain;

// Keeps the lid state current from the root power domain's interest messages and reports each
// change once. The lid is read without waiting, so a root domain that is slow to answer holds
// neither the launch nor the loop: until the first reading arrives the lid counts as open (the
// machine is never put to sleep on a guess), and the reading is reported when it comes if it says
// otherwise. One reading is asked for at a time; messages that come meanwhile ask once more
// after it. Every failure to start leaves a monitor that keeps its first reading and never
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
    // Whether the lid has been read at least once; until then it counts as open.
    bool isKnown() const { return m_isKnown; }
    // Called, instead of the change handler, when the first reading finds the lid closed: where
    // the lid stands, not a movement of it.
    void setOnFirstReading(std::function<void(bool)> onFirstReading) { m_onFirstReading = std::move(onFirstReading); }

private:
    void startMonitoring();
    void readLid();
    void handleReading(std::optional<bool> closed);

    RootPowerDomain& m_rootDomain;
    Logger m_log{QStringLiteral("LidStateMonitor")};

    bool m_isClosed = false;
    bool m_isKnown = false;
    bool m_unknownLogged = false;
    bool m_reading = false;
    bool m_readAgain = false;
    std::function<void(bool)> m_onChanged;
    std::function<void(bool)> m_onFirstReading;
    QMetaObject::Connection m_notifier;
    // Readings reach the monitor only while it lives.
    QObject m_lifetime;
};

} // namespace quelvar
