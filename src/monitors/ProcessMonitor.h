#pragma once

#include "foundation/Logger.h"
#include "monitors/ProcessMonitorProtocol.h"
#include "platform/RunningApplications.h"

#include <QMetaObject>

#include <memory>

namespace quelvar {

class ProcessExitWatch;
class ProcessExitWatcher;
class ProcessList;

// Decides whether the watched-application trigger is on: while an application the user watches
// runs, while one process chosen from the menu has not exited, or while an application chosen for
// one occasion still runs. Also lists the running regular applications for the pickers.
// Main thread only.
class ProcessMonitor final : public ProcessMonitorProtocol {
public:
    ProcessMonitor(RunningApplications& applications, const ProcessList& processes, ProcessExitWatcher& exitWatcher);
    ~ProcessMonitor() override;
    ProcessMonitor(const ProcessMonitor&) = delete;
    ProcessMonitor& operator=(const ProcessMonitor&) = delete;

    bool isActive() const override { return m_isActive; }
    void setOnChanged(std::function<void(bool)> onChanged) override { m_onChanged = std::move(onChanged); }
    void setOnRunningAppsChanged(std::function<void()> onRunningAppsChanged) override
    {
        m_onRunningAppsChanged = std::move(onRunningAppsChanged);
    }

    void setWatchedBundleIDs(const QSet<QString>& bundleIDs) override;
    // Watches only a live process this user may signal; anything else is dropped silently.
    void watchTransientPID(std::optional<qint32> pid) override;
    // An application that is not running is dropped at once.
    void watchTransientBundleID(const std::optional<QString>& bundleID) override;
    void recompute() override;
    // The exit of the watched process; a late exit of an earlier watch is ignored.
    void handleTransientPIDExit(qint32 pid);

    // Regular applications with a bundle identifier, the first of each identifier, sorted by
    // name without regard to case (equal names keep the registry's order).
    QList<RunningAppInfo> runningApplications() const override;

    const QSet<QString>& watchedBundleIDs() const { return m_watchedBundleIDs; }
    std::optional<qint32> transientPID() const { return m_transientPID; }
    std::optional<QString> transientBundleID() const { return m_transientBundleID; }

private:
    bool computeActive(const QList<RunningApplication>& running) const;
    void applicationsChanged();

    RunningApplications& m_applications;
    const ProcessList& m_processes;
    ProcessExitWatcher& m_exitWatcher;
    Logger m_log{QStringLiteral("ProcessMonitor")};

    bool m_isActive = false;
    std::function<void(bool)> m_onChanged;
    std::function<void()> m_onRunningAppsChanged;
    QSet<QString> m_watchedBundleIDs;
    QMetaObject::Connection m_launchObserver;
    QMetaObject::Connection m_terminateObserver;
    std::unique_ptr<ProcessExitWatch> m_pidSource;
    std::optional<qint32> m_transientPID;
    std::optional<QString> m_transientBundleID;
};

} // namespace quelvar
