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
                         m_answering = !newOwner.isEmpty();
                         if (m_onServiceChanged)
                             m_onServiceChanged(!oldOwner.isEmpty());
                     });
    QMetaObject::invokeMethod(&m_watcher, [this] { follow(); }, Qt::QueuedConnection);
}

void LogindInhibitors::follow()
{
    Q_ASSERT_X(QThread::currentThread() == m_watcher.thread(), "LogindInhibitors", "followed on the object's thread");
    if (isFollowing())
        return;
    m_watcher.addWatchedService(kService);
    // A call found logind absent before the watch was set up; it may have come since.
    if (m_answering)
        return;
    auto* const call = new QDBusPendingCallWatcher(
        m_watcher.connection().asyncCall(DBusServiceCall::nameHasOwnerRequest(kService)), &m_watcher);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, &m_watcher, [this, call] {
        call->deleteLater();
        const QDBusPendingReply<bool> reply = *call;
        if (reply.isError() || !reply.value() || m_answering)
            return;
        m_answering = true;
        if (m_onServiceChanged)
            m_onServiceChanged(false);
    });
}

PowerAssertions::ReturnCode LogindInhibitors::inhibitLater(const QString& what, const QString& who, const QString& why,
                                                           const QString& mode, QObject* context, Granted then)
{
    follow();
    const QString method = QStringLiteral("Inhibit");
    const QString signature = QStringLiteral("h");
    // A logind that is away would fail the call at once anyway; asking the bus daemon keeps that
    // failure where the caller can handle it, as a refusal, rather than one turn later.
    const QDBusMessage owner = DBusServiceTimeout::call(m_watcher.connection(), DBusServiceCall::nameHasOwnerRequest(kService));
    if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().value(0).toBool()) {
        const QDBusMessage absent = QDBusMessage::createError(QDBusError::ServiceUnknown, QStringLiteral("logind is not on the bus"));
        return noteAnswer(m_logind.answer(method, DBusServiceTimeout::kTimeoutMs, absent, signature));
    }
    m_logind.callLater(method, {what, who, why, mode}, signature, context,
                       [this, then = std::move(then)](PowerAssertions::ReturnCode code, const QDBusMessage& reply) {
        noteAnswer(code);
        if (code != PowerAssertions::kSuccess) {
            then(code, {});
            return;
        }
        const auto lock = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
        // A bus that cannot pass descriptors delivers none: no lock is held.
        then(lock.isValid() ? PowerAssertions::kSuccess : DBusServiceCall::kError, lock);
    });
    return PowerAssertions::kSuccess;
}

PowerAssertions::ReturnCode LogindInhibitors::list(QList<Inhibitor>& inhibitors) const
{
    QDBusMessage reply;
    const auto code = noteAnswer(m_logind.call(QStringLiteral("ListInhibitors"), {}, QStringLiteral("a(ssssuu)"), reply));
    if (code != PowerAssertions::kSuccess)
        return code;
    // The signature is checked, so the reply has exactly this shape.
    const auto argument = reply.arguments().value(0).value<QDBusArgument>();
    inhibitors.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        Inhibitor inhibitor;
        argument.beginStructure();
        argument >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> inhibitor.uid >> inhibitor.pid;
        argument.endStructure();
        inhibitors.append(std::move(inhibitor));
    }
    argument.endArray();
    return PowerAssertions::kSuccess;
}

PowerAssertions::ReturnCode LogindInhibitors::noteAnswer(PowerAssertions::ReturnCode code) const
{
    m_answering = code != PowerAssertions::kNotResponding;
    return code;
}

bool LogindInhibitors::isHeld(const QDBusUnixFileDescriptor& lock)
{
    if (!lock.isValid())
        return false;
    pollfd entry{lock.fileDescriptor(), 0, 0};
    if (::poll(&entry, 1, 0) < 0)
        return true; // cannot tell: the lock is still ours
    return (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

} // namespace quelvar
