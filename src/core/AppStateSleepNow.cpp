// The user's sleep from the menu: whether it can be sent, the click that clears the sleep-disable
// flag and reads it back, and the interactive send with the session torn down before it.

#include "core/AppState.h"

#include "core/EmergencyPowerController.h"
#include "monitors/IOPMRootDomain.h"
#include "platform/RootPowerDomain.h"
#include "services/DavivUzadaduServiceProtocol.h"
#include "services/EmergencySleepServiceProtocol.h"

namespace quelvar {

AppState::SleepNowReadiness AppState::sleepNowReadiness() const
{
    if (m_emergencyPower->sleepSendInFlight || m_emergencyPower->sleepClickInFlight)
        return SleepNowReadiness::sendPending;
    if (m_emergencySleep && m_emergencySleep->isSleepRequestInFlight())
        return SleepNowReadiness::sendPending;
    if (m_emergencyPower->consentRequestInFlight)
        return SleepNowReadiness::sendPending;
    // The privileged service clears the flag before the sleep goes out.
    if (m_davivUzadadu->isInstalled())
        return SleepNowReadiness::ready;
    // An unreadable flag is not held against the user.
    if (m_platform.rootPowerDomain
        && IOPMRootDomain::boolProperty(*m_platform.rootPowerDomain, QString::fromLatin1(RootPowerDomain::kSleepDisabledKey))
               .value_or(false))
        return SleepNowReadiness::sleepDisabled;
    return SleepNowReadiness::ready;
}

void AppState::sleepNow(SuspendingInstant now)
{
    if (!m_emergencySleep)
        return;
    if (isSleepUnderWay() || m_emergencyPower->consentRequestInFlight) {
        m_log.error("Sleep now aborted — an earlier sleep request is still out");
        return;
    }
    // An unreadable flag may be stale rather than set; the user asked, so the sleep is tried.
    const QPointer<AppState> self(this);
    clearSleepVetoForClick([](SleepVetoState veto) { return veto != SleepVetoState::vetoed; },
                           [self, now] {
                               if (auto* const state = self.data())
                                   state->sleepInteractively(now);
                           });
}

void AppState::clearSleepVetoForClick(std::function<bool(SleepVetoState)> accepting, std::function<void()> then)
{
    // While this is set no re-decision sets the flag again between its clearing and its reading.
    m_emergencyPower->sleepClickInFlight = true;
    if (m_davivUzadadu->isInstalled())
        m_davivUzadadu->setDisableSleep(false, false);
    const std::shared_ptr<DavivUzadaduServiceProtocol> control = m_davivUzadadu;
    const QPointer<AppState> self(this);
    m_emergencyPower->work.run([control, flagName = sleepDisableFlagName()] { return readSleepVetoThrough(*control, flagName); },
                               [self, accepting = std::move(accepting), then = std::move(then)](SleepVetoState veto) {
                                   auto* const state = self.data();
                                   if (!state)
                                       return;
                                   state->m_emergencyPower->sleepClickInFlight = false;
                                   // `then` starts the next stage at once, leaving no gap between
                                   // the two flags.
                                   if (accepting(veto))
                                       then();
                                   else
                                       state->abortOnSleepVeto();
                               });
}

void AppState::abortOnSleepVeto()
{
    m_log.error("Sleep aborted — the sleep-disable flag is set or unreadable, so the machine would stay awake and report success");
    // Nothing was torn down; only the flag the click cleared may have to go back.
    if (m_davivUzadadu->isInstalled())
        reevaluateState();
}

void AppState::sleepInteractively(SuspendingInstant now)
{
    EmergencySleepServiceProtocol* const service = m_emergencySleep;
    if (!service)
        return;
    // Set before the teardown, so its re-decision lets go of the machine rather than holding it for
    // the automatic triggers.
    m_emergencyPower->sleepSendInFlight = true;
    const SessionSnapshot snapshot = tearDownSessionForSleep();
    const QPointer<AppState> self(this);
    // On its own runner: the send may wait on a consent prompt, which must not hold up the
    // emergency's reads.
    m_emergencyPower->interactiveSleepWork.run(
        [service] { return service->sleepNow(true, {}, {}).value_or(false); },
        [self, snapshot, now](bool succeeded) {
            auto* const state = self.data();
            if (!state)
                return;
            state->endSleepSend(succeeded, snapshot, now);
            // The send may have asked the user for the consent.
            state->refreshAutomationConsent();
        });
}

} // namespace quelvar
