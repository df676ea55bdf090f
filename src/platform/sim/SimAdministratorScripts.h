#pragma once

#include "platform/AdministratorScripts.h"

#include <QStringList>

#include <mutex>

namespace quelvar {

// Simulated administrator scripts: nothing runs; each script is recorded and answers the error
// the test set (none by default). Safe from any thread, as the installation calls it from a queue.
class SimAdministratorScripts final : public AdministratorScripts {
public:
    std::optional<Error> runWithAdministratorPrivileges(const QString& source) override;

    void setError(std::optional<Error> error);
    QStringList sources() const;

private:
    mutable std::mutex m_mutex;
    std::optional<Error> m_error;
    QStringList m_sources;
};

} // namespace quelvar
