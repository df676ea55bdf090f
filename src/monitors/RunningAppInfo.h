#pragma once

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

namespace quelvar {

// A running regular application as the pickers list it.
struct RunningAppInfo {
    QString bundleID;
    QString name; // the application's localised name
    qint32 pid = 0;

    bool operator==(const RunningAppInfo&) const = default;
};

inline size_t qHash(const RunningAppInfo& info, size_t seed = 0) noexcept
{
    return qHashMulti(seed, info.bundleID, info.name, info.pid);
}

} // namespace quelvar
