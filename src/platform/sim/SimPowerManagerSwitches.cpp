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
    const Run run = m_outcomes.value(outcomeKey(scope, key, enabled), Run{0, {}});
    if (run.status == 0 && scope == QLatin1StringView("-b") && key == QLatin1StringView("lowpowermode"))
        m_lowPowerMode = enabled;
    return run;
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
