// The menu's terminate-and-sleep: for when other processes hold the machine awake and the user
// wants it asleep anyway. Processes are signalled only once the sleep they make room for can be
// sent: the consent is in place and the sleep-disable flag reads clear.

#include "core/AppState.h"

#include "core/EmergencyPowerController.h"
#include "monitors/SleepBlockerMonitorProtocol.h"
#include "services/BlockerTerminating.h"
#include "services/EmergencySleepServiceProtocol.h"

namespace quelvar {

void AppState::terminateSleepBlockersAndSleep(SuspendingInstant now)
{
    SleepBlockerMonitorProtocol* const monitor = m_sleepBlockerMonitor;
    EmergencySleepServiceProtocol* const sleep = m_emergencySleep;
    BlockerTerminating* const terminator = m_blockerTerminator;
    if (!monitor || !sleep || !terminator)
        return;
    if (isSleepUnderWay() || m_emergencyPower->consentRequestInFlight) {
        m_log.error("Manual terminate aborted — a sleep request is still out, so the sleep this would buy cannot even be sent");
        return;
    }
    m_emergencyPower->consentRequestInFlight = true;
    const QPointer<AppState> self(this);
    // On the interactive runner: the user may be asked, and the question may stay up a while.
    m_emergencyPower->interactiveSleepWork.run(
        [sleep] { return quelvar::automationConsent(sleep->consentStatus(true)) == AutomationConsent::granted; },
        [self, monitor, terminator, now](bool granted) {
            auto* const state = self.data();
            if (!state)
                return;
            state->m_emergencyPower->consentRequestInFlight = false;
            // The menu and the settings show the answer just given.
            state->refreshAutomationConsent();
            if (!granted) {
                state->m_log.error("Manual terminate aborted — no consent to put the machine to sleep, so the sleep it exists to enable cannot happen");
                return;
            }
            state->terminateBlockersAndSleep(*monitor, *terminator, now);
        });
}

void AppState::terminateBlockersAndSleep(SleepBlockerMonitorProtocol& monitor, BlockerTerminating& terminator, SuspendingInstant now)
{
    if (isSleepUnderWay()) {
        m_log.error("Manual terminate aborted — a sleep request went out while the consent prompt was up");
        return;
    }
    // Only a flag read as clear: with it unreadable the sleep might not happen, and the processes
    // would have been signalled for nothing.
    const QPointer<AppState> self(this);
    SleepBlockerMonitorProtocol* const blockerMonitor = &monitor;
    BlockerTerminating* const blockerTerminator = &terminator;
    clearSleepVetoForClick([](SleepVetoState veto) { return veto == SleepVetoState::clear; },
                           [self, blockerMonitor, blockerTerminator, now] {
                               auto* const state = self.data();
                               if (!state)
                                   return;
                               // Read now rather than taken from the menu's list, so a process that
                               // started blocking since the menu opened is signalled too.
                               const QList<SleepBlocker> blockers = blockerMonitor->currentBlockers();
                               const QList<qint32> signalled = blockerTerminator->terminate(blockers);
                               state->m_log.info("Manual terminate: %{public}ld of %{public}ld blockers signalled",
                                                 signalled.size(), blockers.size());
                               // The emergency's terminate cooldown runs from here even when nobody
                               // was signalled.
                               state->m_emergencyPower->lastTerminateAt = now;
                               state->sleepInteractively(now);
                           });
}

} // namespace quelvar
