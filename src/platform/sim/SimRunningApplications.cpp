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
    RunningApplication ended = *it;
    m_applications.erase(it);
    ended.isTerminated = true;
    Q_EMIT applicationTerminated(ended);
}

} // namespace quelvar
