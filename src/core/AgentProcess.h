#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace quelvar {

// One running coding-agent process, as the agent scan reports it and the menu lists it.
struct AgentProcess {
    qint32 pid = 0;
    qint32 ppid = 0; // the parent's pid
    QString agent; // the agent's display name, or the user's custom name that matched
    std::optional<QString> project; // the last component of its current folder; absent when unknown

    bool operator==(const AgentProcess&) const = default;
};

inline size_t qHash(const AgentProcess& process, size_t seed = 0)
{
    return qHashMulti(seed, process.pid, process.ppid, process.agent, process.project.value_or(QString()), process.project.has_value());
}

} // namespace quelvar
