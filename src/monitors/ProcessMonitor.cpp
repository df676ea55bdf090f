/*
 * Keeps one boolean, whether the trigger is on, in step with the running applications and one
 * optional process. Launch and termination signals, the setters and the exit watch all end in
 * recompute(), which reads the registry, works out the value with computeActive() and calls the
 * handler only when it differs from the stored one. The two transient watches clear themselves
 * once their process or application is gone, while the watched identifiers stay until replaced.
 * The listing for the pickers is built afresh at each call and touches none of this state.
 */
#include "monitors/ProcessMonitor.h"

#include "platform/ProcessExitWatcher.h"
#include "platform/ProcessList.h"

#include <QCollator>

#include <algorithm>

namespace quelvar {

namespace {

// An application without a bundle identifier is no particular application, so it never matches
// a watched identifier, not even an empty one.
bool isRunning(const QList<RunningApplication>& running, const QString& bundleID)
{
    return std::any_of(running.cbegin(), running.cend(), [&bundleID](const RunningApplication& application) {
        return application.bundleIdentifier && !application.bundleIdentifier->isEmpty()
            && *application.bundleIdentifier == bundleID;
    });
}

} // namespace

ProcessMonitor::ProcessMonitor(RunningApplications& applications, const ProcessList& processes, ProcessExitWatcher& exitWatcher)
    : m_applications(applications)
    , m_processes(processes)
    , m_exitWatcher(exitWatcher)
{
    // The lambdas capture this with no context object, so Qt cannot drop these connections by
    // itself; the destructor has to.
    m_launchObserver = QObject::connect(&m_applications, &RunningApplications::applicationLaunched, [this] { applicationsChanged(); });
    m_terminateObserver = QObject::connect(&m_applications, &RunningApplications::applicationTerminated, [this] { applicationsChanged(); });
    // Nothing is watched yet, so this comes out false, and no handler can be set to hear of it.
    m_isActive = computeActive(m_applications.runningApplications());
}

ProcessMonitor::~ProcessMonitor()
{
    QObject::disconnect(m_launchObserver);
    QObject::disconnect(m_terminateObserver);
}

void ProcessMonitor::applicationsChanged()
{
    // Runs before the recompute, so a handler that reads isActive() here still sees the value from
    // before this launch or termination.
    if (m_onRunningAppsChanged)
        m_onRunningAppsChanged();
    recompute();
}

void ProcessMonitor::setWatchedBundleIDs(const QSet<QString>& bundleIDs)
{
    m_watchedBundleIDs = bundleIDs;
    recompute();
}

void ProcessMonitor::watchTransientPID(std::optional<qint32> pid)
{
    // The earlier watch goes first, whatever the new pid is. The trigger is worked out only at the
    // end, so replacing one live process with another reports no off and on in between.
    m_pidSource.reset();
    m_transientPID.reset();
    // By POSIX convention zero and negative numbers address process groups, not one process.
    if (pid && *pid > 0 && m_processes.probeSignal(*pid) == ProcessList::SignalProbe::succeeded) {
        const qint32 watched = *pid;
        m_transientPID = watched;
        // The watch belongs to this monitor, so its action never outlives it.
        m_pidSource = m_exitWatcher.watchExit(watched, [this, watched] { handleTransientPIDExit(watched); });
        m_log.info("Watching transient PID %d until it exits", watched);
    }
    recompute();
}

void ProcessMonitor::handleTransientPIDExit(qint32 pid)
{
    // The pid is compared because a newer watch may have replaced the one that reports.
    if (!m_transientPID || *m_transientPID != pid)
        return;
    m_log.info("Transient PID %d exited", pid);
    m_transientPID.reset();
    m_pidSource.reset();
    recompute();
}

void ProcessMonitor::watchTransientBundleID(const std::optional<QString>& bundleID)
{
    m_transientBundleID = bundleID;
    recompute();
}

bool ProcessMonitor::computeActive(const QList<RunningApplication>& running) const
{
    const bool watchedRuns = std::any_of(running.cbegin(), running.cend(), [this](const RunningApplication& application) {
        return application.bundleIdentifier && !application.bundleIdentifier->isEmpty()
            && m_watchedBundleIDs.contains(*application.bundleIdentifier);
    });
    if (watchedRuns)
        return true;
    // Whether the process still runs is its exit watch's business.
    if (m_transientPID)
        return true;
    return m_transientBundleID && isRunning(running, *m_transientBundleID);
}

void ProcessMonitor::recompute()
{
    // One list serves both the expiry check and computeActive(), so the two cannot disagree about
    // what runs.
    const QList<RunningApplication> running = m_applications.runningApplications();
    // Forgotten for good once it is not running: launching the application again does not turn the
    // trigger back on.
    if (m_transientBundleID && !isRunning(running, *m_transientBundleID))
        m_transientBundleID.reset();
    const bool active = computeActive(running);
    if (active == m_isActive)
        return;
    // Stored before the handler is called, so isActive() already agrees with the value passed.
    m_isActive = active;
    m_log.info("Process trigger active=%{bool}d", active);
    if (m_onChanged)
        m_onChanged(active);
}

QList<RunningAppInfo> ProcessMonitor::runningApplications() const
{
    QList<RunningAppInfo> result;
    QSet<QString> listed;
    for (const RunningApplication& application : m_applications.runningApplications()) {
        if (application.activationPolicy != ActivationPolicy::regular)
            continue;
        // An absent identifier becomes an empty one here, so the next check drops both alike.
        RunningAppInfo info{application.bundleIdentifier.value_or(QString()), application.localizedName.value_or(QString()), application.pid};
        if (info.bundleID.isEmpty() || listed.contains(info.bundleID))
            continue;
        listed.insert(info.bundleID);
        result.append(std::move(info));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(result.begin(), result.end(), [&collator](const RunningAppInfo& a, const RunningAppInfo& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return result;
}

} // namespace quelvar
