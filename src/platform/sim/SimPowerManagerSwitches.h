#pragma once

#include "platform/LowPowerModeState.h"
#include "platform/PowerManagerSwitches.h"

#include <QList>
#include <QMap>
#include <QPointer>

#include <functional>

namespace quelvar {

// Simulated power-manager switches: every switch succeeds and is recorded unless the test
// scripted another ending for it; the probe and the settings report answer what the test set.
// It is also the low-power mode reading, which a successful low-power switch changes and a test
// may change as the user would by hand, or take away as on a machine without the mode.
class SimPowerManagerSwitches final : public PowerManagerSwitches, public LowPowerModeState {
public:
    struct Call {
        QString scope;
        QString key;
        bool enabled = false;

        bool operator==(const Call&) const = default;
    };

    Run set(const QString& scope, const QString& key, bool enabled) override;
    // Answered inside the call, unless the test holds the answers.
    void setLater(const QString& scope, const QString& key, bool enabled, QObject* context, std::function<void(Run)> done) override;
    void requestLowPowerMode(QObject* context, std::function<void(std::optional<bool>)> done) const override;
    Run probe() override;
    std::optional<BoundedProcess::Result> readSettings() override { return m_settings; }
    std::optional<bool> lowPowerMode() const override
    {
        return m_lowPowerModeReadable ? std::optional<bool>(m_lowPowerMode || m_lowPowerModeHeldElsewhere) : std::nullopt;
    }
    bool sleepDisableEndsWithProgram() const override { return m_sleepDisableEndsWithProgram; }
    bool needsInstalledGrant() const override { return m_needsInstalledGrant; }
    // Counted, and nothing is left behind to put back.
    void restoreLeftBehind(const std::function<bool(qint32)>&) override { ++m_leftBehindRestores; }

    // How later switches of exactly this setting and value end; `status` 0 lets them succeed again.
    void setOutcome(const QString& scope, const QString& key, bool enabled, const Run& run);
    void setProbeOutcome(const Run& run) { m_probe = run; }
    void setSettingsReport(std::optional<BoundedProcess::Result> report) { m_settings = std::move(report); }
    void setLowPowerModeEnabled(bool enabled) { m_lowPowerMode = enabled; }
    // Someone else keeps the mode on as well: it reads as on whatever the switches did.
    void setLowPowerModeHeldElsewhere(bool held) { m_lowPowerModeHeldElsewhere = held; }
    // A machine without a low-power mode: the reading is absent.
    void setLowPowerModeReadable(bool readable) { m_lowPowerModeReadable = readable; }
    // By default the simulated flag outlives the program, as the command-line switches' does.
    void setSleepDisableEndsWithProgram(bool endsWithProgram) { m_sleepDisableEndsWithProgram = endsWithProgram; }
    // By default the simulated switches need the installed grant, as the command-line switches do;
    // a test of the Linux look says they need none.
    void setNeedsInstalledGrant(bool needsGrant) { m_needsInstalledGrant = needsGrant; }

    // A service that does not answer yet: switches and readings that do not wait are kept, and
    // `answerHeld()` answers those kept so far in the order they were asked, as the machine is
    // then; what they lead to is kept again while answers are held.
    void setHoldingAnswers(bool holding) { m_holdingAnswers = holding; }
    int heldAnswers() const { return int(m_held.size()); }
    void answerHeld();

    // Runs at every switch, before it answers: a test sees the world as the switch would.
    void setOnSet(std::function<void(const Call&)> onSet) { m_onSet = std::move(onSet); }

    QList<Call> calls() const { return m_calls; }
    int probeCount() const { return m_probeCount; }
    // How often a start asked to put back what an earlier run left.
    int leftBehindRestores() const { return m_leftBehindRestores; }
    void clearCalls() { m_calls.clear(); }

private:
    // Runs `answer` now, or when the held answers are given, and only while `context` lives.
    void deliver(QObject* context, std::function<void()> answer) const;

    QMap<QString, Run> m_outcomes; // keyed by "scope key 1|0"
    Run m_probe{0, {}};
    std::optional<BoundedProcess::Result> m_settings;
    QList<Call> m_calls;
    std::function<void(const Call&)> m_onSet;
    int m_probeCount = 0;
    int m_leftBehindRestores = 0;
    bool m_lowPowerMode = false;
    bool m_lowPowerModeHeldElsewhere = false;
    bool m_lowPowerModeReadable = true;
    bool m_sleepDisableEndsWithProgram = false;
    bool m_needsInstalledGrant = true;
    bool m_holdingAnswers = false;
    mutable QList<std::pair<QPointer<QObject>, std::function<void()>>> m_held;
};

} // namespace quelvar
