/*
 * Takes and lists logind's inhibitor locks over D-Bus and tracks whether logind is there to
 * answer. A lock is asked for in two steps: owner() gets logind's unique name from the bus, then
 * inhibitLater() sends the call and uses that name to judge whether a failure concerns the logind
 * there now. Call results go through noteAnswer(), which sets m_answering; owner changes go
 * through handleOwnerChanged(), which sets it together with m_owner before calling the handler.
 */
#include "platform/linux/LogindInhibitors.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QThread>

#include <poll.h>

namespace quelvar {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");

} // namespace

LogindInhibitors::LogindInhibitors(const QDBusConnection& systemBus)
    : m_logind(systemBus, kService, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
               QStringLiteral("logind"), QStringLiteral("the machine cannot be kept awake and no sleep blockers are listed"))
{
    m_watcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    m_watcher.setConnection(systemBus);
    QObject::connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, &m_watcher,
                     [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                         // A change from ":1.5" to ":1.9" is passed on as (":1.5", "") and then
                         // ("", ":1.9"), so m_answering is false during the first handler call and
                         // true during the second.
                         if (!oldOwner.isEmpty() && !newOwner.isEmpty()) {
                             handleOwnerChanged(oldOwner, QString());
                             handleOwnerChanged(QString(), newOwner);
                             return;
                         }
                         handleOwnerChanged(oldOwner, newOwner);
                     });
    // This class is no QObject, so m_watcher stands in as the receiver: the queued call is dropped
    // if the object dies before the event loop turns.
    QMetaObject::invokeMethod(&m_watcher, [this] { follow(); }, Qt::QueuedConnection);
}

void LogindInhibitors::handleOwnerChanged(const QString& oldOwner, const QString& newOwner)
{
    m_owner = newOwner;
    m_answering = !newOwner.isEmpty();
    if (m_onServiceChanged)
        m_onServiceChanged(oldOwner, newOwner);
}

void LogindInhibitors::follow()
{
    Q_ASSERT_X(QThread::currentThread() == m_watcher.thread(), "LogindInhibitors", "followed on the object's thread");
    // owner() may have come here before the queued call did; whichever is second finds the name
    // watched and does nothing.
    if (isFollowing())
        return;
    // Watched before the owner is asked for, so that a logind arriving between the two steps is
    // still heard of.
    m_watcher.addWatchedService(kService);
    // A call found logind absent before the watch was set up; it may have come since.
    if (m_answering)
        return;
    auto* const call = new QDBusPendingCallWatcher(m_watcher.connection().asyncCall(ownerRequest()), &m_watcher);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, &m_watcher, [this, call] {
        call->deleteLater();
        const QDBusPendingReply<QString> reply = *call;
        // If an owner change or an answered call has set m_answering meanwhile, the arrival is
        // already known and the handler must not be told of it again. An error or an empty name
        // leaves the state as it was.
        if (reply.isError() || reply.value().isEmpty() || m_answering)
            return;
        handleOwnerChanged(QString(), reply.value());
    });
}

QDBusMessage LogindInhibitors::ownerRequest()
{
    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    message.setArguments({kService});
    return message;
}

PowerAssertions::ReturnCode LogindInhibitors::owner(QString& owner)
{
    follow();
    owner.clear();
    // A logind that is away would fail the call at once anyway; asking the bus daemon keeps that
    // failure where the caller can handle it, as a refusal, rather than one turn later.
    const QDBusMessage reply = DBusServiceTimeout::call(m_watcher.connection(), ownerRequest());
    if (reply.type() == QDBusMessage::ReplyMessage) {
        owner = reply.arguments().value(0).toString();
        // Refreshes the remembered name without calling the handler; inhibitLater() compares
        // against it when a call fails.
        m_owner = owner;
        return PowerAssertions::kSuccess;
    }
    if (reply.errorName() != QLatin1StringView("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        // The bus could not say: the request itself finds out, and logind is the one last heard of.
        owner = m_owner;
        // The name may be empty here if none was ever heard of, so success means that the request
        // is worth sending, not that logind is there.
        return PowerAssertions::kSuccess;
    }
    m_owner.clear();
    // The bus has said that nobody owns the name. An error made here is judged like a real Inhibit
    // answer, so the caller gets its code from the same place and noteAnswer() records it.
    const QDBusMessage absent = QDBusMessage::createError(QDBusError::ServiceUnknown, QStringLiteral("logind is not on the bus"));
    return noteAnswer(m_logind.answer(QStringLiteral("Inhibit"), DBusServiceTimeout::kTimeoutMs, absent, QStringLiteral("h")));
}

void LogindInhibitors::inhibitLater(const QString& owner, const QString& what, const QString& who, const QString& why,
                                    QObject* context, std::function<void(const InhibitAnswer&)> then)
{
    // Sent to the well-known name, not to `owner`, so whichever logind holds the name gets the
    // call; `owner` serves only for the comparison below.
    auto message = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/login1"),
                                                  QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    message.setArguments({what, who, why, QStringLiteral("block")});
    const QDBusPendingCall pending = m_watcher.connection().asyncCall(message, DBusServiceTimeout::kLateAnswerLimitMs);
    DBusServiceTimeout::whenAnswered(m_watcher.connection(), kService, pending, context,
                                     [this, owner, then = std::move(then)](const QDBusMessage& reply) {
        using Ending = LogindLockPort::Ending;
        InhibitAnswer answer;
        answer.error = QStringLiteral("%1 (%2)").arg(reply.errorMessage(), reply.errorName());
        const bool left = DBusServiceTimeout::recipientLeft(reply)
            || reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.ServiceUnknown")
            || reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.NameHasNoOwner");
        // The leaving of a logind that has been replaced since says nothing of the one there now.
        if (left && !m_owner.isEmpty() && owner != m_owner) {
            answer.ending = Ending::serviceLeft;
            then(answer);
            return;
        }
        answer.code = noteAnswer(m_logind.answer(QStringLiteral("Inhibit"), DBusServiceTimeout::kLateAnswerLimitMs, reply,
                                                 QStringLiteral("h")));
        if (reply.type() == QDBusMessage::ReplyMessage) {
            // The lock lasts while a copy of the descriptor is open, so `then` must keep a copy of
            // answer.lock to hold it beyond the callback.
            answer.lock = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
            // A bus that cannot pass descriptors delivers none: no lock is held.
            answer.ending = answer.lock.isValid() ? Ending::granted : Ending::refused;
            if (!answer.lock.isValid()) {
                // Replaces only the code handed to the caller; m_answering keeps what noteAnswer()
                // made of the reply.
                answer.code = DBusServiceCall::kError;
                answer.error = QStringLiteral("logind Inhibit answered without a descriptor (signature \"%1\")").arg(reply.signature());
            }
        } else if (left) {
            answer.ending = Ending::serviceLeft;
        } else if (reply.type() != QDBusMessage::ErrorMessage || DBusServiceTimeout::ranOutOfTime(reply)
                   || reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.Disconnected")) {
            // A time-out or a lost bus does not tell what logind decided, so it is kept apart from
            // a refusal.
            answer.ending = Ending::unanswered;
        } else {
            answer.ending = Ending::refused;
        }
        then(answer);
    });
}

void LogindInhibitors::noteInhibitUnanswered()
{
    // No message arrived, so a NoReply error is made up and judged as if the call had ended with
    // it.
    const QDBusMessage unanswered = QDBusMessage::createError(QDBusError::NoReply, QStringLiteral("no answer within the limit"));
    noteAnswer(m_logind.answer(QStringLiteral("Inhibit"), DBusServiceTimeout::kTimeoutMs, unanswered, QStringLiteral("h")));
}

PowerAssertions::ReturnCode LogindInhibitors::list(QList<Inhibitor>& inhibitors) const
{
    QDBusMessage reply;
    const auto code = noteAnswer(m_logind.call(QStringLiteral("ListInhibitors"), {}, QStringLiteral("a(ssssuu)"), reply));
    // On failure `inhibitors` is left untouched.
    if (code != PowerAssertions::kSuccess)
        return code;
    inhibitors = inhibitorsOf(reply);
    return PowerAssertions::kSuccess;
}

void LogindInhibitors::listLater(QObject* context, std::function<void(const std::optional<QList<Inhibitor>>&)> then)
{
    m_logind.callLater(QStringLiteral("ListInhibitors"), {}, QStringLiteral("a(ssssuu)"), context,
                       [this, then = std::move(then)](PowerAssertions::ReturnCode code, const QDBusMessage& reply) {
        if (noteAnswer(code) != PowerAssertions::kSuccess) {
            // Nothing, rather than an empty list, so that a failed read is not mistaken for a
            // machine without inhibitors.
            then(std::nullopt);
            return;
        }
        then(inhibitorsOf(reply));
    });
}

QList<LogindInhibitors::Inhibitor> LogindInhibitors::inhibitorsOf(const QDBusMessage& reply)
{
    // The signature is checked, so the reply has exactly this shape.
    const auto argument = reply.arguments().value(0).value<QDBusArgument>();
    QList<Inhibitor> inhibitors;
    argument.beginArray();
    while (!argument.atEnd()) {
        Inhibitor inhibitor;
        argument.beginStructure();
        // The argument is read in sequence, so the fields must be taken in the signature's order:
        // four strings, then uid and pid.
        argument >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> inhibitor.uid >> inhibitor.pid;
        argument.endStructure();
        inhibitors.append(std::move(inhibitor));
    }
    argument.endArray();
    return inhibitors;
}

PowerAssertions::ReturnCode LogindInhibitors::noteAnswer(PowerAssertions::ReturnCode code) const
{
    // A refusal is still an answer: only kNotResponding makes this false, and any other code makes
    // it true again. The flag is mutable and atomic because the const list() sets it from any
    // thread.
    m_answering = code != PowerAssertions::kNotResponding;
    return code;
}

bool LogindInhibitors::isHeld(const QDBusUnixFileDescriptor& lock)
{
    if (!lock.isValid())
        return false;
    // No events are asked for, since poll() reports errors, hang-ups and invalid descriptors
    // regardless. The zero timeout makes it return at once: revents 0 means held, POLLERR means
    // that the reading end is gone.
    pollfd entry{lock.fileDescriptor(), 0, 0};
    if (::poll(&entry, 1, 0) < 0)
        return true; // cannot tell: the lock is still ours
    return (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

} // namespace quelvar
