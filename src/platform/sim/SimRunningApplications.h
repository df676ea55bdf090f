#pragma once

#include "platform/RunningApplications.h"

namespace quelvar {

// A registry of running applications that tests drive: launching and terminating an
// application changes the list and emits the notification, in the registry's order.
class SimRunningApplications final : public RunningApplications {
    Q_OBJECT
public:
    using RunningApplications::RunningApplications;

    QList<RunningApplication> runningApplications() const override { return m_applications; }

    // Appends the application and announces its launch.
    void launch(const RunningApplication& application);
    // Removes the first application with this pid and announces its termination; unknown pids
    // are ignored.
    void terminate(qint32 pid);
    // Replaces the list without any notification, as if the applications were already running.
    void setApplications(const QList<RunningApplication>& applications) { m_applications = applications; }

private:
    QList<RunningApplication> m_applications;
};

} // namespace quelvar
