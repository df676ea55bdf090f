#pragma once

#include "core/AgentProcess.h"

#include <QList>
#include <QStringList>

namespace quelvar {

// Finds the coding agents this user runs. The agent trigger holds one; tests hand it a fake.
class AgentMonitorProtocol {
public:
    virtual ~AgentMonitorProtocol() = default;
    // The running agent sessions, `custom` being the user's extra agent names. Sorted by agent,
    // then pid, with helpers of a session left out.
    virtual QList<AgentProcess> scan(const QStringList& custom) = 0;
};

} // namespace quelvar
