#include "platform/LidSwitchBlockLoop.h"

#include <utility>

namespace quelvar {

namespace {

constexpr auto blockName = "handle-lid-switch:sleep";

} // namespace

LidSwitchBlockLoop::LidSwitchBlockLoop(LidSwitchBlockPort& port, Scheduler& scheduler)
    : m_port(port)
    , m_scheduler(scheduler)
{
}

std::optional<QString> LidSwitchBlockLoop::refusal() const
{
    if (!m_wanted || !m_refusal || m_refusal->wish != m_wish || m_refusal->service != m_service)
        return std::nullopt;
    return m_refusal->why;
}

void LidSwitchBlockLoop::setWanted(bool wanted)
{
    const auto refusedBefore = refusal();
    if (m_quit)
        wanted = false;
    if (wanted && !m_wanted) {
        ++m_wish;
        m_lostToDeparture = false;
    }
    m_wanted = wanted;
    step();
    if (refusal() != refusedBefore && m_refusalChanged)
        m_refusalChanged();
}

void LidSwitchBlockLoop::setService(const QString& owner)
{
    if (owner == m_owner) {
        step();
        return;
    }
    const auto refusedBefore = refusal();
    m_owner = owner;
    ++m_service;
    ++m_generation;
    // A logind that changed hands took every lock with it, and the request it had not answered:
    // whatever that request still brings is given back.
    m_request.reset();
    if (m_lock) {
        m_port.release(std::exchange(m_lock, 0));
        m_lostToDeparture = m_wanted;
        if (m_wanted)
            m_log.error("logind has left the bus: the lid-switch block (%{public}s) is gone until it is back", blockName);
    }
    step();
    if (refusal() != refusedBefore && m_refusalChanged)
        m_refusalChanged();
}

void LidSwitchBlockLoop::quit()
{
    m_quit = true;
    setWanted(false);
}

void LidSwitchBlockLoop::listed(quint64 listing, std::optional<int> ownBlocks)
{
    // A listing asked for before the lock was granted, or of a logind that has left since, does
    // not know the lock.
    if (listing == m_generation && m_lock && ownBlocks == 0) {
        m_port.release(std::exchange(m_lock, 0));
        ++m_generation;
        m_lostToDeparture = m_wanted;
        if (m_wanted)
            m_log.error("logind no longer lists the lid-switch block (%{public}s): it is asked for again", blockName);
    }
    step();
}

void LidSwitchBlockLoop::check()
{
    const quint64 listing = beginListing();
    m_port.list([this, listing](std::optional<int> ownBlocks) { listed(listing, ownBlocks); });
}

void LidSwitchBlockLoop::step()
{
    // Read what is held: a lock logind no longer holds is none.
    if (m_lock && !m_port.isHeld(m_lock)) {
        m_port.release(std::exchange(m_lock, 0));
        ++m_generation;
        m_lostToDeparture = m_wanted;
        if (m_wanted)
            m_log.error("logind has dropped the lid-switch block (%{public}s): it is asked for again", blockName);
    }
    if (!m_wanted) {
        releaseLock();
        return;
    }
    // Then at most one request toward what is wanted.
    if (m_lock || m_request || m_owner.isEmpty() || m_quit)
        return;
    if (m_refusal && m_refusal->wish == m_wish && m_refusal->service == m_service)
        return;
    send();
}

void LidSwitchBlockLoop::send()
{
    const quint64 id = ++m_lastRequestId;
    m_request = Request{id, m_wish, m_service, TimerHandle()};
    m_request->limit = TimerHandle(m_scheduler, m_scheduler.scheduleOnce(kAnswerLimitSeconds, [this, id] { warnUnanswered(id); }));
    m_port.inhibit([this, id](const LidSwitchBlockPort::Answer& answer) { answered(id, answer); });
}

void LidSwitchBlockLoop::warnUnanswered(quint64 id)
{
    if (m_request && m_request->id == id && m_wanted)
        m_log.error("logind has not answered the lid-switch block within %{public}d ms: it is taken when the answer comes",
                    int(kAnswerLimitSeconds * 1000));
}

void LidSwitchBlockLoop::answered(quint64 id, const LidSwitchBlockPort::Answer& answer)
{
    using Ending = LidSwitchBlockPort::Ending;
    const auto refusedBefore = refusal();
    const std::optional<Request> request = m_request && m_request->id == id ? std::move(m_request) : std::nullopt;
    m_request.reset();
    if (!request) {
        // Asked of a logind that has left since: nothing it answers stands.
        if (answer.ending == Ending::granted)
            m_port.release(answer.lock);
        return;
    }
    switch (answer.ending) {
    case Ending::granted:
        if (!m_wanted || m_lock) {
            // Switched off while the answer was on its way: logind's block goes at once.
            m_port.release(answer.lock);
            break;
        }
        m_lock = answer.lock;
        ++m_generation;
        if (m_lostToDeparture)
            m_log.info("logind is back: the lid-switch block (%{public}s) is taken again", blockName);
        else
            m_log.info("logind granted the lid-switch block (%{public}s)", blockName);
        break;
    case Ending::refused:
        m_refusal = Refusal{request->wish, request->service, answer.error};
        if (m_wanted && request->wish == m_wish)
            m_log.error("logind refused the lid-switch block: %{public}s. It is asked for again when the block is switched "
                        "on anew or logind restarts",
                        answer.error);
        break;
    case Ending::serviceLeft:
        // Until the bus names the next logind, there is none to ask.
        if (request->service == m_service)
            m_owner.clear();
        m_log.error("logind left without answering the lid-switch block: %{public}s", answer.error);
        break;
    case Ending::unanswered:
        // No new request at once: the next look (a listing, a switch, logind's return) asks again.
        m_log.error("logind gave no answer to the lid-switch block: %{public}s. It is asked for again at the next look",
                    answer.error);
        if (refusal() != refusedBefore && m_refusalChanged)
            m_refusalChanged();
        return;
    }
    step();
    if (refusal() != refusedBefore && m_refusalChanged)
        m_refusalChanged();
}

void LidSwitchBlockLoop::releaseLock()
{
    if (!m_lock)
        return;
    m_port.release(std::exchange(m_lock, 0));
    ++m_generation;
}

} // namespace quelvar
