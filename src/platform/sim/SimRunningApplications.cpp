/*
 * Keeps the application list in launch order and changes it before emitting, so a slot that reads
 * the list sees the new state. A termination request only leaves a record; terminate() is what
 * ends an application.
 */
#include "platform/sim/SimRunningApplications.h"

#include <algorithm>

namespace quelvar {

void SimRunningApplications::launch(const RunningApplication& application)
{
    m_applications.append(application);
    Q_EMIT applicationLaunched(application);
}

void SimRunningApplications::terminate(qint32 pid)
{
    const auto it = std::find_if(m_applications.begin(), m_applications.end(), [pid](const RunningApplication& a) { return a.pid == pid; });
    if (it == m_applications.end())
        return;
    // Copied before the erase invalidates the iterator; the signal carries this copy, marked
    // terminated.
    RunningApplication ended = *it;
    m_applications.erase(it);
    ended.isTerminated = true;
    Q_EMIT applicationTerminated(ended);
}

bool SimRunningApplications::requestTermination(const RunningApplication& application)
{
    // Refused requests are recorded too.
    m_terminationRequests.append(application.pid);
    return !m_refusing.contains(application.pid);
}

void SimRunningApplications::setRefusesTermination(qint32 pid, bool refuses)
{
    if (refuses)
        m_refusing.insert(pid);
    else
        m_refusing.remove(pid);
}

} // namespace quelvar
