#pragma once

#include "core/AgentProcess.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace quelvar {

// Finds the coding agents this user runs. The agent trigger holds one; tests hand it a fake.
class AgentMonitorProtocol {
public:
    virtual ~AgentMonitorProtocol() = default;
    // Hands the running agent sessions to `found` on the main thread, `custom` being the user's
    // extra agent names: sorted by agent, then pid, with helpers of a session left out. The list
    // may come at once or a little later (the process table is read off the main thread); every
    // scan is answered, in the order asked, unless the monitor is destroyed first.
    virtual void scan(const QStringList& custom, std::function<void(QList<AgentProcess>)> found) = 0;
};

} // namespace quelvar
