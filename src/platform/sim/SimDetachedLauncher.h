#pragma once

#include "platform/DetachedLauncher.h"

#include <QList>

namespace quelvar {

// Records what it is asked to start and starts nothing; a test can make it fail.
class SimDetachedLauncher final : public DetachedLauncher {
public:
    struct Launch {
        QString program;
        QStringList arguments;
        bool operator==(const Launch&) const = default;
    };

    std::optional<QString> launchDetached(const QString& program, const QStringList& arguments) override
    {
        m_launches.append({program, arguments});
        return m_error;
    }

    void setError(std::optional<QString> error) { m_error = std::move(error); }
    const QList<Launch>& launches() const { return m_launches; }

private:
    std::optional<QString> m_error;
    QList<Launch> m_launches;
};

} // namespace quelvar
