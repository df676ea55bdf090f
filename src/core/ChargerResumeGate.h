#pragma once

#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "foundation/Scheduler.h"

#include <functional>
#include <optional>

namespace quelvar {

// Keeps a loose plug or a flapping power source from stopping and resuming a session on every
// contact. A session a battery limit stopped comes back only once the charger has stayed for
// kSettleSeconds; the same notice (stop after stop, resume after resume) is shown at most once a
// minute, while a notice that changes the news (a stop after a resume, a resume after a stop) is
// always shown, so the last notice the user saw says what the session does now; and a run of
// charger flaps is logged once, not at every step. Main thread only.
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

    // Whether a notice of `kind` may be shown now; one that may is the last shown, from now.
    bool mayNotify(Notice kind);

private:
    Scheduler& m_scheduler;
    const Clock& m_clock;
    Logger m_log{QStringLiteral("AppState")};
    TimerHandle m_settle;
    bool m_flapLogged = false;
    // The last notice shown, and when.
    std::optional<Notice> m_lastNotice;
    ContinuousInstant m_lastNoticeAt;
};

} // namespace quelvar
