#include "platform/linux/DBusReadAhead.h"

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
    m_pending = connection.asyncCall(message, timeoutMs);
    m_request = message;
    m_sent.start();
}

QDBusMessage DBusReadAhead::call(const QDBusConnection& bus, const QDBusMessage& message, int timeoutMs)
{
    std::optional<QDBusPendingCall> early = std::exchange(m_pending, std::nullopt);
    if (early && sameRequest(m_request, message) && !m_sent.hasExpired(kFreshMs)) {
        early->waitForFinished();
        return early->reply();
    }
    QDBusConnection connection(bus);
    return connection.call(message, QDBus::Block, timeoutMs);
}

} // namespace quelvar
