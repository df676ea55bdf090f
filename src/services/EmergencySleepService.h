#pragma once

#include "foundation/SerialQueue.h"
#include "services/EmergencySleepServiceProtocol.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace quelvar {

class BoundedProcess;
class Clock;
class Logger;
class ProcessIdentity;
class SystemSleep;
class UrlOpener;
struct Platform;

// How an `EmergencySleepService` waits, and what it runs.
struct EmergencySleepSettings {
    double launchTimeout = 3.0; // seconds to wait for the deciding service to come up
    double pollInterval = 0.05; // pause between consent reads while waiting for it
    double sendTimeout = 10.0; // how long an unattended sender waits for its request
    // Replaces the platform's sleep request when set: true when delivered.
    std::function<bool()> sleepRequest;
    // What runs first when the program runs as root (an absolute path, never looked up).
    QString rootSleepCommand = QStringLiteral("/usr/bin/systemctl");
    QStringList rootSleepArguments = {QStringLiteral("suspend")};
    // The settings page where the consent to sleep the machine is given, as an address the desktop
    // opens; empty where there is none. Empty by default: on Linux the consent is logind's answer
    // to whether this session may suspend, drawn from its polkit rules and the hardware, and no
    // desktop settings page changes it. With no address nothing is opened and the settings offer
    // no button that would pretend to lead there.
    QString automationSettingsAddress;
};

// Puts the machine to sleep without administrator rights and reads whether it may. Requests go
// out one at a time on the service's own queue: while one is out every other is refused, and an
// unattended caller waits a bounded time for its request. Run as root, it first tries the root
// sleep command. The consent is read without asking anybody; when the deciding service is down it
// is started and asked again until it answers or the launch time-out passes.
class EmergencySleepService final : public EmergencySleepServiceProtocol {
public:
    static constexpr const char* kQueueLabel = "com.mirtel.EmergencySleep.applescript";
    static constexpr double kRootSleepTimeout = 5.0;

    using Settings = EmergencySleepSettings;

    // Uses the platform's sleep, command runner, identity, clock and address opener, which must
    // outlive the service.
    explicit EmergencySleepService(const Platform& platform, Settings settings = {});
    // Drops requests that have not started; one under way is let finish first.
    ~EmergencySleepService() override;
    EmergencySleepService(const EmergencySleepService&) = delete;
    EmergencySleepService& operator=(const EmergencySleepService&) = delete;

    qint32 consentStatus(bool askUserIfNeeded) override;
    std::optional<UnattendedSleepObstacle> unattendedSleepObstacle() override;
    std::optional<bool> sleepNow(bool interactive, std::function<bool()> authorize,
                                 std::function<void(std::optional<bool>)> ended) override;
    bool runInteractiveSleep() override;
    std::optional<bool> runUnattendedSleep(std::function<bool()> authorize,
                                           std::function<void(std::optional<bool>)> ended) override;
    bool canOpenAutomationSettings() const override { return !m_settings.automationSettingsAddress.isEmpty(); }
    void openAutomationSettings() override;
    bool isSleepRequestInFlight() const override;
    void setOnUnattendedSendStalled(std::function<void()> onStalled) override { m_onStalled = std::move(onStalled); }

    const Settings& settings() const { return m_settings; }

private:
    static const Logger& log();

    // On the request queue: the request itself; true when delivered.
    bool runSleepRequest();
    bool runRootSleepCommand();
    qint32 statusAfterLaunch(bool askUserIfNeeded);
    // Marks a request as out; false when one already is.
    bool claimRequestSlot();
    void releaseRequestSlot();

    SystemSleep& m_systemSleep;
    BoundedProcess& m_boundedProcess;
    const ProcessIdentity& m_identity;
    const Clock& m_clock;
    UrlOpener& m_urlOpener;
    const Settings m_settings;
    std::function<void()> m_onStalled;
    mutable std::mutex m_inFlightLock;
    bool m_requestInFlight = false; // guarded by m_inFlightLock
    // Calls posted to the main thread hold this weakly, so they do nothing once the service is gone.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    // Last, so it goes first: a request under way finishes while everything it uses still exists.
    SerialQueue m_requestQueue{QString::fromLatin1(kQueueLabel)};
};

} // namespace quelvar
