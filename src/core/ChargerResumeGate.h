#pragma once

#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "foundation/Scheduler.h"

#include <functional>
#include <optional>

namespace quelvar {

// Keeps a loose plug or a flapping power source from stopping and resuming a session on every
// contact. A session a battery limit stopped comes back only once the charger has stayed for
// kSettleSeconds; a stop or resume notice is shown at most once a minute; and a run of charger
// flaps is logged once, not at every step. Main thread only.
class ChargerResumeGate {
public:
    static constexpr double kSettleSeconds = 5.0;
    static constexpr double kNoticeIntervalSeconds = 60.0;

    enum class Notice { stop, resume };

    ChargerResumeGate(Scheduler& scheduler, const Clock& clock);

    // The charger came: `resume` runs once it has stayed kSettleSeconds. A wait already running
    // goes on.
    void chargerConnected(std::function<void()> resume);
    // On battery again: a resume still waiting is dropped.
    void chargerDisconnected();
    bool isSettling() const { return m_settle.isActive(); }

    // Whether a notice of `kind` may be shown now; one that may counts from now.
    bool mayNotify(Notice kind);

private:
    Scheduler& m_scheduler;
    const Clock& m_clock;
    Logger m_log{QStringLiteral("AppState")};
    TimerHandle m_settle;
    bool m_flapLogged = false;
    std::optional<ContinuousInstant> m_lastStopNotice;
    std::optional<ContinuousInstant> m_lastResumeNotice;
};

} // namespace quelvar
