#pragma once

#include "FakeEscalationHost.h"
#include "core/AppState.h"
#include "core/EmergencyPowerController.h"
#include "services/SessionPersistence.h"
#include "support/AppStateFixture.h"
#include "support/FakeEmergencySleepService.h"

#include <memory>

namespace quelvar::test {

// The state object with scripted emergency services attached, for the sleep paths. The veto reads
// and sends (`work`) and the menu's sends and consent questions (`interactive`) wait in held cells
// until the test steps them; consent and blocker refreshes run at once. A closed lid that sleeps
// the machine, and a user away, unless a test says otherwise.
struct SleepRig {
    explicit SleepRig(bool attach = true)
    {
        AppState& state = f.build();
        EmergencyPowerController& power = state.emergencyPower();
        power.work = EmergencyWorkRunner::deferred(work);
        power.interactiveSleepWork = EmergencyWorkRunner::deferred(interactive);
        power.consentWork = EmergencyWorkRunner::inlined();
        power.blockerWork = EmergencyWorkRunner::inlined();
        state.setClamshellCausesSleepProvider([] { return true; });
        state.setLiveLidClosedProvider([this] { return liveLid; });
        state.setSecondsSinceLastUserInputProvider([this] { return idleSeconds; });
        f.setLidClosed(true);
        if (attach)
            state.attachEmergencyPower(monitor, sleep, terminator);
    }

    AppState& state() { return f.state(); }
    EmergencyPowerController& power() { return f->emergencyPower(); }
    SuspendingInstant now() const { return f.sim.clock.suspendingNow(); }

    std::optional<SessionPersistence::SavedSession> suspendedRecord() const
    {
        return f.persistence->load(QString(SessionPersistence::suspendedTimestampKey),
                                   QString(SessionPersistence::suspendedDurationKey),
                                   QString(SessionPersistence::suspendedReasonsKey),
                                   QString(SessionPersistence::suspendedProfileKey));
    }
    void saveSuspendedRecord(const SessionPersistence::SavedSession& record)
    {
        f.persistence->save(record, QString(SessionPersistence::suspendedTimestampKey),
                            QString(SessionPersistence::suspendedDurationKey),
                            QString(SessionPersistence::suspendedReasonsKey),
                            QString(SessionPersistence::suspendedProfileKey));
    }

    // Declared before the fixture, so they outlive the state object that points at them.
    FakeEmergencySleepService sleep;
    FakeEscalationHost::Monitor monitor;
    FakeEscalationHost::Terminator terminator;
    std::shared_ptr<EmergencyWorkRunner::Held> work = std::make_shared<EmergencyWorkRunner::Held>();
    std::shared_ptr<EmergencyWorkRunner::Held> interactive = std::make_shared<EmergencyWorkRunner::Held>();
    std::optional<bool> liveLid = true;
    double idleSeconds = 120.0;
    AppStateFixture f;
};

} // namespace quelvar::test
