/*
 * Throws the machine's sleep and low-power switches and keeps track of what this run has to undo.
 * Synchronous switches go through runPmset, which logs the request, makes it and sorts the answer;
 * switchLowPowerMode puts the same two logging steps around a request that may be answered later.
 * Setting the sleep-disable flag follows a fixed order: ownership record to disk, switch,
 * watchdog. Releasing it clears the switch first, then the watchdog, then the record. The
 * constructor deals with a leftover flag before it probes for the grant. Installation runs on a
 * serial queue and hands its result back to the service.
 */
#include "services/DavivUzadaduService.h"

#include "foundation/MainThread.h"
#include "foundation/UserDefaults.h"
#include "platform/AdministratorScripts.h"
#include "platform/BundleResources.h"
#include "platform/PowerManagerSwitches.h"
#include "platform/ProcessIdentity.h"
#include "platform/ProcessList.h"
#include "platform/RunningApplications.h"
#include "services/DavivUzadaduInstallScript.h"

#include <QPointer>
#include <QStringList>

#include <limits>

namespace quelvar {

namespace {

// For the static helpers, which have no instance and so no m_log.
const Logger& logger()
{
    // Built on first use. The language makes that initialization thread-safe, which matters
    // because performInstall logs from the install queue.
    static const Logger instance(QStringLiteral("DavivUzadadu"));
    return instance;
}

QString switchValue(bool enabled)
{
    return enabled ? QStringLiteral("1") : QStringLiteral("0");
}

// An owner id outside the 32-bit range cannot name a live process; it reads as no owner.
qint32 storedPID(std::optional<qint64> value)
{
    // The range check comes before the cast, because narrowing would otherwise turn 4294967297
    // into pid 1, which may well be alive.
    if (!value || *value < std::numeric_limits<qint32>::min() || *value > std::numeric_limits<qint32>::max())
        return 0;
    return static_cast<qint32>(*value);
}

} // namespace

DavivUzadaduService::DavivUzadaduService(const Platform& platform, UserDefaults& defaults,
    DisableSleepWatchdogProtocol& watchdog)
    : m_platform(platform)
    , m_defaults(defaults)
    , m_watchdog(watchdog)
    , m_currentPID(static_cast<qint32>(platform.identity->pid()))
{
    // m_isInstalled is still false at this point, so the clean-up calls runPmset directly;
    // setDisableSleep would return before trying the switch.
    clearStaleDisableSleep();
    refreshInstallationStatus();
}

DavivUzadaduService::~DavivUzadaduService() = default;

bool DavivUzadaduService::runPmset(const QString& scope, const QString& key, bool enabled)
{
    const auto description = announceSwitch(scope, key, enabled);
    // A synchronous caller gets a plain yes or no, so notKnownYet counts as false here. For
    // setDisableSleep this means that an unconfirmed release keeps the hold.
    return reportSwitch(description, scope, key, enabled, m_platform.powerSwitches->set(scope, key, enabled)) == SwitchOutcome::done;
}

std::optional<PowerManagerSwitches::Description> DavivUzadaduService::announceSwitch(const QString& scope, const QString& key,
                                                                                    bool enabled)
{
    // Where no command line is run, the log says what is done instead.
    auto description = m_platform.powerSwitches->describe(scope, key, enabled);
    if (description)
        m_log.info("%{public}s — %{public}s", description->name, description->means);
    else
        m_log.info("pmset %{public}s %{public}s %{public}s — invoking via sudo -n", scope, key, switchValue(enabled));
    return description;
}

DavivUzadaduService::SwitchOutcome DavivUzadaduService::reportSwitch(const std::optional<PowerManagerSwitches::Description>& description,
                                                                     const QString& scope, const QString& key, bool enabled,
                                                                     const PowerManagerSwitches::Run& run)
{
    // A request still unanswered is neither done nor failed: the switches carry out what it
    // brings when it comes.
    if (run.pending) {
        const QString name = description ? description->name
                                         : QStringLiteral("pmset %1 %2 %3").arg(scope, key, switchValue(enabled));
        // A pending run that already carries status 0 counts as done; with another status, or
        // none, the outcome stays open.
        if (run.status == 0) {
            m_log.info("%{public}s asked; the answer is taken when it comes", name);
            return SwitchOutcome::done;
        }
        m_log.info("%{public}s not answered yet (%{public}s); what the answer brings is matched to the switch asked for last",
                   name, run.error);
        return SwitchOutcome::notKnownYet;
    }
    if (description) {
        // Without a status there is only run.error to report; a non-zero status means the switch
        // was turned down. Both end as failed and differ only in the log.
        if (!run.status)
            m_log.error("%{public}s failed: %{public}s", description->name, run.error);
        else if (*run.status != 0)
            m_log.error("%{public}s refused: status %{public}d", description->name, *run.status);
        else
            m_log.info("%{public}s OK", description->name);
        return run.status == 0 ? SwitchOutcome::done : SwitchOutcome::failed;
    }
    if (!run.status) {
        m_log.error("pmset exec failed: %{public}s", run.error);
        return SwitchOutcome::failed;
    }
    if (*run.status != 0) {
        m_log.error("pmset %{public}s %{public}s %{bool,public}d failed: status %{public}d", scope, key, enabled, *run.status);
        return SwitchOutcome::failed;
    }
    m_log.info("pmset %{public}s %{public}s %{public}s OK", scope, key, switchValue(enabled));
    return SwitchOutcome::done;
}

bool DavivUzadaduService::probeSudoers()
{
    const auto run = m_platform.powerSwitches->probe();
    // Only a probe that yields no status is logged as an error. A non-zero status just means that
    // the grant is not in place, as before the first installation.
    if (!run.status) {
        m_log.error("DavivUzadadu probe failed: %s", run.error);
        return false;
    }
    return *run.status == 0;
}

bool DavivUzadaduService::needsInstallation() const
{
    return m_platform.powerSwitches->needsInstalledGrant();
}

bool DavivUzadaduService::refreshInstallationStatus()
{
    const bool wasInstalled = m_isInstalled;
    m_isInstalled = probeSudoers();
    // m_isInstalled starts as false, so the first probe leaves a line only when the grant is
    // found.
    if (m_isInstalled != wasInstalled)
        m_log.info("DavivUzadadu installation status: %{public}s",
            m_isInstalled ? QStringLiteral("INSTALLED") : QStringLiteral("NOT INSTALLED"));
    return m_isInstalled;
}

void DavivUzadaduService::writeOwnershipRecord()
{
    UserDefaults::Batch record;
    record.setValue(QString(ownedKey), UserDefaults::Value::fromBool(true));
    record.setValue(QString(ownerPIDKey), UserDefaults::Value::fromInteger(m_currentPID));
    m_defaults.apply(record);
    // On disk before the switch is thrown, not at the end of this turn: a death in between must
    // still leave the record behind.
    m_defaults.flush();
}

void DavivUzadaduService::removeOwnershipRecord()
{
    UserDefaults::Batch record;
    record.remove(QString(ownedKey));
    record.remove(QString(ownerPIDKey));
    m_defaults.apply(record);
}

void DavivUzadaduService::releaseHold()
{
    // Set to false instead of emptied: the flag is known to be off, so a later unforced release
    // returns at once.
    m_lastDisableSleep = false;
    m_holdsDisableSleep = false;
    removeOwnershipRecord();
}

bool DavivUzadaduService::setDisableSleep(bool enabled, bool force)
{
    // An empty m_lastDisableSleep equals neither true nor false, so an uncertain state is never
    // skipped, even without force.
    if (!force && m_lastDisableSleep == enabled)
        return true;

    const QString scope(disableSleepScope);
    const QString key(disableSleepKey);

    if (!enabled) {
        // A flag this run did not set belongs to someone else and is never cleared here.
        if (!m_holdsDisableSleep) {
            // Reported as success without touching the switch, even when forced: force bypasses
            // the remembered state, not the ownership rule.
            m_lastDisableSleep = false;
            return true;
        }
        if (!m_isInstalled || !runPmset(scope, key, false))
            return false; // still held: the record stays, so a later release or the next start retries
        // The lifeline goes only after the flag is cleared. Were it disarmed earlier, a death in
        // between would leave the flag on until the next start.
        m_watchdog.disarm();
        releaseHold();
        return true;
    }

    if (!m_isInstalled)
        return false;
    // Remembered so that a failed repeat, such as a forced call while the flag is already on,
    // keeps the hold and its record. Only a failed first attempt gives them up again.
    const bool wasHeld = m_holdsDisableSleep;
    // The record goes first: should the program die between the switch and the lifeline, the next
    // start still knows the flag is ours to clear.
    m_holdsDisableSleep = true;
    writeOwnershipRecord();
    if (!runPmset(scope, key, true)) {
        if (!wasHeld) {
            m_holdsDisableSleep = false;
            removeOwnershipRecord();
        }
        return false;
    }
    // The flag is on but not yet protected, so the state is uncertain. If the watchdog cannot be
    // armed and the rollback fails too, the empty value lets the next call through whichever state
    // it asks for, and the hold stays for a later release.
    m_lastDisableSleep.reset();
    if (m_watchdog.arm()) {
        m_lastDisableSleep = true;
        return true;
    }
    m_log.error("no disablesleep watchdog — rolling SleepDisabled back");
    if (runPmset(scope, key, false))
        releaseHold();
    return false;
}

void DavivUzadaduService::clearStaleDisableSleep()
{
    if (!m_defaults.boolValue(QString(ownedKey)).value_or(false))
        return;
    const qint32 owner = storedPID(m_defaults.integer(QString(ownerPIDKey)));
    // The record counts as stale when the pid is unusable (0), when it is this process's own, as
    // happens when a number is reused, or when no copy of the program runs under it. If the record
    // names 4711 and a copy runs as 4711, the flag is left alone; if 4711 is now some other
    // program, the flag is cleared.
    if (owner != 0 && owner != m_currentPID && isMirtelRunning(owner)) {
        m_log.info("SleepDisabled belongs to running Mirtel pid %{public}d — leaving it", owner);
        return;
    }
    m_log.error("SleepDisabled left on by a previous run — clearing it");
    if (runPmset(QString(disableSleepScope), QString(disableSleepKey), false)) {
        releaseHold();
        return;
    }
    // This run takes the flag over, so that its own release tries the clearing again.
    m_holdsDisableSleep = true;
    // Rewriting the record replaces the old owner's pid with this one, so another copy that starts
    // meanwhile finds a live owner and leaves the flag alone.
    writeOwnershipRecord();
}

bool DavivUzadaduService::isMirtelRunning(qint32 pid) const
{
    const std::optional<QString> ownIdentifier{QString(bundleIdentifier)};
    for (const auto& application : m_platform.runningApplications->runningApplications()) {
        // The first entry with this pid decides: a listed application with another identifier is
        // not a copy, and its executable is not looked at.
        if (application.pid == pid)
            return application.bundleIdentifier == ownIdentifier;
    }
    // Linux keeps no registry of applications: a process counts as a copy of this program only
    // when it runs the same executable, so a reused pid never does.
    const QString ownExecutable = m_platform.identity->executablePath();
    const auto executable = m_platform.processes->executablePath(pid);
    // An empty own path means it is unknown, and it must not match a process whose path is empty
    // as well.
    return executable && !ownExecutable.isEmpty() && QString::fromUtf8(*executable) == ownExecutable;
}

void DavivUzadaduService::setOnDisableSleepRefusalChanged(std::function<void()> changed)
{
    m_platform.powerSwitches->whenSleepDisableRefusalChanges(&m_lifetime, std::move(changed));
}

std::optional<bool> DavivUzadaduService::isSleepDisabled()
{
    const auto report = m_platform.powerSwitches->readSettings();
    // Output that came with a failing status is not parsed, because text without a SleepDisabled
    // line would read as "not disabled".
    if (!report || report->status != 0) {
        m_log.error("could not read SleepDisabled from %{public}s", m_platform.powerSwitches->settingsReportSource());
        return std::nullopt;
    }
    return parseSleepDisabled(report->output);
}

std::optional<bool> DavivUzadaduService::parseSleepDisabled(const QString& report)
{
    const auto lines = report.split(u'\n', Qt::SkipEmptyParts);
    for (const auto& line : lines) {
        if (!line.contains(QLatin1StringView("SleepDisabled")))
            continue;
        // The first matching line decides. Tabs and runs of spaces are folded first, so
        // `SleepDisabled      1` splits into two words and gives true, while a last word of `0`
        // gives false.
        const auto words = line.simplified().split(u' ', Qt::SkipEmptyParts);
        if (words.size() < 2) {
            logger().error("SleepDisabled line carries no value — treating the veto as unknown");
            return std::nullopt;
        }
        return words.last() != QLatin1StringView("0");
    }
    return false;
}

bool DavivUzadaduService::setLowPowerMode(bool enabled, bool force)
{
    if (!force && m_lastLowPowerMode == enabled)
        return true;
    if (!runPmset(QString(lowPowerModeScope), QString(lowPowerModeKey), enabled))
        return false;
    // Remembered only after success. If the mode is known to be on and switching it off fails, the
    // value stays true, so the next unforced request to switch off is tried again.
    m_lastLowPowerMode = enabled;
    return true;
}

void DavivUzadaduService::switchLowPowerMode(bool enabled, bool force, std::function<void(SwitchOutcome)> completion)
{
    if (!force && m_lastLowPowerMode == enabled) {
        // Nothing is sent, so the completion runs before this call returns.
        completion(SwitchOutcome::done);
        return;
    }
    const QString scope(lowPowerModeScope);
    const QString key(lowPowerModeKey);
    auto description = announceSwitch(scope, key, enabled);
    // The lambda keeps its own copies of all it needs for the report, since this function may have
    // returned by the time the answer comes. m_lifetime goes along because the lambda also uses
    // `this`.
    m_platform.powerSwitches->setLater(scope, key, enabled, &m_lifetime,
        [this, scope, key, enabled, description = std::move(description), completion = std::move(completion)](
            const PowerManagerSwitches::Run& run) {
            const SwitchOutcome outcome = reportSwitch(description, scope, key, enabled, run);
            // Not known yet: the next switch is made whatever this one brings.
            if (outcome == SwitchOutcome::done)
                m_lastLowPowerMode = enabled;
            else if (outcome == SwitchOutcome::notKnownYet)
                m_lastLowPowerMode.reset();
            // Called last, with m_lastLowPowerMode already settled, so a further switch made from
            // inside the completion compares against the right mode. A failed outcome leaves the
            // remembered mode as it was.
            completion(outcome);
        });
}

void DavivUzadaduService::installBundledFragment(std::function<void(DavivUzadaduInstallResult)> completion)
{
    const auto resource = m_platform.bundleResources->path(QString(fragmentResourceName), QString(fragmentResourceExtension));
    if (!resource) {
        // Posted instead of called, so that a missing resource is reported as asynchronously as
        // the other endings.
        MainThread::post(&m_lifetime, [completion = std::move(completion)] {
            completion(DavivUzadaduInstallResult::bundleResourceMissing());
        });
        return;
    }
    AdministratorScripts* scripts = m_platform.administratorScripts;
    // The worker gets only the scripts object and a copy of the path, not `this`, so it touches no
    // member while the administrator is being asked.
    m_installQueue.async<DavivUzadaduInstallResult>(
        [scripts, path = *resource] { return performInstall(*scripts, path); }, &m_lifetime,
        [this, completion = std::move(completion)](DavivUzadaduInstallResult result) {
            // Probed before the completion runs, so the caller already finds isInstalled() up to
            // date. A successful script does not set m_isInstalled by itself; the probe decides.
            if (result.kind() == DavivUzadaduInstallResult::Kind::success)
                refreshInstallationStatus();
            completion(std::move(result));
        });
}

DavivUzadaduInstallResult DavivUzadaduService::performInstall(AdministratorScripts& scripts, const QString& resourcePath)
{
    const QString script = DavivUzadaduInstallScript::buildInstallScript(resourcePath, QString(installedFragmentPath));
    const auto error = scripts.runWithAdministratorPrivileges(DavivUzadaduInstallScript::administratorScriptSource(script));
    if (!error)
        return DavivUzadaduInstallResult::success();
    // A missing number becomes 0, which differs from -128, so such an error counts as a failure
    // and not as a cancellation.
    const qint64 code = error->number.value_or(0);
    const QString message = error->message.value_or(QStringLiteral("unknown"));
    if (code == userCancelledErrorNumber)
        return DavivUzadaduInstallResult::userCancelled();
    logger().error("DavivUzadadu install failed: code=%ld msg=%s", code, message);
    // Lower-cased only for the comparison, so `Parse error` matches too; the result carries the
    // message as it was reported.
    const QString lowered = message.toLower();
    if (lowered.contains(QLatin1StringView("visudo")) || lowered.contains(QLatin1StringView("parse error")))
        return DavivUzadaduInstallResult::validationFailed(message);
    return DavivUzadaduInstallResult::installFailed(message);
}

} // namespace quelvar
