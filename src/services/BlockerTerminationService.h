#pragma once

#include "services/BlockerTerminating.h"

#include <QSet>
#include <QString>

namespace quelvar {

class Logger;
class ProcessIdentity;
class ProcessIdentityProbing;
class ProcessSignaller;
class RunningApplications;
struct Platform;

// Asks sleep blockers to quit, safely. It never signals another user's process, a protected
// system or own process, an id that would broadcast a signal, or an id whose process is no
// longer the one that was recorded. An application is asked to quit the way the user would ask
// it; anything else, or an application that refuses, gets SIGTERM. It never waits for an exit,
// never retries and never uses SIGKILL; one refusal never stops the others.
//
// Call it on the main thread, where the registry of running applications lives.
class BlockerTerminationService final : public BlockerTerminating {
public:
    // Uses the platform's own identity, registry of applications and process signaller. The
    // protected names are fixed here, with this program's name as `identity` reads it.
    BlockerTerminationService(const ProcessIdentityProbing& identity, const Platform& platform);

    QList<qint32> terminate(const QList<SleepBlocker>& blockers) override;

    const QSet<QString>& protectedProcessNames() const { return m_protectedNames; }

private:
    static const Logger& logger();

    // Whether the blocker was signalled or asked to quit.
    bool terminateOne(const SleepBlocker& blocker);
    bool isStillTheRecordedProcess(const SleepBlocker& blocker) const;
    // True when an application with this pid accepted a quit request; false when there is none
    // or it refused.
    bool requestGracefulQuit(qint32 pid);

    const ProcessIdentityProbing* m_identity;
    const ProcessIdentity* m_self;
    RunningApplications* m_applications;
    ProcessSignaller* m_signaller;
    QSet<QString> m_protectedNames;
};

} // namespace quelvar
