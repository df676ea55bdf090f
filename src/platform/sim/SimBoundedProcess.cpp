/*
 * Looks up a scripted answer by path and arguments; the timeout is recorded but plays no part in
 * the lookup.
 */
#include "platform/sim/SimBoundedProcess.h"

namespace quelvar {

namespace {
QStringList commandKey(const QString& path, const QStringList& arguments)
{
    // Arguments stay separate list elements, so one argument "a b" and two arguments "a", "b" get
    // different keys.
    return QStringList{path} + arguments;
}
} // namespace

void SimBoundedProcess::setResult(const QString& path, const QStringList& arguments, std::optional<Result> result)
{
    const std::lock_guard lock(m_mutex);
    m_results.insert(commandKey(path, arguments), std::move(result));
}

std::optional<BoundedProcess::Result> SimBoundedProcess::run(const QString& path, const QStringList& arguments,
    double timeout)
{
    const std::lock_guard lock(m_mutex);
    m_calls.append({path, arguments, timeout});
    return m_results.value(commandKey(path, arguments), std::nullopt);
}

QList<SimBoundedProcess::Call> SimBoundedProcess::calls() const
{
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

} // namespace quelvar
