#include "platform/linux/DBusServiceCall.h"

#include <QDBusError>

namespace quelvar {

DBusServiceCall::DBusServiceCall(const QDBusConnection& bus, const QString& service, const QString& path,
                                 const QString& interface, const QString& displayName, const QString& consequence)
    : m_bus(bus)
    , m_service(service)
    , m_path(path)
    , m_interface(interface)
    , m_displayName(displayName)
    , m_consequence(consequence)
{
}

PowerAssertions::ReturnCode DBusServiceCall::returnCodeFor(QDBusError::ErrorType error)
{
    switch (error) {
    case QDBusError::NoError:
        return PowerAssertions::kSuccess;
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
        return PowerAssertions::kNotResponding;
    case QDBusError::AccessDenied:
        return kNotPermitted;
    case QDBusError::InvalidArgs:
    case QDBusError::InvalidSignature:
        return PowerAssertions::kBadArgument;
    default:
        return kError;
    }
}

QDBusMessage DBusServiceCall::nameHasOwnerRequest(const QString& service)
{
    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    message.setArguments({service});
    return message;
}

PowerAssertions::ReturnCode DBusServiceCall::call(const QString& method, const QVariantList& arguments,
                                                  const QString& replySignature, QDBusMessage& reply) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_service, m_path, m_interface, method);
    message.setArguments(arguments);
    reply = m_bus.call(message, QDBus::Block, m_hung ? kHungTimeoutMs : kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QDBusError error(reply);
        // The bus gives up on a reply with NoReply; Qt's own limit ends in Timeout.
        const bool ranOut = error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout
            || error.type() == QDBusError::TimedOut;
        if (ranOut && !m_hung.exchange(true))
            m_log.error("%s did not answer %s within %d ms: it is asked with a %d ms limit until it answers again",
                        m_displayName, method, kTimeoutMs, kHungTimeoutMs);
        else if (!ranOut)
            m_hung = false;
        noteFailure(error);
        // A reply that is neither an answer nor an error means the bus is gone.
        return error.isValid() ? returnCodeFor(error.type()) : PowerAssertions::kNotResponding;
    }
    m_outageLogged = false;
    m_hung = false;
    if (reply.signature() != replySignature) {
        m_log.error("%s answered %s with the signature \"%s\" instead of \"%s\"", m_displayName, method,
                    reply.signature(), replySignature);
        return kError;
    }
    return PowerAssertions::kSuccess;
}

void DBusServiceCall::noteFailure(const QDBusError& error) const
{
    const PowerAssertions::ReturnCode code = returnCodeFor(error.type());
    if (code != PowerAssertions::kNotResponding) {
        m_log.error("%s refused the call: %s (%s)", m_displayName, error.name(), error.message());
        return;
    }
    if (m_outageLogged.exchange(true))
        return;
    m_log.error("%s is unavailable, so %s: %s", m_displayName, m_consequence,
                error.isValid() ? error.message() : QStringLiteral("no connection to its bus"));
}

} // namespace quelvar
