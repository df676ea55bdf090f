#include "platform/ScreenSaverInhibitLoop.h"

#include <utility>

namespace quelvar {

ScreenSaverInhibitLoop::ScreenSaverInhibitLoop(Port& port, Scheduler& scheduler, QString application, QString what)
    : m_port(port)
    , m_scheduler(scheduler)
    , m_application(std::move(application))
    , m_what(std::move(what))
{
}

ScreenSaverInhibitLoop::~ScreenSaverInhibitLoop()
{
    m_onChanged = {};
}

std::optional<PowerAssertions::ReturnCode> ScreenSaverInhibitLoop::failure() const
{
    if (!isWanted() || m_held)
        return std::nullopt;
    if (m_failure)
        return m_failure;
    if (m_owner && m_owner->isEmpty())
        return PowerAssertions::kNotResponding;
    return std::nullopt;
}

void ScreenSaverInhibitLoop::setWanted(const QString& reason)
{
    if (reason == m_reason)
        return;
    const bool wasHeld = isHeld();
    const auto oldFailure = failure();
    m_reason = reason;
    // A new wish is asked anew, whatever the last one met.
    m_failure.reset();
    // A cookie held for another reason stays: the screen saver inhibits the same either way.
    step();
    notifyIfChanged(wasHeld, oldFailure);
}

void ScreenSaverInhibitLoop::ownerChanged(const QString& owner)
{
    if (m_owner == owner)
        return;
    const bool wasHeld = isHeld();
    const auto oldFailure = failure();
    m_owner = owner;
    m_failure.reset();
    // A cookie is only good with the instance that granted it; one that lost the name but is
    // still on the bus is asked to let go all the same.
    if (m_held && m_held->instance != owner)
        giveBack(*std::exchange(m_held, std::nullopt));
    if (owner.isEmpty() && isWanted())
        m_log.info("The screen saver service has left the bus: %s is not held until it is back", m_what);
    step();
    notifyIfChanged(wasHeld, oldFailure);
}

void ScreenSaverInhibitLoop::inhibitAnswered(quint64 request, PowerAssertions::ReturnCode code, const QString& instance,
                                             quint32 cookie)
{
    if (m_inFlight != request)
        return; // not this loop's request
    const bool wasHeld = isHeld();
    const auto oldFailure = failure();
    m_inFlight.reset();
    const std::optional<QString> askedOwner = std::exchange(m_inFlightOwner, std::nullopt);
    m_limit.reset();
    if (std::exchange(m_overdueLogged, false))
        m_log.info("The screen saver service answered at last (%s)", code == PowerAssertions::kSuccess ? "granted" : "failed");
    if (code == PowerAssertions::kSuccess) {
        // An answer proves who owns the name when nothing was heard of it yet.
        if (!m_owner)
            m_owner = instance;
        const Cookie granted{instance, cookie};
        // Kept only when still wanted and granted by the owner as heard now: a cookie from an
        // instance not (or not yet) known as the owner is given back, and the owner's
        // announcement brings a new request.
        if (isWanted() && !m_held && instance == *m_owner)
            m_held = granted;
        else
            giveBack(granted);
    } else if (isWanted() && askedOwner == m_owner) {
        // A failure from an owner that has been replaced since says nothing about the new one,
        // which is asked at once.
        m_failure = code;
        m_log.error("The screen saver service did not grant %s: %s", m_what,
                    code == PowerAssertions::kNotResponding ? QStringLiteral("it is not on the bus") : QStringLiteral("refused (code %1)").arg(code));
    }
    step();
    notifyIfChanged(wasHeld, oldFailure);
}

void ScreenSaverInhibitLoop::step()
{
    if (!isWanted()) {
        if (m_held)
            giveBack(*std::exchange(m_held, std::nullopt));
        return;
    }
    // Wanted: one request at a time, none to an owner known to be absent, and none again for a
    // wish that failed with this owner.
    if (m_held || m_inFlight || m_failure || (m_owner && m_owner->isEmpty()))
        return;
    const quint64 request = m_nextRequest++;
    m_inFlight = request;
    m_inFlightOwner = m_owner;
    m_limit = TimerHandle(m_scheduler, m_scheduler.scheduleOnce(kAnswerLimit, [this] { limitPassed(); }));
    m_port.sendInhibit(request, m_application, m_reason);
}

void ScreenSaverInhibitLoop::giveBack(const Cookie& cookie)
{
    m_port.sendUnInhibit(cookie.instance, cookie.cookie);
}

void ScreenSaverInhibitLoop::limitPassed()
{
    if (!m_inFlight || m_overdueLogged)
        return;
    m_overdueLogged = true;
    m_log.error("The screen saver service has not answered Inhibit within %d ms: %s is not held until it answers, and a late "
                "cookie is kept or given back then",
                int(kAnswerLimit * 1000), m_what);
}

void ScreenSaverInhibitLoop::notifyIfChanged(bool wasHeld, std::optional<PowerAssertions::ReturnCode> oldFailure)
{
    if (wasHeld == isHeld() && oldFailure == failure())
        return;
    // A copy, so the handler may replace the callback.
    const auto onChanged = m_onChanged;
    if (onChanged)
        onChanged();
}

} // namespace quelvar
