/*
 * Answers each request for an administrator script with success, writing one log line and ignoring
 * the script text.
 */
#include "platform/linux/UnneededAdministratorScripts.h"

namespace quelvar {

std::optional<AdministratorScripts::Error> UnneededAdministratorScripts::runWithAdministratorPrivileges(const QString&)
{
    m_log.info("Nothing to install: logind and power-profiles-daemon let this session switch sleep and power profiles");
    return std::nullopt;
}

} // namespace quelvar
