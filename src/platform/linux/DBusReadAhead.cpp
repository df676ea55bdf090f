/*
 * Holds at most one call sent ahead of time and gives it to the next reader if that asks for the
 * same thing soon enough. send() fills the slot; call() and asyncCall() empty it through
 * takeEarly() and otherwise send a call of their own. callWithin() first waits for a matching call
 * still under way, then leaves the rest to call().
 */
#include "platform/linux/DBusReadAhead.h"

#include "platform/linux/DBusAnswerWait.h"
#include "platform/linux/DBusServiceCall.h"

#include <algorithm>
#include <utility>

namespace quelvar {

namespace {

bool sameRequest(const QDBusMessage& a, const QDBusMessage& b)
{
    return a.service() == b.service() && a.path() == b.path() && a.interface() == b.interface()
        && a.member() == b.member() && a.arguments() == b.arguments();
}

} // namespace

void DBusReadAhead::send(const QDBusConnection& bus, const QDBusMessage& message, int timeoutMs)
{
    QDBusConnection connection(bus);
    // A second send() replaces the first, whose answer is then not used.
    m_pending = connection.asyncCall(message, timeoutMs);
    m_request = message;
    m_sent.start();
}

QDBusMessage DBusReadAhead::call(const QDBusConnection& bus, const QDBusMessage& message, int timeoutMs)
{
    std::optional<QDBusPendingCall> early = takeEarly(message);
    // An early answer still on its way from a service that let another call run out of time is
    // not waited for: its own limit is the long one.
    if (early && (early->isFinished() || !DBusServiceTimeout::isHung(bus, message.service()))) {
        early->waitForFinished();
        const QDBusMessage reply = early->reply();
        DBusServiceTimeout::note(bus, message.service(), reply);
        return reply;
    }
    QDBusConnection connection(bus);
    // The shorter limit wins: with 2000 asked for and a service limit of 500, the call waits 500
    // ms.
    const QDBusMessage reply = connection.call(message, QDBus::Block, std::min(timeoutMs, DBusServiceTimeout::limit(bus, message.service())));
    DBusServiceTimeout::note(bus, message.service(), reply);
    return reply;
}

std::optional<QDBusMessage> DBusReadAhead::callWithin(const QDBusConnection& bus, const QDBusMessage& message, int timeoutMs,
                                                      int patienceMs)
{
    // This only looks at the slot, since call() takes it and checks its age again. A call sent
    // 1900 ms ago and answered at 2050 ms is past the 2000 ms by then, so call() asks anew.
    if (m_pending && !m_pending->isFinished() && sameRequest(m_request, message) && !m_sent.hasExpired(kFreshMs)) {
        if (!waitForAnswers(QDeadlineTimer(patienceMs), [this] { return m_pending->isFinished(); })) {
            // With the slot emptied, the next read sends a new call.
            m_pending.reset();
            return std::nullopt;
        }
    }
    return call(bus, message, timeoutMs);
}

QDBusPendingCall DBusReadAhead::asyncCall(const QDBusConnection& bus, const QDBusMessage& message, int timeoutMs)
{
    if (std::optional<QDBusPendingCall> early = takeEarly(message))
        return *early;
    QDBusConnection connection(bus);
    return connection.asyncCall(message, timeoutMs);
}

std::optional<QDBusPendingCall> DBusReadAhead::takeEarly(const QDBusMessage& message)
{
    // The slot is emptied before the checks, so a read of something else also discards the early
    // call.
    std::optional<QDBusPendingCall> early = std::exchange(m_pending, std::nullopt);
    if (!early || !sameRequest(m_request, message) || m_sent.hasExpired(kFreshMs))
        return std::nullopt;
    return early;
}

} // namespace quelvar
