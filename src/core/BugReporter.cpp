/*
 * Builds the live-state lines of a bug report and hands them to the report service. Each sending
 * gathers the lines afresh from the state object and the injected readings. The gathering and
 * describing functions work only on their arguments, so they need no reporter object. A reporter
 * keeps references to the state and the service, so both must outlive it.
 */
#include "core/BugReporter.h"

#include "core/AppState.h"
#include "core/WorkTriggerStatus.h"
#include "monitors/IOPMRootDomain.h"
#include "platform/RootPowerDomain.h"
#include "services/BugReportService.h"
#include "services/DavivUzadaduServiceProtocol.h"

#include <algorithm>

namespace quelvar {

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

QString quoted(const QString& text)
{
    QString escaped = text;
    // Backslashes are doubled first; in the other order the backslash put before each quote would
    // be doubled too. So a"b ends up as "a\"b" with its outer quotes.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

} // namespace

BugReporter::BugReporter(const AppState& state, BugReportService& service, Readings readings)
    : m_state(state)
    , m_service(service)
    , m_readings(std::move(readings))
{
}

void BugReporter::sendBugReport()
{
    m_service.report(diagnosticsState(m_state, m_readings));
}

QString BugReporter::describe(const WorkTriggerStatus& status)
{
    // Names and paths are quoted, so a comma or bracket inside one does not read as part of the
    // list.
    QStringList processes;
    for (const WorkingProcess& process : status.sample.processes)
        processes.append(QStringLiteral("WorkingProcess(pid: %1, name: %2, path: %3)")
                             .arg(QString::number(process.pid), quoted(process.name), quoted(process.path)));
    // A missing rate prints as nil, which keeps it apart from a measured 0.
    const std::optional<double> upload = status.sample.uploadBytesPerSecond;
    return QStringLiteral("WorkTriggerStatus(phase: %1, sample: WorkSample(processes: [%2], uploadBytesPerSecond: %3))")
        .arg(status.phase.description(), processes.join(QStringLiteral(", ")),
             upload ? QString::number(*upload, 'g', QLocale::FloatingPointShortest) : QStringLiteral("nil"));
}

QList<std::pair<QString, QString>> BugReporter::diagnosticsState(const AppState& state, const Readings& readings)
{
    QStringList reasons;
    for (const ActivationReason reason : state.activeReasons())
        reasons.append(rawValue(reason));
    // Sorted by text, so the same set of reasons gives the same line whatever order the state
    // lists them in.
    std::sort(reasons.begin(), reasons.end());

    // Empty both without a power domain and when the flag cannot be read; the line below then says
    // "unknown" rather than "no".
    const std::optional<bool> sleepDisabled = readings.rootPowerDomain
        ? IOPMRootDomain::boolProperty(*readings.rootPowerDomain, QString::fromLatin1(RootPowerDomain::kSleepDisabledKey))
        : std::nullopt;
    const BatteryMonitor::State battery = state.batteryState();

    return {
        {QStringLiteral("isActive"), yesNo(state.isActive())},
        {QStringLiteral("activeReasons"), reasons.join(QStringLiteral(", "))},
        {QStringLiteral("workStatus"), describe(state.workStatus())},
        {QStringLiteral("isLidClosed"), yesNo(state.isLidClosed())},
        {QStringLiteral("lid closing sleeps"),
         readings.clamshellCausesSleep ? yesNo(readings.clamshellCausesSleep()) : QStringLiteral("unknown")},
        {QStringLiteral("sleep disabled with the lid closed"), sleepDisabled ? yesNo(*sleepDisabled) : QStringLiteral("unknown")},
        {QStringLiteral("battery"), battery.hasBattery
             ? QStringLiteral("%1%, AC %2").arg(QString::number(battery.percentage), yesNo(battery.isOnACPower))
             : QStringLiteral("none")},
        {QStringLiteral("DavivUzadadu installed"), yesNo(state.davivUzadadu().isInstalled())},
        {QStringLiteral("may put the machine to sleep"), caseName(state.automationConsent())},
    };
}

} // namespace quelvar
