#pragma once

#include "foundation/Logger.h"
#include "platform/AdministratorScripts.h"

namespace quelvar {

// Administrator scripts on Linux, where the only one the program has, installing the sudo grant
// for the power-manager switches, is not needed: logind and power-profiles-daemon let the active
// local session switch both itself. Nothing runs and nothing is written; the script reports no
// error, so the installation reads as done.
class UnneededAdministratorScripts final : public AdministratorScripts {
public:
    std::optional<Error> runWithAdministratorPrivileges(const QString& source) override;

private:
    Logger m_log{QStringLiteral("DavivUzadadu")};
};

} // namespace quelvar
