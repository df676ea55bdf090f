/*
 * Provides a host for EmergencyPowerController whose surroundings are plain public fields. A test
 * sets the readings and service answers, attaches the services, lets the controller act, and then
 * reads the counters and lists. The nested services do nothing real: they count or record selected
 * calls and return fixed or scripted values. The controller reaches the monitor, sleep service and
 * terminator through pointers that stay null until they are attached.
 */
#pragma once

#include "core/EmergencyEscalationHost.h"
#include "core/EmergencyPowerController.h"
#include "monitors/SleepBlockerMonitorProtocol.h"
#include "services/AudioFeedbackServiceProtocol.h"
#include "services/BlockerTerminating.h"
#include "services/DavivUzadaduServiceProtocol.h"
#include "services/EmergencySleepServiceProtocol.h"

#include <QList>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

namespace quelvar::test {

// The state object as the emergency controller sees it, with scripted services, recording what
// the controller asks of it. Its blocker refresh answers at once, and it does for the alarm and the
// sleep outcome what the state object does, so the whole escalation runs inside `checkEscalation`
// when the controller's runner is inline.
class FakeEscalationHost final : public EmergencyEscalationHost {
public:
    // The sound service to give the controller.
    struct Audio final : AudioFeedbackServiceProtocol {
        void playLidCloseSound(float) override {}
        void playHeartbeatPip(float) override {}
        // Reports success, which is what makes the host mark the alarm active; a second request is
        // then stopped in the host and does not raise this count.
        bool startEmergencyAlarm(float) override
        {
            ++starts;
            return true;
        }
        void stopEmergencyAlarm() override { ++stops; }
        int starts = 0;
        int stops = 0;
    };

    struct Monitor final : SleepBlockerMonitorProtocol {
        QList<SleepBlocker> currentBlockers() const override
        {
            ++reads;
            return blockers;
        }
        QList<SleepBlocker> blockers;
        // Mutable because the read that counts itself is const, and atomic so that a read made on
        // another thread is counted without a data race.
        mutable std::atomic<int> reads = 0;
    };

    // Only the obstacle is scripted here. The sleep calls return false without using their
    // callbacks, because the outcome of an unattended sleep is scripted on the host, with
    // sleepSucceeds.
    struct SleepService final : EmergencySleepServiceProtocol {
        qint32 consentStatus(bool) override { return 0; }
        std::optional<UnattendedSleepObstacle> unattendedSleepObstacle() override
        {
            ++obstacleReads;
            return obstacle;
        }
        std::optional<bool> sleepNow(bool, std::function<bool()>, std::function<void(std::optional<bool>)>) override
        {
            return false;
        }
        bool runInteractiveSleep() override { return false; }
        std::optional<bool> runUnattendedSleep(std::function<bool()>, std::function<void(std::optional<bool>)>) override
        {
            return false;
        }
        void openAutomationSettings() override {}
        bool isSleepRequestInFlight() const override { return false; }
        void setOnUnattendedSendStalled(std::function<void()>) override {}

        // Empty means that nothing stands in the way of an unattended sleep.
        std::optional<UnattendedSleepObstacle> obstacle;
        int obstacleReads = 0;
    };

    struct Terminator final : BlockerTerminating {
        QList<qint32> terminate(const QList<SleepBlocker>& blockers) override
        {
            calls.append(blockers);
            return answer;
        }
        // Returned whatever blockers were passed in; it is empty unless a test fills it, and does
        // not follow from the list given to terminate.
        QList<qint32> answer;
        QList<QList<SleepBlocker>> calls;
    };

    struct SleepControl final : DavivUzadaduServiceProtocol {
        bool isInstalled() const override { return installed; }
        // Records the request and reports success but keeps no state: isSleepDisabled goes on
        // answering false after a call with true. Tests should look at the recorded pairs, enabled
        // first and force second.
        bool setDisableSleep(bool enabled, bool force) override
        {
            calls.append({enabled, force});
            return true;
        }
        std::optional<bool> isSleepDisabled() override { return false; }
        bool refreshInstallationStatus() override { return installed; }
        void installBundledFragment(std::function<void(DavivUzadaduInstallResult)>) override {}
        bool setLowPowerMode(bool, bool) override { return true; }

        bool installed = true;
        QList<std::pair<bool, bool>> calls;
    };

    // Only stores the references. Before attachEmergencyPower has run, the service accessors
    // return null and a blocker refresh answers with an empty list.
    FakeEscalationHost(EmergencyPowerController& controller, const Clock& clock);

    // Attaches the services and becomes the controller's host, as the coordinator has it done.
    void attachOwnServices() { attachEmergencyPower(monitor, sleepService, terminator); }

    // Returns what was attached last, which may be a test's own service instead of the monitor
    // member.
    SleepBlockerMonitorProtocol* sleepBlockerMonitor() const override { return m_monitor; }
    EmergencySleepServiceProtocol* emergencySleep() const override { return m_sleepService; }
    BlockerTerminating* blockerTerminator() const override { return m_terminator; }
    DavivUzadaduServiceProtocol& davivUzadadu() const override { return sleepControl; }
    bool emergencyPowerEnabled() const override { return enabled; }
    BatteryMonitor::State batteryState() const override { return battery; }
    qint64 effectiveForceSleepPercent() const override { return forceSleepPercent; }
    qint64 effectiveTerminateBlockersPercent() const override { return terminatePercent; }
    bool isSleepUnderWay() const override { return sleepUnderWay; }
    std::function<ContinuousInstant()> blockerReadClock() const override;

    qint64 latestConsentReadTicket() const override { return latestTicket; }
    void setLatestConsentReadTicket(qint64 ticket) override { latestTicket = ticket; }
    void refreshSleepBlockers(std::function<void(const QList<SleepBlocker>&)> then) override;
    bool noteBlockerRead(const BlockerRead& read) override;
    SleepVetoState readSleepVeto() override;
    // Keeps each result with its ticket and does not compare it with latestTicket, so a test also
    // sees a consent published under an old ticket.
    void publishConsent(AutomationConsent consent, qint64 ticket) override { published.append({consent, ticket}); }
    void startEmergencyAlarm(const QString& reason) override;
    // Only counted: no state is worked out again, so nothing the controller reads changes through
    // this call.
    void reevaluateState() override { ++reevaluations; }
    void sleepUnattended(SuspendingInstant now, std::function<void(bool)> completion) override;
    void sendEmergencyBlockersTerminated(const QStringList& names) override { terminatedNotices.append(names); }
    void sendEmergencySleep(qint64 percent, const QStringList& blockerNames) override
    {
        sleepNotices.append({percent, blockerNames});
    }
    void attachEmergencyPower(SleepBlockerMonitorProtocol& blockerMonitor, EmergencySleepServiceProtocol& emergencySleep,
                              BlockerTerminating& blockerTerminator) override;
    void handleSystemDidWake(SuspendingInstant now) override;

    // The controller and clock are held by reference and must outlive the host.
    EmergencyPowerController& controller;
    const Clock& clock;
    Monitor monitor;
    SleepService sleepService;
    Terminator terminator;
    // Mutable because the const accessor hands out a reference through which calls are recorded.
    mutable SleepControl sleepControl;

    // Settings and readings: emergency on, 4 % on battery, force-sleep level 5, no terminate level.
    bool enabled = true;
    BatteryMonitor::State battery{4, false, false, true, std::nullopt};
    qint64 forceSleepPercent = 5;
    // By the policy's rules, 4 % with levels 5 and 0 means sleep without terminating blockers; a
    // terminate level of 5 would put 4 % below both and terminate them first.
    qint64 terminatePercent = 0;
    bool sleepUnderWay = false;
    SleepVetoState veto = SleepVetoState::clear;
    // Runs at every veto read, after the read was dated: a test changes the world mid-escalation.
    std::function<void()> onVetoRead;
    bool sleepSucceeds = true;
    // Keeps the sleep's completion in `heldSleep` instead of calling it.
    bool holdSleep = false;

    // What the controller did.
    qint64 latestTicket = 0;
    QList<std::pair<AutomationConsent, qint64>> published;
    int blockerRefreshes = 0;
    // Atomic so that veto reads made by a background runner can be counted while the test's thread
    // looks on.
    std::atomic<int> vetoReads = 0;
    QStringList alarmReasons;
    int reevaluations = 0;
    // Filled when a sleep is requested, so failed sleeps and those still held are listed too.
    QList<SuspendingInstant> sleeps;
    // Holds one sleep: a second held request replaces the first, whose completion is then never
    // called. Empty until a sleep is held, and calling an empty std::function throws.
    std::function<void()> heldSleep;
    QList<QStringList> terminatedNotices;
    QList<std::pair<qint64, QStringList>> sleepNotices;
    int attachments = 0;
    QList<SuspendingInstant> wakes;

private:
    // Not owned. The attached services have to live as long as the controller can still ask for
    // them.
    SleepBlockerMonitorProtocol* m_monitor = nullptr;
    EmergencySleepServiceProtocol* m_sleepService = nullptr;
    BlockerTerminating* m_terminator = nullptr;
    // The latest date accepted by noteBlockerRead, empty before the first read, which is therefore
    // never outdated.
    std::optional<ContinuousInstant> m_newestRead;
};

} // namespace quelvar::test
