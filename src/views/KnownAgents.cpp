/*
 * Joins the names in the agent catalogue, in its order, into one comma-separated string, empty for
 * an empty catalogue.
 */
#include "views/KnownAgents.h"

#include "core/AgentDetection.h"

#include <QStringList>

namespace quelvar {

QString KnownAgents::names()
{
    QStringList names;
    for (const CodingAgent& agent : AgentDetection::catalog())
        names.append(agent.name);
    return names.join(QStringLiteral(", "));
}

} // namespace quelvar
