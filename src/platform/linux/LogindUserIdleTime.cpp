/*
 * Turns logind's idle hint into the number of seconds since the user was last active. A reading
 * fetches the session's properties over the bus, then passes them with the clock's current instant
 * to a static function that does the checking and arithmetic without touching the bus. Both steps
 * explain a failure through the same error string, which ends up in the log once per outage.
 * Callers see only a number or no value.
 */
#include "platform/linux/LogindUserIdleTime.h"

#include "platform/linux/DBusServiceCall.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>

#include <algorithm>
#include <chrono>

namespace quelvar {

LogindUserIdleTime::LogindUserIdleTime(QDBusConnection bus, const Clock& clock)
    : m_bus(std::move(bus))
    , m_clock(clock)
{
}

std::optional<double> LogindUserIdleTime::secondsSinceLastInput() const
{
    QString error;
    const std::optional<QVariantMap> session = sessionProperties(error);
    // Read after the reply, so the idle time never comes out short by the call's own wait.
    const std::optional<double> seconds = session ? secondsSinceLastInput(*session, m_clock.suspendingNow(), error)
                                                  : std::nullopt;
    // Whichever step failed has filled in the reason: the fetch if there is no session map, the
    // evaluation otherwise.
    if (!seconds) {
        noteOutage(error);
        return std::nullopt;
    }
    // A success rearms the log, so the next outage is reported again.
    m_outageLogged = false;
    return seconds;
}

std::optional<double> LogindUserIdleTime::secondsSinceLastInput(const QVariantMap& session, SuspendingInstant now, QString& error)
{
    const QVariant idle = session.value(QStringLiteral("IdleHint"));
    // The type is checked before the value because a missing hint would convert to false and pass
    // for a user who is present.
    if (idle.typeId() != QMetaType::Bool) {
        error = QStringLiteral("IdleHint is %1").arg(idle.isValid() ? QString::fromLatin1(idle.typeName()) : QStringLiteral("missing"));
        return std::nullopt;
    }
    if (!idle.toBool())
        return 0.0;
    const QVariant since = session.value(QStringLiteral("IdleSinceHintMonotonic"));
    if (since.typeId() != QMetaType::ULongLong) {
        error = QStringLiteral("IdleSinceHintMonotonic is %1")
                    .arg(since.isValid() ? QString::fromLatin1(since.typeName()) : QStringLiteral("missing"));
        return std::nullopt;
    }
    // Microseconds on CLOCK_MONOTONIC; beyond the range of nanoseconds it cannot be a reading.
    const quint64 micros = since.toULongLong();
    // The longest count that still fits in 64-bit nanoseconds is 9,223,372,036,854,775
    // microseconds. Checking against it first also keeps the cast to a signed number below from
    // overflowing.
    constexpr auto kLongestMicros = static_cast<quint64>(std::chrono::nanoseconds::max().count() / 1000);
    if (micros > kLongestMicros) {
        error = QStringLiteral("IdleSinceHintMonotonic is out of range (%1)").arg(micros);
        return std::nullopt;
    }
    // With an idle start of 5,000,000 microseconds and a clock at 65 s, the result is 60.0. With a
    // start of 70 s the difference is -5 and the result is 0.0.
    const SuspendingInstant idleSince(std::chrono::microseconds(static_cast<qint64>(micros)));
    // A hint dated after now (a clock read on another machine, a mock) is an idleness just begun.
    return std::max(0.0, now.secondsSince(idleSince));
}

std::optional<QVariantMap> LogindUserIdleTime::sessionProperties(QString& error) const
{
    auto message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kSessionPath),
                                                  QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    // GetAll brings the hint and its timestamp in one reply, so the two are not pieced together
    // from separate calls.
    message.setArguments({QString::fromLatin1(kSessionInterface)});
    const QDBusMessage reply = DBusServiceTimeout::call(m_bus, message);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        error = reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QStringLiteral("no connection to its bus");
        return std::nullopt;
    }
    // This signature means exactly one argument, a map of text to variants, which is what lets the
    // last line take the first argument and unpack it unchecked.
    if (reply.signature() != QLatin1StringView("a{sv}")) {
        error = QStringLiteral("the session's properties came with the signature \"%1\"").arg(reply.signature());
        return std::nullopt;
    }
    return qdbus_cast<QVariantMap>(reply.arguments().first().value<QDBusArgument>());
}

void LogindUserIdleTime::noteOutage(const QString& reason) const
{
    if (m_outageLogged)
        return;
    m_outageLogged = true;
    m_log.error("logind cannot tell how long the user has been away, so the time since the last input is unknown: %{public}s",
                reason);
}

} // namespace quelvar
