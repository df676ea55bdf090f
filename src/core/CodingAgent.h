#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>

namespace quelvar {

// A coding-agent tool the program recognises among the running processes.
struct CodingAgent {
    QString name; // the display name, which becomes AgentProcess::agent
    QStringList commands; // lower-case executable names
    QStringList packages; // package-registry names

    bool operator==(const CodingAgent&) const = default;
};

inline size_t qHash(const CodingAgent& agent, size_t seed = 0)
{
    return qHashMulti(seed, agent.name, agent.commands, agent.packages);
}

} // namespace quelvar
