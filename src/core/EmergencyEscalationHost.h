#pragma once

#include "core/BlockerRead.h"
#include "core/SleepVetoState.h"
#include "foundation/Clock.h"
#include "monitors/BatteryMonitor.h"
#include "services/AutomationConsent.h"

#include <QList>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace quelvar {

class BlockerTerminating;
class DavivUzadaduServiceProtocol;
class EmergencySleepServiceProtocol;
class SleepBlockerMonitorProtocol;

// What the battery emergency needs of the program's state: the emergency controller reaches its
// settings, readings and services only through this, and the coordinator attaches the emergency
// services and forwards the wake notice through it. The state object implements it.
//
// Everything is called on the main thread, except `readSleepVeto()` and the clock returned by
// `blockerReadClock()`, which the controller also calls on its work queue.
class EmergencyEscalationHost {
public:
    // Refers to a host without keeping it: reads as null once the host is destroyed. A host must
    // outlive the reads it was asked for on a work queue (the state object lives for the whole
    // process); work that starts after the host is gone finds it null.
    class Weak {
    public:
        Weak() = default;
        explicit Weak(EmergencyEscalationHost* host)
            : m_host(host ? host->m_self : nullptr)
        {
        }
        EmergencyEscalationHost* get() const { return m_host ? m_host->load() : nullptr; }

    private:
        std::shared_ptr<const std::atomic<EmergencyEscalationHost*>> m_host;
    };

    EmergencyEscalationHost() = default;
    virtual ~EmergencyEscalationHost() { m_self->store(nullptr); }
    EmergencyEscalationHost(const EmergencyEscalationHost&) = delete;
    EmergencyEscalationHost& operator=(const EmergencyEscalationHost&) = delete;

    // The assertion-table reader, the sleep service and the terminator; null until attached.
    virtual SleepBlockerMonitorProtocol* sleepBlockerMonitor() const = 0;
    virtual EmergencySleepServiceProtocol* emergencySleep() const = 0;
    virtual BlockerTerminating* blockerTerminator() const = 0;
    // The privileged sleep control: whether it is installed, and clearing the sleep-disable flag.
    virtual DavivUzadaduServiceProtocol& davivUzadadu() const = 0;
    // The user's emergency switch.
    virtual bool emergencyPowerEnabled() const = 0;
    // The latest battery reading.
    virtual BatteryMonitor::State batteryState() const = 0;
    // The force-sleep level, 0...20.
    virtual qint64 effectiveForceSleepPercent() const = 0;
    // The terminate level: at least 0, at most the force-sleep level and 20.
    virtual qint64 effectiveTerminateBlockersPercent() const = 0;
    // A sleep is being sent or cleared for, by the program or from the menu, or a sleep request
    // is still out.
    virtual bool isSleepUnderWay() const = 0;
    // Dates blocker reads; callable from any thread.
    virtual std::function<ContinuousInstant()> blockerReadClock() const = 0;

    // The number of the newest consent read; the controller takes the next one for its own read.
    virtual qint64 latestConsentReadTicket() const = 0;
    virtual void setLatestConsentReadTicket(qint64 ticket) = 0;
    // Reads the sleep blockers off the main thread (one read at a time; callers during a read
    // share it), publishes them and hands them to `then` on the main thread.
    virtual void refreshSleepBlockers(std::function<void(const QList<SleepBlocker>&)> then) = 0;
    // Records the read's instant as the newest; true (recording nothing) when a newer read was
    // already recorded.
    virtual bool noteBlockerRead(const BlockerRead& read) = 0;
    // Reads the sleep-disable flag; blocking, called on the controller's work queue.
    virtual SleepVetoState readSleepVeto() = 0;
    // Publishes the consent unless a read with a newer ticket was published already.
    virtual void publishConsent(AutomationConsent consent, qint64 ticket) = 0;
    // Sounds the low-battery alarm, if the user wants it and it is not silenced or sounding.
    virtual void startEmergencyAlarm(const QString& reason) = 0;
    // Re-runs the state's decision, which sets the sleep-disable flag again when it is wanted.
    virtual void reevaluateState() = 0;
    // Tears the session down and sends the unattended sleep; `completion` runs on the main thread
    // with true when the request came back successful. A success stops the alarm and starts the
    // controller's action cooldown from `now`.
    virtual void sleepUnattended(SuspendingInstant now, std::function<void(bool)> completion) = 0;
    // Tells the user which blockers were asked to quit, and that the machine was put to sleep.
    virtual void sendEmergencyBlockersTerminated(const QStringList& names) = 0;
    virtual void sendEmergencySleep(qint64 percent, const QStringList& blockerNames) = 0;

    // Stores the emergency services, becomes the controller's host, and brings the emergency
    // watchdog and the consent up to date. Called by the coordinator.
    virtual void attachEmergencyPower(SleepBlockerMonitorProtocol& blockerMonitor,
                                      EmergencySleepServiceProtocol& emergencySleep,
                                      BlockerTerminating& blockerTerminator) = 0;
    // The machine woke up at `now`.
    virtual void handleSystemDidWake(SuspendingInstant now) = 0;

private:
    std::shared_ptr<std::atomic<EmergencyEscalationHost*>> m_self =
        std::make_shared<std::atomic<EmergencyEscalationHost*>>(this);
};

} // namespace quelvar
