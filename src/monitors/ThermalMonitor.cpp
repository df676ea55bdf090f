#include "monitors/ThermalMonitor.h"

#include "platform/ThermalStateSource.h"

namespace quelvar {

ThermalMonitor::ThermalMonitor(ThermalStateSource& source)
    : m_source(source)
    , m_currentState(source.thermalState())
{
    m_observer = QObject::connect(&m_source, &ThermalStateSource::thermalStateChanged, [this] { handleThermalStateChanged(); });
}

ThermalMonitor::~ThermalMonitor()
{
    QObject::disconnect(m_observer);
}

// No comparison with the previous state: a repeated notice is passed on as well, as the session
// acts on each one.
void ThermalMonitor::handleThermalStateChanged()
{
    const ThermalState state = m_source.thermalState();
    m_log.info("Thermal state changed: %s", rawValue(state));
    m_currentState = state;
    if (m_onChanged)
        m_onChanged(state);
}

} // namespace quelvar
