#include "platform/LogindLockLoop.h"

#include <memory>
#include <utility>

namespace quelvar {

LogindLockLoop::LogindLockLoop(LogindLockPort& port, Scheduler& scheduler, QString what, QString why, QString service)
    : m_port(port)
    , m_scheduler(scheduler)
    , m_what(std::move(what))
    , m_why(std::move(why))
    , m_service(std::move(service))
    , m_self(std::make_shared<LogindLockLoop*>(this))
{
}

LogindLockLoop::~LogindLockLoop()
{
    *m_self = nullptr;
    closeLock();
}

void LogindLockLoop::start()
{
    if (m_started)
        return;
    m_started = true;
    step();
}

void LogindLockLoop::release()
{
    m_wanted = false;
    step();
}

void LogindLockLoop::serviceChanged(const QString& oldOwner, const QString& newOwner)
{
    // Only the leaving of the logind that was asked matters; the bus may name the next one first.
    if (oldOwner.isEmpty() || oldOwner != m_service || oldOwner == newOwner)
        return;
    if (m_request) {
        // No answer can come from a logind that left; whatever its request still brings is closed.
        const bool awaited = m_request->awaited;
        m_request.reset();
        if (awaited && m_wanted) {
            m_log.error("logind has left the bus without answering the %{public}s lock", m_what);
            fail(PowerAssertions::kNotResponding);
            return;
        }
    }
    if (m_lock)
        lose("logind has left the bus");
    step();
}

void LogindLockLoop::listed(quint64 listing, std::optional<int> ownLocks)
{
    m_listing = false;
    // A listing asked for before the lock was granted does not know it.
    if (listing == m_generation && m_lock && ownLocks == 0)
        lose("logind no longer lists it");
    step();
}

void LogindLockLoop::check()
{
    if (m_listing || !m_lock)
        return;
    m_listing = true;
    const quint64 listing = beginListing();
    std::weak_ptr<LogindLockLoop*> self = m_self;
    m_port.list(m_what, m_why, [self, listing](std::optional<int> ownLocks) {
        if (const auto loop = self.lock(); loop && *loop)
            (*loop)->listed(listing, ownLocks);
    });
}

LogindLockLoop::State LogindLockLoop::state()
{
    step();
    if (m_lock)
        return State::held;
    return m_wanted && m_request && m_request->awaited ? State::asking : State::gone;
}

void LogindLockLoop::step()
{
    // Read what is held: a descriptor whose other end logind has let go is no lock.
    if (m_lock && !m_port.isHeld(m_lock))
        lose("logind has dropped it");
    if (!m_wanted) {
        closeLock();
        return;
    }
    // Then at most one request toward what is wanted: an assertion is asked for once.
    if (!m_started || m_asked)
        return;
    m_asked = true;
    m_request = Request{};
    m_request->limit = TimerHandle(m_scheduler, m_scheduler.scheduleOnce(kAnswerLimitSeconds, [this] { limitPassed(); }));
    std::weak_ptr<LogindLockLoop*> self = m_self;
    LogindLockPort& port = m_port;
    m_port.inhibit(m_service, m_what, m_why, [self, &port](const LogindLockPort::Answer& answer) {
        if (const auto loop = self.lock(); loop && *loop) {
            (*loop)->answered(answer);
            return;
        }
        // The assertion is gone with its loop: nobody wants what this brings.
        if (answer.ending == LogindLockPort::Ending::granted)
            port.close(answer.lock);
    });
}

void LogindLockLoop::limitPassed()
{
    if (!m_request || !m_request->awaited || !m_wanted)
        return;
    m_request->awaited = false;
    m_log.error("logind has not answered the %{public}s lock within %{public}d ms: the assertion fails as not answering, and "
                "a late grant is closed when it comes",
                m_what, int(kAnswerLimitSeconds * 1000));
    fail(PowerAssertions::kNotResponding, true);
}

void LogindLockLoop::answered(const LogindLockPort::Answer& answer)
{
    using Ending = LogindLockPort::Ending;
    if (!m_request) {
        // A request whose logind has left since: nothing it brings stands.
        if (answer.ending == Ending::granted)
            m_port.close(answer.lock);
        return;
    }
    const bool awaited = std::exchange(m_request, std::nullopt)->awaited;
    if (answer.ending == Ending::granted) {
        if (!m_wanted || m_lock) {
            // Released, or failed at the limit, while the answer was on its way.
            m_port.close(answer.lock);
            if (!awaited)
                m_log.info("logind granted the %{public}s lock after the limit: it is closed, as the assertion failed meanwhile",
                           m_what);
            return;
        }
        m_lock = answer.lock;
        ++m_generation;
        step();
        // A copy, so the holder may replace the callback.
        const auto told = m_answered;
        if (m_lock && told)
            told(PowerAssertions::kSuccess, false);
        return;
    }
    if (!awaited || !m_wanted)
        return;
    if (answer.ending == Ending::refused)
        m_log.error("logind refused the %{public}s lock: %{public}s", m_what, answer.error);
    else
        m_log.error("logind gave no answer to the %{public}s lock: %{public}s", m_what, answer.error);
    fail(answer.code);
}

void LogindLockLoop::lose(const char* how)
{
    closeLock();
    ++m_generation;
    // The holder takes a new assertion; this one is gone for good.
    if (std::exchange(m_wanted, false))
        m_log.error("The %{public}s lock is lost (%{public}s): the assertion no longer holds", m_what, how);
}

void LogindLockLoop::fail(PowerAssertions::ReturnCode code, bool overdue)
{
    m_wanted = false;
    closeLock();
    // Last, as the holder may let go of this loop; a copy, so it may replace the callback.
    const auto answered = m_answered;
    if (answered)
        answered(code, overdue);
}

void LogindLockLoop::closeLock()
{
    if (m_lock)
        m_port.close(std::exchange(m_lock, 0));
}

} // namespace quelvar
