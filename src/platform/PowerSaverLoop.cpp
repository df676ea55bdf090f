#include "platform/PowerSaverLoop.h"

#include <algorithm>
#include <utility>

namespace quelvar {

namespace {

using Run = PowerSaverLoop::Run;

Run done()
{
    return {0, {}};
}

Run notRun(QString error)
{
    return {std::nullopt, std::move(error)};
}

// Sent, not answered in time: it may still be carried out.
Run notKnownYet(QString error)
{
    return {std::nullopt, std::move(error), true};
}

QString requestName(int kind)
{
    switch (kind) {
    case 0:
        return QStringLiteral("HoldProfile");
    case 1:
        return QStringLiteral("ReleaseProfile");
    default:
        return QStringLiteral("the profile change");
    }
}

} // namespace

PowerSaverLoop::PowerSaverLoop(PowerSaverPort& port, Scheduler& scheduler, const Clock& clock)
    : m_port(port)
    , m_scheduler(scheduler)
    , m_clock(clock)
{
}

PowerSaverLoop::~PowerSaverLoop()
{
    *m_alive = false;
}

template <class F>
auto PowerSaverLoop::guarded(F f)
{
    return [alive = std::weak_ptr<bool>(m_alive), f = std::move(f)](auto&&... args) mutable {
        const auto living = alive.lock();
        if (living && *living)
            f(std::forward<decltype(args)>(args)...);
    };
}

void PowerSaverLoop::want(bool enabled, std::function<void(Run)> done)
{
    if (m_quitting)
        enabled = false;
    if (enabled != m_wanted) {
        m_wanted = enabled;
        ++m_wishNumber;
        m_givenUpFor.reset();
        // Whoever waited for the wish before hears that its outcome is left to this one.
        finishWaiting(notKnownYet(QStringLiteral("power-saver was switched again before power-profiles-daemon was at it")));
    }
    if (done) {
        m_waiting.push_back(std::move(done));
        if (!m_limit.isActive())
            startLimit();
    }
    step();
}

void PowerSaverLoop::quit(std::function<void(Run)> done)
{
    m_quitting = true;
    want(false, std::move(done));
}

void PowerSaverLoop::adoptLeftBehind(const QString& profile, std::optional<Date> written)
{
    m_record = profile;
    m_leftBehind = true;
    // A record dated ahead of the clock was written before the clock was set back: how old it is
    // cannot be told, so it counts as just written, and its watch still ends within the window.
    const double ageSeconds = written ? std::max(0.0, m_clock.now() - *written) : 0.0;
    // The run that wrote it may have sent a change to power-saver that is still on its way.
    if (ageSeconds < kLeftBehindWatch)
        m_leftBehindWatch = TimerHandle(m_scheduler, m_scheduler.scheduleOnce(kLeftBehindWatch - ageSeconds, guarded([this] { step(); })));
    step();
}

void PowerSaverLoop::daemonLeft()
{
    // The daemon keeps neither holds nor requests across its end: what was on its way is over.
    ++m_epoch;
    m_action.reset();
    m_readingId = 0;
    m_readAgain = false;
    if (!m_cookies.empty()) {
        m_cookies.clear();
        m_heldWhenLeft = true;
        m_log.error("power-profiles-daemon has left the bus: the power-saver hold is gone until it is back");
    }
    m_givenUpFor.reset();
    m_daemonHolds.reset();
    m_leftBehindWatch.reset();
    step();
}

void PowerSaverLoop::daemonArrived()
{
    ++m_epoch;
    m_givenUpFor.reset();
    m_daemonHolds.reset();
    m_missingLogged = false;
    step();
}

void PowerSaverLoop::daemonChanged(const QString& activeProfile)
{
    // Said by the change itself: a reading sent now may come after a change to power-saver lands.
    if (!activeProfile.isEmpty())
        noteProfileBeforeLanding(activeProfile);
    step();
}

void PowerSaverLoop::noteProfileBeforeLanding(const QString& profile)
{
    if (!m_record || profile == powerSaverProfile || profile == *m_record)
        return;
    const bool powerSaverOnItsWay = (m_action && m_action->kind == Action::Kind::setPowerSaver) || m_leftBehindWatch.isActive();
    QString ignored;
    if (powerSaverOnItsWay)
        record(profile, ignored);
}

void PowerSaverLoop::step()
{
    if (m_readingId != 0) {
        m_readAgain = true;
        return;
    }
    const quint64 id = ++m_lastId;
    m_readingId = id;
    m_readAgain = false;
    const quint64 epoch = m_epoch;
    m_port.read(guarded([this, id, epoch](const PowerProfilesReading& reading) {
        if (id != m_readingId)
            return;
        m_readingId = 0;
        // Something happened while it was on its way: what it says may be over already.
        if (m_readAgain || epoch != m_epoch) {
            step();
            return;
        }
        reconcile(reading);
    }));
}

void PowerSaverLoop::reconcile(const PowerProfilesReading& reading)
{
    if (reading.status != PowerProfilesReading::Status::read) {
        if (reading.status == PowerProfilesReading::Status::missing)
            m_cookies.clear();
        if (m_leftBehind && m_record && !m_missingLogged)
            m_log.error("Cannot put back the power profile %{public}s an earlier run left: %{public}s", *m_record, reading.error);
        m_missingLogged = true;
        // A daemon that is not there holds nothing of this program's.
        const bool nothingHeld = reading.status == PowerProfilesReading::Status::missing && !m_record;
        finishWaiting(!m_wanted && nothingHeld ? done() : notRun(reading.error));
        return;
    }
    const bool powerSaver = reading.activeProfile == powerSaverProfile;
    if (powerSaver)
        m_leftBehindWatch.reset(); // whatever was on its way has landed
    // Holds the daemon no longer lists were dropped by it: someone chose a profile, which stays.
    const bool releasing = m_action && m_action->kind == Action::Kind::release;
    if (reading.ownHolds == 0 && !m_cookies.empty() && !releasing) {
        m_cookies.clear();
        if (m_wanted && m_heldForWish == m_wishNumber) {
            noteRefusal(m_wishNumber, {});
            m_log.info("power-profiles-daemon dropped the power-saver hold as a profile was chosen: that profile stays");
        }
    }
    if (m_record && !powerSaver) {
        const bool powerSaverOnItsWay = (m_action && m_action->kind == Action::Kind::setPowerSaver) || m_leftBehindWatch.isActive();
        if (powerSaverOnItsWay)
            noteProfileBeforeLanding(reading.activeProfile);
        else
            forgetRecord(); // the profile is back, ours or one someone chose
    }
    if (m_action)
        return; // its answer reads again
    if (m_wanted) {
        if (!m_cookies.empty() || powerSaver) {
            finishWaiting(done());
            return;
        }
        if (m_givenUpFor == true) {
            finishWaiting(m_givenUpWhy.isEmpty() ? done() : notRun(m_givenUpWhy));
            return;
        }
        if (m_daemonHolds.value_or(true)) {
            send(Action::Kind::hold);
            return;
        }
        // Without holds the profile is set, and the one before is on disk first.
        QString error;
        if (!record(reading.activeProfile, error)) {
            noteRefusal(m_wishNumber, error);
            finishWaiting(notRun(error));
            return;
        }
        send(Action::Kind::setPowerSaver);
        return;
    }
    if (m_givenUpFor == false) {
        finishWaiting(notRun(m_givenUpWhy));
        return;
    }
    if (!m_cookies.empty()) {
        send(Action::Kind::release, m_cookies.front());
        return;
    }
    if (m_record && powerSaver) {
        send(Action::Kind::putBack, 0, *m_record);
        return;
    }
    finishWaiting(done());
}

void PowerSaverLoop::send(Action::Kind kind, uint cookie, const QString& profile)
{
    m_action = Action{kind, ++m_lastId, false, m_wishNumber, cookie, profile};
    startLimit();
    auto then = guarded([this, id = m_action->id](const PowerProfilesAnswer& answer) {
        if (!m_action || m_action->id != id)
            return; // cut off by the daemon leaving
        const Action ended = *std::exchange(m_action, std::nullopt);
        ++m_epoch;
        answered(ended, answer);
        step();
    });
    switch (kind) {
    case Action::Kind::hold:
        m_port.holdPowerSaver(std::move(then));
        break;
    case Action::Kind::release:
        m_port.release(cookie, std::move(then));
        break;
    case Action::Kind::setPowerSaver:
        m_port.setProfile(QString(powerSaverProfile), std::move(then));
        break;
    case Action::Kind::putBack:
        m_port.setProfile(profile, std::move(then));
        break;
    }
}

void PowerSaverLoop::answered(const Action& action, const PowerProfilesAnswer& answer)
{
    using Kind = PowerProfilesAnswer::Kind;
    switch (action.kind) {
    case Action::Kind::hold:
        heldAnswer(action, answer);
        return;
    case Action::Kind::release:
        if (answer.kind == Kind::accepted)
            std::erase(m_cookies, action.cookie);
        else if (answer.kind == Kind::gone)
            m_cookies.clear();
        else
            noteRefusal(action.wish, answer.error); // the hold ends with the program all the same
        return;
    case Action::Kind::setPowerSaver:
    case Action::Kind::putBack:
        if (answer.kind == Kind::accepted) {
            if (action.late)
                m_log.info("power-profiles-daemon changed the profile late, as asked before");
            if (action.kind == Action::Kind::putBack && m_leftBehind)
                m_log.info("Put back the power profile %{public}s that an earlier run left in power-saver", action.profile);
            return;
        }
        if (answer.kind == Kind::gone)
            return;
        if (action.late)
            m_log.error("power-profiles-daemon did not change the profile after all: %{public}s", answer.error);
        if (action.kind == Action::Kind::putBack && m_leftBehind)
            m_log.error("Cannot put back the power profile %{public}s an earlier run left: %{public}s", action.profile, answer.error);
        // The record stays for a later switch or start.
        noteRefusal(action.wish, answer.error);
        return;
    }
}

void PowerSaverLoop::heldAnswer(const Action& action, const PowerProfilesAnswer& answer)
{
    using Kind = PowerProfilesAnswer::Kind;
    const bool back = std::exchange(m_heldWhenLeft, false);
    switch (answer.kind) {
    case Kind::accepted:
        m_daemonHolds = true;
        m_cookies.push_back(answer.cookie);
        m_heldForWish = action.wish;
        if (!m_wanted && action.late)
            m_log.info("power-profiles-daemon granted the power-saver hold late, when it was no longer wanted: given back");
        else if (m_wanted && action.late)
            m_log.info("power-profiles-daemon granted the power-saver hold late: kept, as power-saver is still wanted");
        else if (m_wanted && back)
            m_log.info("power-profiles-daemon is back: power-saver is held again");
        return;
    case Kind::unsupported:
        m_daemonHolds = false; // power-saver is set instead
        return;
    case Kind::refused:
        m_daemonHolds = true;
        if (back)
            m_log.error("power-profiles-daemon is back, but power-saver could not be held again: %{public}s", answer.error);
        else if (action.late)
            m_log.error("power-profiles-daemon did not hold power-saver after all: %{public}s", answer.error);
        noteRefusal(action.wish, answer.error);
        return;
    case Kind::gone:
        m_heldWhenLeft = back;
        return;
    }
}

void PowerSaverLoop::noteRefusal(quint64 wish, const QString& why)
{
    // Asked again only when the wish or the daemon changes; a refusal for an earlier wish ends
    // nothing.
    if (wish != m_wishNumber)
        return;
    m_givenUpFor = m_wanted;
    m_givenUpWhy = why;
}

bool PowerSaverLoop::record(const QString& profile, QString& error)
{
    if (!m_port.writeRecord(profile, error))
        return false;
    m_record = profile;
    return true;
}

void PowerSaverLoop::forgetRecord()
{
    m_record.reset();
    m_leftBehind = false;
    m_leftBehindWatch.reset();
    m_port.removeRecord();
}

void PowerSaverLoop::startLimit()
{
    m_limit = TimerHandle(m_scheduler, m_scheduler.scheduleOnce(kAnswerLimit, guarded([this] {
        const QString what = m_action ? requestName(int(m_action->kind)) : QStringLiteral("a reading");
        if (m_action)
            m_action->late = true;
        if (!m_action && m_readingId == 0)
            return;
        finishWaiting(notKnownYet(QStringLiteral("power-profiles-daemon has not answered %1 within %2 ms; "
                                                 "what its answer brings is matched to what is wanted then")
                                      .arg(what)
                                      .arg(int(kAnswerLimit * 1000))));
    })));
}

void PowerSaverLoop::finishWaiting(const Run& run)
{
    for (auto& done : std::exchange(m_waiting, {}))
        done(run);
}

} // namespace quelvar
