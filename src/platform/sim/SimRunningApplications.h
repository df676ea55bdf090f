#pragma once

#include "platform/RunningApplications.h"

#include <QSet>

namespace quelvar {

// A registry of running applications that tests drive: launching and terminating an
// application changes the list and emits the notification, in the registry's order.
class SimRunningApplications final : public RunningApplications {
    Q_OBJECT
public:
    using RunningApplications::RunningApplications;

    bool isReported() const override { return m_reported; }
    QList<RunningApplication> runningApplications() const override { return m_applications; }
    // Recorded; accepted unless the test made the application refuse. The application keeps
    // running until the test terminates it.
    bool requestTermination(const RunningApplication& application) override;

    // Appends the application and announces its launch.
    void launch(const RunningApplication& application);
    // Removes the first application with this pid and announces its termination; unknown pids
    // are ignored.
    void terminate(qint32 pid);
    // Replaces the list without any notification, as if the applications were already running.
    void setApplications(const QList<RunningApplication>& applications) { m_applications = applications; }
    void setRefusesTermination(qint32 pid, bool refuses);
    // Whether the registry counts as one the system keeps; it does unless switched off, as for a
    // system that has none.
    void setReported(bool reported) { m_reported = reported; }

    // The pids asked to quit, in order.
    QList<qint32> terminationRequests() const { return m_terminationRequests; }

private:
    QList<RunningApplication> m_applications;
    QSet<qint32> m_refusing;
    QList<qint32> m_terminationRequests;
    bool m_reported = true;
};

} // namespace quelvar
