#include "platform/sim/SimPowerManagerSwitches.h"

namespace quelvar {

namespace {
QString outcomeKey(const QString& scope, const QString& key, bool enabled)
{
    return scope + u' ' + key + (enabled ? QStringLiteral(" 1") : QStringLiteral(" 0"));
}
} // namespace

PowerManagerSwitches::Run SimPowerManagerSwitches::set(const QString& scope, const QString& key, bool enabled)
{
    m_calls.append({scope, key, enabled});
    if (m_onSet)
        m_onSet(m_calls.last());
    return m_outcomes.value(outcomeKey(scope, key, enabled), Run{0, {}});
}

PowerManagerSwitches::Run SimPowerManagerSwitches::probe()
{
    ++m_probeCount;
    return m_probe;
}

void SimPowerManagerSwitches::setOutcome(const QString& scope, const QString& key, bool enabled, const Run& run)
{
    m_outcomes.insert(outcomeKey(scope, key, enabled), run);
}

} // namespace quelvar
