#include "platform/linux/DBusServiceCall.h"

#include "platform/linux/DBusAnswerWait.h"

#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QMutex>
#include <QSet>
#include <QTimer>

#include <memory>
#include <utility>

namespace quelvar {

namespace {

// The services that ran a call out of time and have answered none since, by connection and name.
struct HungServices {
    QMutex mutex;
    QSet<QString> hung;
};

HungServices& hungServices()
{
    static HungServices services;
    return services;
}

QString serviceKey(const QDBusConnection& bus, const QString& service)
{
    return bus.name() + QLatin1Char('\n') + service;
}

} // namespace

bool DBusServiceTimeout::isHung(const QDBusConnection& bus, const QString& service)
{
    HungServices& services = hungServices();
    const QMutexLocker lock(&services.mutex);
    return services.hung.contains(serviceKey(bus, service));
}

int DBusServiceTimeout::limit(const QDBusConnection& bus, const QString& service)
{
    return isHung(bus, service) ? kHungTimeoutMs : kTimeoutMs;
}

bool DBusServiceTimeout::recipientLeft(const QDBusMessage& reply)
{
    // The bus daemon answers for a service that ends with calls unanswered; the NoReply of a
    // limit that passed is made up here, with no sender. A daemon's own reply limit names itself
    // a timeout ("timeout by message bus").
    if (reply.type() != QDBusMessage::ErrorMessage || QDBusError(reply).type() != QDBusError::NoReply)
        return false;
    return reply.service() == QLatin1StringView("org.freedesktop.DBus")
        && !reply.errorMessage().contains(QLatin1StringView("timeout"), Qt::CaseInsensitive);
}

bool DBusServiceTimeout::ranOutOfTime(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    const QDBusError error(reply);
    if (error.type() == QDBusError::NoReply)
        return !recipientLeft(reply);
    return error.type() == QDBusError::Timeout || error.type() == QDBusError::TimedOut;
}

bool DBusServiceTimeout::note(const QDBusConnection& bus, const QString& service, const QDBusMessage& reply)
{
    // Any other ending (an answer, an error the service sent, or its name having no owner, which
    // ends the outage of the one that hung) lets the next call wait the full limit again.
    const bool ranOut = ranOutOfTime(reply);
    HungServices& services = hungServices();
    const QMutexLocker lock(&services.mutex);
    const QString key = serviceKey(bus, service);
    if (!ranOut) {
        services.hung.remove(key);
        return false;
    }
    if (services.hung.contains(key))
        return false;
    services.hung.insert(key);
    return true;
}

QDBusMessage DBusServiceTimeout::call(const QDBusConnection& bus, const QDBusMessage& message)
{
    QDBusConnection connection(bus);
    const QDBusMessage reply = connection.call(message, QDBus::Block, limit(bus, message.service()));
    note(bus, message.service(), reply);
    return reply;
}

void DBusServiceTimeout::callLater(const QDBusConnection& bus, const QDBusMessage& message, QObject* context,
                                   std::function<void(const QDBusMessage&)> then)
{
    QDBusConnection connection(bus);
    whenAnswered(bus, message.service(), connection.asyncCall(message, kTimeoutMs), context, std::move(then));
}

void DBusServiceTimeout::callSettling(const QDBusConnection& bus, const QDBusMessage& message, int limitMs, bool waitHere,
                                      QObject* context, std::function<void(const QDBusMessage&)> then,
                                      std::function<void(const QDBusMessage&)> late)
{
    // The call itself carries the long limit, so that an answer after `limitMs` is not dropped
    // (a hold granted then would stay with the daemon, unknown to this program); `limitMs` only
    // decides when the caller hears that the outcome is not known yet.
    QDBusConnection connection(bus);
    const QDBusPendingCall pending = connection.asyncCall(message, kLateAnswerLimitMs);
    const QString service = message.service();
    const auto notAnswered = [bus, service, limitMs] {
        const QDBusMessage reply = QDBusMessage::createError(
            QDBusError::NoReply, QStringLiteral("no answer within %1 ms; it may still come and is then carried out").arg(limitMs));
        note(bus, service, reply);
        return reply;
    };
    if (waitHere) {
        if (waitForAnswers(QDeadlineTimer(limitMs), [&pending] { return pending.isFinished(); })) {
            const QDBusMessage reply = pending.reply();
            note(bus, service, reply);
            then(reply);
            return;
        }
        then(notAnswered());
        whenAnswered(bus, service, pending, context, std::move(late));
        return;
    }
    // Whichever comes first, the answer or the limit, goes to `then`; an answer after it to `late`.
    auto first = std::make_shared<std::function<void(const QDBusMessage&)>>(std::move(then));
    QTimer::singleShot(limitMs, context, [first, notAnswered] {
        if (*first)
            std::exchange(*first, nullptr)(notAnswered());
    });
    whenAnswered(bus, service, pending, context, [first, late = std::move(late)](const QDBusMessage& reply) {
        if (*first)
            std::exchange(*first, nullptr)(reply);
        else
            late(reply);
    });
}

void DBusServiceTimeout::whenAnswered(const QDBusConnection& bus, const QString& service, const QDBusPendingCall& pending,
                                      QObject* context, std::function<void(const QDBusMessage&)> then)
{
    // The watcher belongs to the context, so a context that is gone is not answered.
    auto* const watcher = new QDBusPendingCallWatcher(pending, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [bus, service, then = std::move(then)](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        note(bus, service, reply);
        then(reply);
    });
}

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

QDBusMessage DBusServiceCall::request(const QString& method, const QVariantList& arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_service, m_path, m_interface, method);
    message.setArguments(arguments);
    return message;
}

PowerAssertions::ReturnCode DBusServiceCall::call(const QString& method, const QVariantList& arguments,
                                                  const QString& replySignature, QDBusMessage& reply) const
{
    const int limit = DBusServiceTimeout::limit(m_bus, m_service);
    reply = m_bus.call(request(method, arguments), QDBus::Block, limit);
    return answer(method, limit, reply, replySignature);
}

void DBusServiceCall::callLater(const QString& method, const QVariantList& arguments, const QString& replySignature,
                                QObject* context, std::function<void(PowerAssertions::ReturnCode, const QDBusMessage&)> then) const
{
    // Noted here rather than through DBusServiceTimeout::whenAnswered, so that the reply that makes
    // the service count as hung is logged like a blocking call's.
    auto* const watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(request(method, arguments), kTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, method, replySignature, then = std::move(then)](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        then(answer(method, kTimeoutMs, reply, replySignature), reply);
    });
}

PowerAssertions::ReturnCode DBusServiceCall::answer(const QString& method, int limit, const QDBusMessage& reply,
                                                    const QString& replySignature) const
{
    if (DBusServiceTimeout::note(m_bus, m_service, reply))
        m_log.error("%s did not answer %s within %d ms: it is asked with a %d ms limit until it answers again",
                    m_displayName, method, limit, kHungTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QDBusError error(reply);
        noteFailure(error);
        // A reply that is neither an answer nor an error means the bus is gone.
        return error.isValid() ? returnCodeFor(error.type()) : PowerAssertions::kNotResponding;
    }
    m_outageLogged = false;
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
