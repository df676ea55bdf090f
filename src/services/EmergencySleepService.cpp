/*
 * Sends the machine to sleep by one of three routes and reports the outcome as true, false or
 * absent. As root, the configured command runs first and the other routes are the fallback;
 * otherwise a user's request waits without limit, and an unattended one goes out only with consent
 * already granted and waits a bounded time. Both of these claim one shared slot before queueing
 * their work, which is what keeps a second request from piling up behind a hung one. Consent reads
 * run on the calling thread and may start the deciding service and poll it.
 */
#include "services/EmergencySleepService.h"

#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "foundation/MainThread.h"
#include "platform/BoundedProcess.h"
#include "platform/Platform.h"
#include "platform/ProcessIdentity.h"
#include "platform/SystemSleep.h"
#include "platform/UrlOpener.h"

#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

namespace quelvar {

namespace {

// What an unattended request came to, shared by its sender and the request queue: the sender may
// have stopped waiting long before the request returns.
struct UnattendedOutcome {
    // Guards the two results below, which the queue writes and the sender reads.
    std::mutex mutex;
    std::condition_variable finished;
    // The wait tests this flag, so a spurious wake-up, or a notification sent before the wait
    // began, cannot mislead the sender.
    bool isFinished = false;
    // Stays absent when `authorize` refused and nothing was sent.
    std::optional<bool> succeeded;
};

// Turns fractional seconds into whole nanoseconds, dropping any remainder: 0.05 becomes 50,000,000
// ns.
std::chrono::nanoseconds seconds(double value)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(value));
}

} // namespace

EmergencySleepService::EmergencySleepService(const Platform& platform, Settings settings)
    : m_systemSleep(*platform.systemSleep)
    , m_boundedProcess(*platform.boundedProcess)
    , m_identity(*platform.identity)
    , m_clock(*platform.clock)
    , m_urlOpener(*platform.urlOpener)
    , m_settings(std::move(settings))
{
}

EmergencySleepService::~EmergencySleepService() = default;

const Logger& EmergencySleepService::log()
{
    static const Logger logger(QStringLiteral("EmergencySleep"));
    return logger;
}

// Only the status for a service that is down leads to a launch and a retry; any other status, a
// refusal included, is final and returned as read.
qint32 EmergencySleepService::consentStatus(bool askUserIfNeeded)
{
    qint32 status = m_systemSleep.consentStatus(askUserIfNeeded);
    const SystemSleep::Terms terms = m_systemSleep.terms();
    if (status == SystemSleep::kServiceNotRunning) {
        log().info("%s unreadable while %s is down (%s) — %s", terms.consent, terms.service, m_systemSleep.describeStatus(status),
                   terms.launchStartsService ? "starting it and asking again" : "asking again while it may still come up");
        status = statusAfterLaunch(askUserIfNeeded);
    }
    if (status != SystemSleep::kConsentGranted)
        log().info("%s for %s not granted: %s", terms.consent, terms.service, m_systemSleep.describeStatus(status));
    return status;
}

// Launches the service, then alternates a pause with a consent read. With the default 3.0 s limit
// and 0.05 s pause that allows at most about 60 reads.
qint32 EmergencySleepService::statusAfterLaunch(bool askUserIfNeeded)
{
    m_systemSleep.launch();
    const SuspendingInstant deadline = m_clock.suspendingNow().advanced(m_settings.launchTimeout);
    for (;;) {
        // The deadline is tested before the pause, so the last read may come slightly after it, by
        // one pause plus the time the read takes.
        if (!(m_clock.suspendingNow() < deadline)) {
            const SystemSleep::Terms terms = m_systemSleep.terms();
            log().error("%s did not come up in time — %s is unreadable right now", terms.service, terms.consent);
            return SystemSleep::kServiceNotRunning;
        }
        std::this_thread::sleep_for(seconds(m_settings.pollInterval));
        const qint32 status = m_systemSleep.consentStatus(askUserIfNeeded);
        if (status != SystemSleep::kServiceNotRunning)
            return status;
    }
}

// Reports the first obstacle found. The slot is checked first because that is quick, while the
// consent read may have to launch the service and wait for it.
std::optional<UnattendedSleepObstacle> EmergencySleepService::unattendedSleepObstacle()
{
    if (isSleepRequestInFlight())
        return UnattendedSleepObstacle::sendPending();
    const qint32 status = consentStatus(false);
    if (status == SystemSleep::kConsentGranted)
        return std::nullopt;
    // A status that maps to no known consent state is reported as unreadable rather than as a
    // refusal.
    if (const std::optional<AutomationConsent> consent = automationConsent(status))
        return UnattendedSleepObstacle::missingConsent(*consent);
    return UnattendedSleepObstacle::consentUnreadable();
}

bool EmergencySleepService::runSleepRequest()
{
    // The override replaces only the request itself; consent is still read from the platform.
    if (m_settings.sleepRequest)
        return m_settings.sleepRequest();
    QString failure;
    if (m_systemSleep.requestSleep(failure))
        return true;
    log().error("%s sleep failed: %{public}s", m_systemSleep.terms().service, failure);
    return false;
}

bool EmergencySleepService::runRootSleepCommand()
{
    const std::optional<BoundedProcess::Result> result =
        m_boundedProcess.run(m_settings.rootSleepCommand, m_settings.rootSleepArguments, kRootSleepTimeout);
    // An absent result means the command did not finish, so success needs both a result and status
    // 0. On false, `sleepNow` carries on with the ordinary request.
    if (result && result->status == 0)
        return true;
    log().error("%{public}s did not put the machine to sleep (%{public}s) — sending the sleep request instead",
                m_settings.rootSleepCommand,
                result ? QStringLiteral("status %1").arg(result->status) : QStringLiteral("it did not run to its end"));
    return false;
}

// Testing and setting happen under one lock, so of two callers arriving together exactly one gets
// true. Whoever gets true owes a matching `releaseRequestSlot`.
bool EmergencySleepService::claimRequestSlot()
{
    std::lock_guard lock(m_inFlightLock);
    if (m_requestInFlight)
        return false;
    m_requestInFlight = true;
    return true;
}

void EmergencySleepService::releaseRequestSlot()
{
    std::lock_guard lock(m_inFlightLock);
    m_requestInFlight = false;
}

// The answer may be outdated once the lock is dropped; a sender must rely on `claimRequestSlot`
// instead.
bool EmergencySleepService::isSleepRequestInFlight() const
{
    std::lock_guard lock(m_inFlightLock);
    return m_requestInFlight;
}

bool EmergencySleepService::runInteractiveSleep()
{
    Q_ASSERT_X(!MainThread::isCurrent(), "EmergencySleepService::runInteractiveSleep",
               "the main thread never waits for the sleep request queue");
    if (!claimRequestSlot()) {
        log().error("a %s sleep is already out — not sending a second one from the menu", m_systemSleep.terms().service);
        return false;
    }
    // The user asked for it, so the caller waits however long the request takes.
    auto delivered = std::make_shared<std::promise<bool>>();
    std::future<bool> result = delivered->get_future();
    m_requestQueue.async([this, delivered] { delivered->set_value(runSleepRequest()); });
    bool succeeded = false;
    try {
        succeeded = result.get();
    } catch (const std::future_error&) {
        // The service went while the request waited its turn: nothing was sent.
    }
    releaseRequestSlot();
    return succeeded;
}

std::optional<bool> EmergencySleepService::runUnattendedSleep(std::function<bool()> authorize,
                                                              std::function<void(std::optional<bool>)> ended)
{
    Q_ASSERT_X(!MainThread::isCurrent(), "EmergencySleepService::runUnattendedSleep",
               "the main thread never waits for the sleep request queue");
    if (!claimRequestSlot()) {
        log().error("previous unattended %s sleep has not returned — not stacking another", m_systemSleep.terms().service);
        if (ended)
            ended(false);
        return false;
    }
    // Shared ownership lets the queue write its result even after the sender has timed out and
    // returned.
    auto outcome = std::make_shared<UnattendedOutcome>();
    // The queue is the first member to go and lets a request under way finish, so `this` is alive
    // whenever this runs.
    m_requestQueue.async([this, outcome, authorize = std::move(authorize), ended = std::move(ended)] {
        std::optional<bool> succeeded;
        // Asked here on the queue, right before sending, so a change of mind while the request
        // waited its turn still counts.
        if (!authorize || authorize())
            succeeded = runSleepRequest();
        {
            std::lock_guard lock(outcome->mutex);
            outcome->succeeded = succeeded;
        }
        // The slot is freed before `ended` runs, so a handler may already send a new request. The
        // sender is woken last, so when it returns in time `ended` has already run.
        releaseRequestSlot();
        if (ended)
            ended(succeeded);
        {
            std::lock_guard lock(outcome->mutex);
            outcome->isFinished = true;
        }
        outcome->finished.notify_all();
    });

    std::unique_lock lock(outcome->mutex);
    if (outcome->finished.wait_for(lock, seconds(m_settings.sendTimeout), [&] { return outcome->isFinished; }))
        return outcome->succeeded;
    lock.unlock();

    // The request stays out, so every later one is refused until it returns and reports through
    // `ended`.
    log().error("unattended %s sleep did not return within 10 s — the unattended path stays shut until it does",
                m_systemSleep.terms().service);
    // The weak pointer is checked on the main thread, when the posted call runs, so a service
    // destroyed in between is not touched.
    MainThread::post([this, alive = std::weak_ptr<int>(m_lifetime)] {
        if (alive.lock() && m_onStalled)
            m_onStalled();
    });
    return false;
}

std::optional<bool> EmergencySleepService::sleepNow(bool interactive, std::function<bool()> authorize,
                                                    std::function<void(std::optional<bool>)> ended)
{
    // Reports and returns the same outcome. The unattended route bypasses it and hands `ended` on
    // instead, so that no outcome is reported twice.
    const auto finish = [&ended](std::optional<bool> outcome) {
        if (ended)
            ended(outcome);
        return outcome;
    };
    if (m_identity.userId() == 0) {
        // If the root command then fails and the unattended route follows, `authorize` is asked a
        // second time on the queue.
        if (authorize && !authorize())
            return finish(std::nullopt);
        if (runRootSleepCommand())
            return finish(true);
    }
    // Here neither consent nor `authorize` is checked first: the user asked for this sleep.
    if (interactive)
        return finish(runInteractiveSleep());
    // Nobody is there to answer a consent prompt, so an unattended sleep never asks.
    if (consentStatus(false) == SystemSleep::kConsentGranted)
        return runUnattendedSleep(std::move(authorize), std::move(ended));
    const SystemSleep::Terms terms = m_systemSleep.terms();
    log().error("no %s and nobody here to grant it — skipping %s rather than blocking on %s", terms.consent, terms.service, terms.prompt);
    return finish(false);
}

void EmergencySleepService::openAutomationSettings()
{
    if (!canOpenAutomationSettings()) {
        log().info("No settings page grants the permission to suspend here: %s decides it", m_systemSleep.terms().service);
        return;
    }
    // Strict parsing rejects a malformed address instead of repairing it, and nothing is opened
    // then.
    const QUrl address(m_settings.automationSettingsAddress, QUrl::StrictMode);
    if (!address.isValid())
        return;
    if (!m_urlOpener.openURL(address))
        log().error("Could not open the settings page of the sleep consent at %{public}s", m_settings.automationSettingsAddress);
}

} // namespace quelvar
