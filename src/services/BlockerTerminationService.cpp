#include "services/BlockerTerminationService.h"

#include "services/ProtectedProcesses.h"
#include "foundation/Logger.h"
#include "platform/Platform.h"
#include "platform/ProcessIdentity.h"
#include "platform/ProcessSignaller.h"
#include "platform/RunningApplications.h"
#include "services/ProcessIdentityProbing.h"

#include <map>

namespace quelvar {

BlockerTerminationService::BlockerTerminationService(const ProcessIdentityProbing& identity, const Platform& platform)
    : m_identity(&identity)
    , m_self(platform.identity)
    , m_applications(platform.runningApplications)
    , m_signaller(platform.processSignaller)
    , m_protectedNames(quelvar::protectedProcessNames(identity.processName(static_cast<qint32>(platform.identity->pid()))))
{
    Q_ASSERT(m_self && m_applications && m_signaller);
}

const Logger& BlockerTerminationService::logger()
{
    static const Logger instance(QStringLiteral("EmergencySleep"));
    return instance;
}

QList<qint32> BlockerTerminationService::terminate(const QList<SleepBlocker>& blockers)
{
    // One entry per pid, the last listing winning; the map keeps them in ascending order.
    std::map<qint32, SleepBlocker> candidates;
    for (const SleepBlocker& blocker : blockers) {
        if (blocker.pid > 0 && !blocker.processName.isEmpty() && blocker.isOwnedByCurrentUser
            && !m_protectedNames.contains(blocker.processName))
            candidates.insert_or_assign(blocker.pid, blocker);
    }

    QList<qint32> signalled;
    for (const auto& [pid, blocker] : candidates) {
        if (terminateOne(blocker))
            signalled.append(pid);
    }
    return signalled;
}

bool BlockerTerminationService::terminateOne(const SleepBlocker& blocker)
{
    const qint32 pid = blocker.pid;
    // Never reached through terminate(), which drops such ids; kept as the last defence, since a
    // signal to 0 or below reaches a process group or every process.
    if (pid < 1) {
        logger().error("refusing to signal pid %d — would broadcast, not target", pid);
        return false;
    }
    const auto logRecycled = [&] {
        logger().error("pid %d is no longer %{public}s — skipping rather than signalling a recycled PID", pid, blocker.processName);
    };
    // Without a recorded start the holder cannot be told from a later process with its id.
    if (blocker.startTime == 0) {
        logRecycled();
        return false;
    }
    // Held before its identity is checked, so the signal reaches the process that was checked or
    // fails; it never reaches a successor that took the id in between.
    const ProcessSignaller::Pin pin = m_signaller->pin(pid);
    if (!pin.process) {
        logger().error("SIGTERM to pid %d failed: errno %d", pid, pin.error);
        return false;
    }
    if (!isStillTheRecordedProcess(blocker)) {
        logRecycled();
        return false;
    }
    if (requestGracefulQuit(pid))
        return true;
    if (const int error = pin.process->terminate(); error != 0) {
        logger().error("SIGTERM to pid %d failed: errno %d", pid, error);
        return false;
    }
    logger().info("SIGTERM sent to blocker pid %d", pid);
    return true;
}

bool BlockerTerminationService::isStillTheRecordedProcess(const SleepBlocker& blocker) const
{
    const QString name = m_identity->processName(blocker.pid);
    const auto info = m_identity->procInfo(blocker.pid);
    // The command name is not compared: the process name and the start time already tell.
    return info && name == blocker.processName && info->uid == m_self->userId() && info->startTime == blocker.startTime;
}

bool BlockerTerminationService::requestGracefulQuit(qint32 pid)
{
    for (const RunningApplication& application : m_applications->runningApplications()) {
        if (application.pid != pid || application.isTerminated)
            continue;
        if (m_applications->requestTermination(application)) {
            logger().info("requested graceful quit of blocker pid %d", pid);
            return true;
        }
        logger().error("graceful quit refused for pid %d — falling back to SIGTERM", pid);
        return false;
    }
    // A daemon or command-line process: no application to ask.
    return false;
}

} // namespace quelvar
