// The state object's side of the monitors and triggers: the closures it installs on them at
// start-up, and the handlers that turn their reports into published state, deciding again only
// when the answer to "does this keep the machine awake" changes.

#include "core/AppState.h"

#include "core/AgentTrigger.h"
#include "core/WorkTrigger.h"
#include "foundation/Clock.h"

namespace quelvar {

namespace {

bool keepsAwake(const WorkPhase& phase)
{
    return phase.kind() == WorkPhase::Kind::working || phase.kind() == WorkPhase::Kind::grace;
}

} // namespace

void AppState::attachBatteryMonitor(BatteryMonitor& monitor)
{
    // The monitor belongs to the start-up wiring and outlives the state object.
    m_batteryStateRefresher = [&monitor] { monitor.refreshState(); };
    m_minutesUntilThresholdProvider = [&monitor](qint64 percent) { return monitor.minutesUntilThreshold(percent); };
}

void AppState::attachWorkTrigger(WorkTrigger& trigger)
{
    const QPointer<AppState> self(this);
    trigger.setOnChange([self](const WorkTriggerStatus& status) {
        if (auto* const state = self.data())
            state->handleWorkStatusChanged(status);
    });
    m_workTrigger = &trigger;
    pushWorkTriggerConfig();
}

void AppState::attachAgentTrigger(AgentTrigger& trigger)
{
    const QPointer<AppState> self(this);
    trigger.setOnChange([self](const QList<AgentProcess>& sessions) {
        if (auto* const state = self.data())
            state->handleAgentSessionsChanged(sessions);
    });
    m_agentTrigger = &trigger;
    trigger.configure(m_agentTriggerEnabled, m_customAgentNames);
}

bool AppState::addTrustedSSID(const QString& ssid)
{
    // Names compare exactly: networks whose names differ only in case are different networks.
    if (ssid.isEmpty() || isTrustedSSID(ssid))
        return false;
    QList<TrustedNetwork> networks = m_trustedNetworks;
    networks.append(TrustedNetwork{QUuid::createUuid(), ssid, m_clock.now()});
    setTrustedNetworks(networks);
    return true;
}

void AppState::handleWorkStatusChanged(const WorkTriggerStatus& status)
{
    const bool wasKeepingAwake = keepsAwake(m_workStatus.phase);
    // Every sample is published, so the menu's work section follows it.
    publish(m_workStatus, status, &AppState::workStatusChanged);
    if (keepsAwake(status.phase) != wasKeepingAwake)
        reevaluateState();
}

void AppState::handleAgentSessionsChanged(const QList<AgentProcess>& sessions)
{
    const bool wasEmpty = m_agentSessions.isEmpty();
    publish(m_agentSessions, sessions, &AppState::agentSessionsChanged);
    if (m_agentSessions.isEmpty() != wasEmpty)
        reevaluateState();
}

void AppState::setAgentMenuOpen(bool open)
{
    // The trigger scans at once when the menu opens, so the menu shows the agents running now,
    // and polls faster while it stays open.
    if (m_agentTrigger)
        m_agentTrigger->setMenuOpen(open);
}

void AppState::setHasExternalDisplay(bool value)
{
    m_hasExternalDisplay = value;
    reevaluateState();
}

void AppState::setIsMirroring(bool value)
{
    m_isMirroring = value;
    reevaluateState();
}

void AppState::setIsProcessTriggerActive(bool value)
{
    publish(m_isProcessTriggerActive, value, &AppState::isProcessTriggerActiveChanged);
    reevaluateState();
}

void AppState::bumpRunningAppsRevision()
{
    publish(m_runningAppsRevision, m_runningAppsRevision + 1, &AppState::runningAppsRevisionChanged);
}

} // namespace quelvar
