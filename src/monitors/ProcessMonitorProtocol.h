#pragma once

#include "monitors/RunningAppInfo.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace quelvar {

// What the state object needs of the process monitor.
class ProcessMonitorProtocol {
public:
    virtual ~ProcessMonitorProtocol() = default;

    virtual bool isActive() const = 0;
    // Called with the new value whenever isActive() changes.
    virtual void setOnChanged(std::function<void(bool)> onChanged) = 0;
    // Called on every application launch and termination.
    virtual void setOnRunningAppsChanged(std::function<void()> onRunningAppsChanged) = 0;

    virtual void setWatchedBundleIDs(const QSet<QString>& bundleIDs) = 0;
    // Absent ends any watch of a single process.
    virtual void watchTransientPID(std::optional<qint32> pid) = 0;
    // Absent clears the application watched for one occasion.
    virtual void watchTransientBundleID(const std::optional<QString>& bundleID) = 0;
    // Works out the trigger again from what runs now.
    virtual void recompute() = 0;

    virtual QList<RunningAppInfo> runningApplications() const = 0;
};

} // namespace quelvar
