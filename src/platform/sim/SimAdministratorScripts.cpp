/*
 * Records each script text under one lock and returns the error set last, which is not used up by
 * a run but stays until setError() replaces it.
 */
#include "platform/sim/SimAdministratorScripts.h"

namespace quelvar {

std::optional<AdministratorScripts::Error> SimAdministratorScripts::runWithAdministratorPrivileges(const QString& source)
{
    const std::lock_guard lock(m_mutex);
    m_sources.append(source);
    return m_error;
}

void SimAdministratorScripts::setError(std::optional<Error> error)
{
    const std::lock_guard lock(m_mutex);
    m_error = std::move(error);
}

QStringList SimAdministratorScripts::sources() const
{
    const std::lock_guard lock(m_mutex);
    return m_sources;
}

} // namespace quelvar
