/*
 * Each switch, asked directly or through setLater(), ends in set(), which records the call, runs
 * the test's hook and looks up the scripted outcome. Calls that take a callback go through
 * deliver(), which runs them at once or queues them for answerHeld(). A queued switch is therefore
 * recorded and takes effect when it is answered, not when it is asked.
 */
#include "platform/sim/SimPowerManagerSwitches.h"

#include <utility>

namespace quelvar {

namespace {
QString outcomeKey(const QString& scope, const QString& key, bool enabled)
{
    // "-b", "lowpowermode" and true give "-b lowpowermode 1", so an outcome scripted for turning a
    // switch on leaves turning it off untouched.
    return scope + u' ' + key + (enabled ? QStringLiteral(" 1") : QStringLiteral(" 0"));
}
} // namespace

PowerManagerSwitches::Run SimPowerManagerSwitches::set(const QString& scope, const QString& key, bool enabled)
{
    m_calls.append({scope, key, enabled});
    if (m_onSet)
        m_onSet(m_calls.last());
    // Looked up after the hook has run, so an outcome the hook scripts for this very switch
    // already counts.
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

void SimPowerManagerSwitches::setLater(const QString& scope, const QString& key, bool enabled, QObject* context,
                                       std::function<void(Run)> done)
{
    deliver(context, [this, scope, key, enabled, done = std::move(done)] { done(set(scope, key, enabled)); });
}

void SimPowerManagerSwitches::requestLowPowerMode(QObject* context, std::function<void(std::optional<bool>)> done) const
{
    deliver(context, [this, done = std::move(done)] { done(lowPowerMode()); });
}

void SimPowerManagerSwitches::deliver(QObject* context, std::function<void()> answer) const
{
    if (m_holdingAnswers)
        m_held.append({QPointer<QObject>(context), std::move(answer)});
    else
        answer();
}

void SimPowerManagerSwitches::answerHeld()
{
    // What these answers lead to is asked anew, and held while the test holds answers.
    for (const auto& [context, reply] : std::exchange(m_held, {})) {
        if (context)
            reply();
    }
}

void SimPowerManagerSwitches::setOutcome(const QString& scope, const QString& key, bool enabled, const Run& run)
{
    m_outcomes.insert(outcomeKey(scope, key, enabled), run);
}

} // namespace quelvar
