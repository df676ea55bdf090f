/*
 * Turns a logind lid-switch block on and off without waiting for logind itself. set() checks the
 * connection and asks the bus for logind's owner, then tells m_loop what is wanted; inhibit(),
 * list(), isHeld() and release() do the bus and descriptor work. Descriptors are kept in m_locks
 * under a number, and that number is what stands for a lock elsewhere. Owner changes and listings
 * are fed to m_loop too, so it must hear of each service name before it is asked for a block.
 */
#include "platform/linux/LogindLidSwitchBlock.h"

#include "platform/linux/DBusServiceCall.h"
#include "platform/linux/LogindInhibitors.h"

#include <QDBusArgument>
#include <QDBusPendingCall>

#include <utility>

namespace quelvar {

namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");

QString failureText(const QString& what, const QDBusMessage& reply)
{
    return QStringLiteral("%1 failed: %2 (%3)").arg(what, reply.errorMessage(), reply.errorName());
}

// The bus gives either error when nobody owns logind's name, so both mean that logind is away, not
// that it refused.
bool isMissingService(const QDBusMessage& reply)
{
    return reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.ServiceUnknown")
        || reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.NameHasNoOwner");
}

bool isLidSwitchBlock(const QString& what, const QString& mode)
{
    // Split into whole words so that no part of a longer word matches. "sleep:handle-lid-switch"
    // in mode "block" counts; "handle-lid-switch" alone, or the same pair in mode "delay", does
    // not.
    const auto kinds = what.split(u':', Qt::SkipEmptyParts);
    return mode == QLatin1StringView("block") && kinds.contains(QLatin1StringView("handle-lid-switch"))
        && kinds.contains(QLatin1StringView("sleep"));
}

// logind's unique name now, as the bus says without asking logind; empty when it is away or the
// bus could not say.
QString logindOwner(const QDBusConnection& bus)
{
    auto request = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    request.setArguments({login1Service});
    const QDBusMessage reply = QDBusConnection(bus).call(request, QDBus::Block, DBusServiceTimeout::kTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
}

PowerManagerSwitches::Run notRun(QString error)
{
    // No exit code at all, as opposed to the 0 that set() returns when the switch was made or is
    // under way.
    return {std::nullopt, std::move(error)};
}

} // namespace

LogindLidSwitchBlock::LogindLidSwitchBlock(QDBusConnection bus)
    : m_bus(std::move(bus))
{
    // Only prepares the watcher; the name is added by follow(), so constructing this object makes
    // no subscription.
    m_watcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    m_watcher.setConnection(m_bus);
    QObject::connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, &m_watcher,
                     [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                         handleOwnerChanged(oldOwner, newOwner);
                     });
    m_loop.setOnRefusalChanged([this] {
        // Passed on only while there is both a context and a handler.
        if (m_refusalContext && m_refusalChanged)
            m_refusalChanged();
    });
}

LogindLidSwitchBlock::~LogindLidSwitchBlock() = default;

void LogindLidSwitchBlock::follow()
{
    // A blocking hop to the bus itself (never to logind), made once.
    if (!isFollowing())
        m_watcher.addWatchedService(login1Service);
}

void LogindLidSwitchBlock::whenRefusalChanges(QObject* context, std::function<void()> changed)
{
    // There is room for one listener: a second call replaces the first.
    m_refusalContext = context;
    m_refusalChanged = std::move(changed);
}

void LogindLidSwitchBlock::handleOwnerChanged(const QString& oldOwner, const QString& newOwner)
{
    // The leaving of a logind the loop has already moved past (the bus named its successor to a
    // switch first) tells nothing new.
    if (newOwner.isEmpty() && !oldOwner.isEmpty() && oldOwner != m_loop.service())
        return;
    // A direct hand-over, say from ":1.5" to ":1.9", arrives as one change, and the loop is given
    // just the new name.
    m_loop.setService(newOwner);
}

PowerManagerSwitches::Run LogindLidSwitchBlock::set(bool blocked)
{
    // Unblocking comes before all checks because it needs neither descriptor passing nor a logind
    // on the bus.
    if (!blocked) {
        // Closing the last copy of the descriptor drops the block.
        m_loop.setWanted(false);
        return {0, {}};
    }
    // The lock is the descriptor in the reply, so without descriptor passing a granted block could
    // not be held.
    if (!(m_bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
        return notRun(QStringLiteral("the bus connection cannot pass descriptors, so no logind inhibitor can be held"));
    // The watch comes before the question, so a logind that leaves right after being named is
    // still noticed.
    follow();
    // A logind that is away is a refusal now; the bus itself says so, never waiting for logind.
    const QString owner = logindOwner(m_bus);
    // Told even when empty, so the loop also learns that logind is away; a bus that could not say
    // counts as away here.
    m_loop.setService(owner);
    if (owner.isEmpty())
        return notRun(QStringLiteral("logind Inhibit failed: logind is not on the bus"));
    // A refusal is reported only if the block was already wanted. When it was not, the request
    // goes on to setWanted(true) whatever was refused before.
    if (const auto refused = m_loop.isWanted() ? m_loop.refusal() : std::nullopt)
        return notRun(QStringLiteral("logind refused the lid-switch block: ") + *refused);
    m_loop.setWanted(true);
    // A block that is already held is reported as done; otherwise the third field marks the result
    // as still pending.
    if (m_loop.holdsBlock())
        return {0, {}};
    // logind's answer is not waited for: it may hang, and the switch is made on the main thread.
    return {0, {}, true};
}

void LogindLidSwitchBlock::inhibit(std::function<void(Answer)> answered)
{
    // The call carries the long limit: a block granted late is still taken, or given back.
    const QDBusPendingCall pending = QDBusConnection(m_bus).asyncCall(inhibitRequest(), DBusServiceTimeout::kLateAnswerLimitMs);
    // m_answers is the context of the answer, tying the callback, which uses `this`, to a member's
    // lifetime.
    DBusServiceTimeout::whenAnswered(m_bus, login1Service, pending, &m_answers,
                                     [this, answered = std::move(answered)](const QDBusMessage& reply) {
                                         answered(answerFrom(reply));
                                     });
}

LidSwitchBlockPort::Answer LogindLidSwitchBlock::answerFrom(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage) {
        const auto descriptor = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
        if (!descriptor.isValid())
            return {Ending::refused, 0,
                    QStringLiteral("logind Inhibit answered without a descriptor (signature \"%1\")").arg(reply.signature())};
        // The number counts up, so one that was released does not come to name a newer descriptor;
        // failures carry 0. The copy stored in m_locks is what keeps the block in force after the
        // reply is gone.
        const Lock lock = ++m_lastLock;
        m_locks.emplace(lock, descriptor);
        return {Ending::granted, lock, {}};
    }
    const QString why = QStringLiteral("%1 (%2)").arg(reply.errorMessage(), reply.errorName());
    // Tested before the cases below, because a missing service is an error reply as well and would
    // otherwise end as a refusal.
    if (DBusServiceTimeout::recipientLeft(reply) || isMissingService(reply))
        return {Ending::serviceLeft, 0, why};
    // Here logind's decision is unknown: time ran out, the bus was lost, or the message is neither
    // a reply nor an error.
    if (reply.type() != QDBusMessage::ErrorMessage || DBusServiceTimeout::ranOutOfTime(reply)
        || reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.Disconnected"))
        return {Ending::unanswered, 0, why};
    return {Ending::refused, 0, why};
}

void LogindLidSwitchBlock::list(std::function<void(std::optional<int>)> listed)
{
    DBusServiceTimeout::callLater(m_bus, listInhibitorsRequest(), &m_answers, [listed = std::move(listed)](const QDBusMessage& reply) {
        const Inhibitors inhibitors = inhibitorsFrom(reply);
        // Counts this program's blocks only. A failed read gives nothing, which is different from
        // 0, a list read without one.
        listed(inhibitors.error.isEmpty() ? std::optional<int>(inhibitors.ownBlocks) : std::nullopt);
    });
}

void LogindLidSwitchBlock::requestInhibitors(QObject* context, std::function<void(const Inhibitors&)> done)
{
    // The listing is numbered before the call goes out, so that m_loop can match the answer to the
    // moment of asking.
    const quint64 listing = m_loop.beginListing();
    DBusServiceTimeout::callLater(m_bus, listInhibitorsRequest(), &m_answers,
                                  [this, listing, context = QPointer<QObject>(context), done = std::move(done)](const QDBusMessage& reply) {
                                      const Inhibitors inhibitors = inhibitorsFrom(reply);
                                      // If the context has died, `done` is skipped, but m_loop
                                      // below still gets the count.
                                      if (context)
                                          done(inhibitors);
                                      m_loop.listed(listing, inhibitors.error.isEmpty() ? std::optional<int>(inhibitors.ownBlocks)
                                                                                        : std::nullopt);
                                  });
}

bool LogindLidSwitchBlock::isHeld(Lock lock) const
{
    const auto found = m_locks.find(lock);
    // A number that is not in the map counts as not held, just like a descriptor whose other end
    // logind has closed.
    return found != m_locks.end() && LogindInhibitors::isHeld(found->second);
}

void LogindLidSwitchBlock::release(Lock lock)
{
    // Erasing the entry closes the descriptor if this was its last copy, which ends the block; an
    // unknown number changes nothing.
    m_locks.erase(lock);
}

QDBusMessage LogindLidSwitchBlock::inhibitRequest()
{
    auto message = QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("Inhibit"));
    // inhibitorsFrom() recognises this program's blocks by these same four values, so the two must
    // stay in step.
    message.setArguments({QString(inhibitWhat), QString(inhibitWho), QString(inhibitWhy), QStringLiteral("block")});
    return message;
}

QDBusMessage LogindLidSwitchBlock::listInhibitorsRequest()
{
    return QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("ListInhibitors"));
}

LogindLidSwitchBlock::Inhibitors LogindLidSwitchBlock::inhibitorsFrom(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {false, 0, failureText(QStringLiteral("logind ListInhibitors"), reply)};
    // Checked before reading, since the loop below takes the fields blindly in this order.
    if (reply.signature() != QLatin1StringView("a(ssssuu)"))
        return {false, 0, QStringLiteral("logind ListInhibitors answered \"%1\" instead of a(ssssuu)").arg(reply.signature())};
    Inhibitors inhibitors;
    const auto list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        // Any program's block counts here, while ownBlocks counts only those made by
        // inhibitRequest(). A foreign "sleep:handle-lid-switch" block sets the flag and leaves
        // ownBlocks at 0.
        if (isLidSwitchBlock(what, mode))
            inhibitors.lidSwitchBlocked = true;
        // By who and why: logind's pid for a lock is the caller's on a real system, but a
        // stand-in logind may list one of its own.
        if (what == inhibitWhat && who == inhibitWho && why == inhibitWhy && mode == QLatin1StringView("block"))
            ++inhibitors.ownBlocks;
    }
    list.endArray();
    // The error is still empty here, which is how callers tell a list that was read from a
    // failure.
    return inhibitors;
}

} // namespace quelvar
