/*
 * Builds the argument lists for sudo and pmset and hands them to the bounded runner; switching and
 * probing share one path through sudo, while reading the settings calls pmset directly with its
 * own time-out.
 */
#include "services/PmsetPowerManagerSwitches.h"

namespace quelvar {

PmsetPowerManagerSwitches::PmsetPowerManagerSwitches(BoundedProcess& runner, QString sudo, QString pmset,
    Timeouts timeouts)
    : m_runner(runner)
    , m_sudo(std::move(sudo))
    , m_pmset(std::move(pmset))
    , m_timeouts(timeouts)
{
}

PowerManagerSwitches::Run PmsetPowerManagerSwitches::runSudo(const QStringList& arguments)
{
    const auto result = m_runner.run(m_sudo, arguments, m_timeouts.switchSeconds);
    if (!result)
        return {std::nullopt,
            QStringLiteral("%1 could not be started or did not finish within %2 s").arg(m_sudo).arg(m_timeouts.switchSeconds)};
    // Every finished run lands here, a refused one included: the exit status is passed on unjudged
    // and without a message.
    return {result->status, {}};
}

PowerManagerSwitches::Run PmsetPowerManagerSwitches::set(const QString& scope, const QString& key, bool enabled)
{
    // With `-n` sudo fails instead of asking for a password, a prompt that could otherwise hold
    // the run until the time-out.
    return runSudo({QStringLiteral("-n"), m_pmset, scope, key, enabled ? QStringLiteral("1") : QStringLiteral("0")});
}

PowerManagerSwitches::Run PmsetPowerManagerSwitches::probe()
{
    // List mode: asks whether exactly this command may run without a password, running nothing.
    return runSudo({QStringLiteral("-n"), QStringLiteral("-l"), m_pmset, QStringLiteral("-a"),
        QStringLiteral("disablesleep"), QStringLiteral("0")});
}

std::optional<BoundedProcess::Result> PmsetPowerManagerSwitches::readSettings()
{
    return m_runner.run(m_pmset, {QStringLiteral("-g")}, m_timeouts.reportSeconds);
}

} // namespace quelvar
