#pragma once

#include "platform/ProcessIdentity.h"

namespace quelvar {

// An identity that tests choose: an ordinary user by default, never root.
class SimProcessIdentity final : public ProcessIdentity {
public:
    qint64 pid() const override { return m_pid; }
    quint32 userId() const override { return m_userId; }
    QString executablePath() const override { return m_executablePath; }

    void setPID(qint64 pid) { m_pid = pid; }
    void setUserId(quint32 userId) { m_userId = userId; }
    void setExecutablePath(const QString& path) { m_executablePath = path; }

private:
    qint64 m_pid = 4242;
    quint32 m_userId = 501;
    QString m_executablePath = QStringLiteral("/opt/quelvar/bin/quelvar");
};

} // namespace quelvar
