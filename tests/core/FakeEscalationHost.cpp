/*
 * Implements the scripted host's less trivial answers: dating blocker reads, starting the alarm
 * and finishing a sleep. Calls are recorded first and then answered from the public settings,
 * while the alarm and sleep paths also write back into the controller, so later decisions see
 * their effect.
 */
#include "FakeEscalationHost.h"

namespace quelvar::test {

FakeEscalationHost::FakeEscalationHost(EmergencyPowerController& controller_, const Clock& clock_)
    : controller(controller_)
    , clock(clock_)
{
}

std::function<ContinuousInstant()> FakeEscalationHost::blockerReadClock() const
{
    // Captures the clock's address and not the host, so the returned function depends only on the
    // clock staying alive.
    return [clock = &clock] { return clock->continuousNow(); };
}

void FakeEscalationHost::refreshSleepBlockers(std::function<void(const QList<SleepBlocker>&)> then)
{
    ++blockerRefreshes;
    then(m_monitor ? m_monitor->currentBlockers() : QList<SleepBlocker>());
}

bool FakeEscalationHost::noteBlockerRead(const BlockerRead& read)
{
    // True means the read is outdated. Reads dated 10, 20 and 15 give false, false and true, and
    // 20 stays the newest; an equal date is accepted.
    if (m_newestRead && *m_newestRead > read.at)
        return true;
    m_newestRead = read.at;
    return false;
}

SleepVetoState FakeEscalationHost::readSleepVeto()
{
    ++vetoReads;
    if (onVetoRead)
        onVetoRead();
    return veto;
}

void FakeEscalationHost::startEmergencyAlarm(const QString& reason)
{
    // Recorded before the check, so the list holds requests, including those that start no sound.
    alarmReasons.append(reason);
    if (controller.isAlarmSilenced || controller.isAlarmActive)
        return;
    if (controller.audioFeedback().startEmergencyAlarm(1.0f))
        controller.isAlarmActive = true;
}

void FakeEscalationHost::sleepUnattended(SuspendingInstant now, std::function<void(bool)> completion)
{
    sleeps.append(now);
    // The outcome is looked up when this runs, so a test may change sleepSucceeds while the sleep
    // is held. It captures the host, which must still exist then.
    auto finish = [this, now, completion = std::move(completion)] {
        if (sleepSucceeds) {
            // The alarm is stopped and the action time set before the completion is called, so the
            // completion finds the controller already updated. A failed sleep changes neither.
            controller.stopEmergencyAlarm(QStringLiteral("the machine is going to sleep"), false);
            controller.lastActionAt = now;
        }
        completion(sleepSucceeds);
    };
    if (holdSleep)
        heldSleep = std::move(finish);
    else
        finish();
}

void FakeEscalationHost::attachEmergencyPower(SleepBlockerMonitorProtocol& blockerMonitor,
                                              EmergencySleepServiceProtocol& emergencySleep,
                                              BlockerTerminating& blockerTerminator)
{
    ++attachments;
    m_monitor = &blockerMonitor;
    m_sleepService = &emergencySleep;
    m_terminator = &blockerTerminator;
    controller.setHost(this);
}

void FakeEscalationHost::handleSystemDidWake(SuspendingInstant now)
{
    wakes.append(now);
    controller.handleSystemDidWake(now);
}

} // namespace quelvar::test
