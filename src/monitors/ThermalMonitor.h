/*
 * Keeps the latest thermal state read from a source and hands each change signal to one
 * replaceable callback. The state is read once at construction, so currentState() has an answer
 * before the first signal.
 */
#pragma once

#include "foundation/Logger.h"
#include "monitors/ThermalMonitorProtocol.h"

#include <QMetaObject>

namespace quelvar {

class ThermalStateSource;

// Follows the system's thermal state and passes every change notice on. Main thread only.
class ThermalMonitor final : public ThermalMonitorProtocol {
public:
    explicit ThermalMonitor(ThermalStateSource& source);
    ~ThermalMonitor() override;
    ThermalMonitor(const ThermalMonitor&) = delete;
    ThermalMonitor& operator=(const ThermalMonitor&) = delete;

    ThermalState currentState() const override { return m_currentState; }
    void setOnChanged(std::function<void(ThermalState)> onChanged) override { m_onChanged = std::move(onChanged); }

private:
    void handleThermalStateChanged();

    ThermalStateSource& m_source;
    Logger m_log{QStringLiteral("ThermalMonitor")};

    std::function<void(ThermalState)> m_onChanged;
    ThermalState m_currentState;
    // Kept so the destructor can end the connection, whose lambda captures this and has no context
    // object to end it.
    QMetaObject::Connection m_observer;
};

} // namespace quelvar
