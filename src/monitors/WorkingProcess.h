#pragma once

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

namespace quelvar {

// A process that is doing work the machine should stay awake for.
struct WorkingProcess {
    qint32 pid = 0;
    QString name; // for display, cleaned of control characters and cut to length
    QString path; // the executable, as read

    bool operator==(const WorkingProcess&) const = default;
};

inline size_t qHash(const WorkingProcess& process, size_t seed = 0) noexcept
{
    return qHashMulti(seed, process.pid, process.name, process.path);
}

} // namespace quelvar
