#pragma once

#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "foundation/Scheduler.h"
#include "platform/PowerManagerSwitches.h"

#include <QLatin1StringView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quelvar {

// What power-profiles-daemon shows of this program, read from the daemon itself.
struct PowerProfilesReading {
    enum class Status { read, missing, failed };
    Status status = Status::failed;
    QString error; // why it could not be read
    QString activeProfile;
    // The holds the daemon lists under this program's application id.
    int ownHolds = 0;
};

// How the daemon answered one request.
struct PowerProfilesAnswer {
    // `gone`: the daemon left (or was never there) without carrying the request out.
    enum class Kind { accepted, refused, unsupported, gone };
    Kind kind = Kind::refused;
    uint cookie = 0; // of a hold granted
    QString error;
};

// The daemon and the record file as the power-saver loop uses them; the Linux adapter sends and
// reads, the simulated daemon of the tests answers in virtual time. Every request answers once on
// the main thread, however late; one cut off by the daemon leaving may never answer, which the
// loop hears from `PowerSaverLoop::daemonLeft`.
class PowerSaverPort {
public:
    virtual ~PowerSaverPort() = default;

    virtual void read(std::function<void(PowerProfilesReading)> then) = 0;
    virtual void holdPowerSaver(std::function<void(PowerProfilesAnswer)> then) = 0;
    // A cookie the daemon no longer holds counts as released.
    virtual void release(uint cookie, std::function<void(PowerProfilesAnswer)> then) = 0;
    virtual void setProfile(const QString& profile, std::function<void(PowerProfilesAnswer)> then) = 0;
    // The profile to go back to, kept on disk while power-saver may be set without a hold, so that
    // a later start finds it; false (with why) when it could not be written.
    virtual bool writeRecord(const QString& profile, QString& error) = 0;
    virtual void removeRecord() = 0;
};

// Keeps power-profiles-daemon at what is wanted: power-saver held (or set, with the profile before
// recorded, where the daemon has no holds) while it is wanted, nothing of this program's left
// while it is not. It remembers no request it made, only what it reads: every event (an answer, a
// refusal, the daemon leaving or coming back or changing its profile, a new wish, a quit) reads
// what the daemon holds and then sends at most one request toward the wish, one at a time.
//
// A request is never given up for lateness: after `kAnswerLimit` its caller hears that the outcome
// is not known yet, and the answer, whenever it comes, is matched to what is wanted then. The
// daemon leaving ends it (a daemon keeps neither holds nor requests across its end). A refusal is
// remembered for the wish it refused, as is a hold the daemon dropped because the user chose a
// profile: neither is asked again until the wish or the daemon changes.
//
// The record of the profile before stays until the loop sees a profile other than power-saver with
// no power-saver request of its own on the way; one the user picks while such a request is on its
// way becomes the one to go back to. A record left by an earlier run is kept for
// `kLeftBehindWatch` from its writing while its profile shows, as a request that run sent may still
// land, and put back when power-saver shows while it is not wanted. Its age is read once, on the
// wall clock it was written by; the watch then runs on the scheduler's monotonic time, so a clock
// set back later does not lengthen it. Main thread only.
class PowerSaverLoop {
public:
    using Run = PowerManagerSwitches::Run;
    static constexpr QLatin1StringView powerSaverProfile{"power-saver"};
    // When a caller hears that the daemon has not answered yet.
    static constexpr double kAnswerLimit = 3.0;
    // As long as the daemon listens for a request that waits on an authorization.
    static constexpr double kLeftBehindWatch = 600.0;

    PowerSaverLoop(PowerSaverPort& port, Scheduler& scheduler, const Clock& clock);
    ~PowerSaverLoop();
    PowerSaverLoop(const PowerSaverLoop&) = delete;
    PowerSaverLoop& operator=(const PowerSaverLoop&) = delete;

    // The new wish; `done` hears how it ended once the daemon is at it, refused it, is not there,
    // or has not answered within kAnswerLimit. A later wish ends a waiting `done` as not known yet.
    void want(bool enabled, std::function<void(Run)> done = {});
    // Nothing is wanted any more, for good.
    void quit(std::function<void(Run)> done = {});
    bool wanted() const { return m_wanted; }
    // A record an earlier run left, with the profile to go back to, written at `written` by the
    // wall clock (absent when that cannot be told: it counts as just written).
    void adoptLeftBehind(const QString& profile, std::optional<Date> written);

    void daemonLeft();
    void daemonArrived();
    // The daemon's profile or holds changed; `activeProfile` is the profile it says is active now,
    // when it says.
    void daemonChanged(const QString& activeProfile = {});

    // Nothing in flight and the last reading matched the wish.
    bool isSettled() const { return !m_action && m_readingId == 0 && m_waiting.empty(); }
    bool holdsPowerSaver() const { return !m_cookies.empty(); }
    // Whether the daemon holds profiles; absent until it has answered a hold.
    std::optional<bool> daemonHolds() const { return m_daemonHolds; }
    std::optional<QString> recordedProfile() const { return m_record; }

private:
    struct Action {
        enum class Kind { hold, release, setPowerSaver, putBack };
        Kind kind = Kind::hold;
        quint64 id = 0;
        bool late = false;
        quint64 wish = 0; // the wish it was sent for
        uint cookie = 0;
        QString profile;
    };

    void step();
    void reconcile(const PowerProfilesReading& reading);
    void send(Action::Kind kind, uint cookie = 0, const QString& profile = {});
    void answered(const Action& action, const PowerProfilesAnswer& answer);
    void heldAnswer(const Action& action, const PowerProfilesAnswer& answer);
    void noteRefusal(quint64 wish, const QString& why);
    // A profile other than power-saver shows while a change to power-saver may still land: it is
    // the one to go back to.
    void noteProfileBeforeLanding(const QString& profile);
    bool record(const QString& profile, QString& error);
    void forgetRecord();
    void finishWaiting(const Run& run);
    void startLimit();
    // Wraps a callback so that it reaches this loop only while it lives.
    template <class F>
    auto guarded(F f);

    PowerSaverPort& m_port;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    Logger m_log{QStringLiteral("DavivUzadadu")};
    bool m_wanted = false;
    bool m_quitting = false;
    // The wish a refusal or the user's choice ended, and why (empty for the user's choice).
    std::optional<bool> m_givenUpFor;
    QString m_givenUpWhy;
    // The daemon's cookies for this program's holds.
    std::vector<uint> m_cookies;
    // Counts the wishes; the one the newest hold was granted for: the user's choice ends only
    // that wish, not a later one.
    quint64 m_wishNumber = 0;
    quint64 m_heldForWish = 0;
    std::optional<QString> m_record;
    // The record is an earlier run's, and a change to power-saver it sent may still land.
    bool m_leftBehind = false;
    TimerHandle m_leftBehindWatch;
    std::optional<bool> m_daemonHolds;
    // The one request on its way, and the reading.
    std::optional<Action> m_action;
    quint64 m_lastId = 0;
    quint64 m_readingId = 0; // 0: none on its way
    bool m_readAgain = false;
    // Counts answers and the daemon's comings and goings, so that a reading sent before one is
    // read again.
    quint64 m_epoch = 0;
    // The daemon left while it held power-saver for this program.
    bool m_heldWhenLeft = false;
    bool m_missingLogged = false;
    std::vector<std::function<void(Run)>> m_waiting;
    TimerHandle m_limit;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quelvar
