/*
 * Asks the session bus's screen saver to hold off and tracks who owns that service's name. An
 * Inhibit goes out asynchronously and stays in m_inFlight until finish() hands its reply on,
 * reached from the event loop through the call's watcher or from takeAnswers() when the loop is
 * not turning. News of the owner, whether announced, answered later or fetched by blocking, meets
 * in learnOwner(), which keeps m_owner and tells the listener.
 */
#include "platform/linux/ScreenSaverInhibitors.h"

#include "platform/linux/DBusAnswerWait.h"
#include "platform/linux/DBusServiceCall.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace quelvar {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage getNameOwnerRequest()
{
    QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    request << kService;
    return request;
}

// The owner a GetNameOwner reply names: empty for "no owner"; absent when the bus could not say.
std::optional<QString> ownerIn(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage)
        return reply.arguments().value(0).toString();
    // This error is a definite answer, unlike a timeout or a lost connection, which leaves the
    // owner unknown.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return QString();
    return std::nullopt;
}

} // namespace

ScreenSaverInhibitors::ScreenSaverInhibitors(const QDBusConnection& sessionBus)
    : m_bus(sessionBus)
{
    m_watcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    m_watcher.setConnection(sessionBus);
    QObject::connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, &m_answers,
                     [this](const QString&, const QString&, const QString& newOwner) { learnOwner(newOwner); });
    // The watch is a blocking hop to the bus daemon: it is set up once the launch is done.
    QMetaObject::invokeMethod(&m_answers, [this] { follow(); }, Qt::QueuedConnection);
}

ScreenSaverInhibitors::~ScreenSaverInhibitors()
{
    m_onOwnerChanged = {};
}

void ScreenSaverInhibitors::follow()
{
    // The watch list doubles as the "already done" flag, so whichever of the queued call, owner()
    // or sendInhibit() comes first sets up the watch.
    if (isFollowing())
        return;
    // Watching starts before the question is sent: an owner change between the two would otherwise
    // go unnoticed.
    m_watcher.addWatchedService(kService);
    if (m_owner)
        return;
    auto* const call = new QDBusPendingCallWatcher(m_bus.asyncCall(getNameOwnerRequest()), &m_answers);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, &m_answers, [this, call] {
        call->deleteLater();
        // A change announced meanwhile is newer than this answer.
        if (const std::optional<QString> owner = ownerIn(call->reply()); owner && !m_owner)
            learnOwner(*owner);
    });
}

QString ScreenSaverInhibitors::owner()
{
    follow();
    // A bus that cannot say is recorded as "no owner", so later calls do not block again; from
    // then on only an announced change replaces it.
    if (!m_owner)
        learnOwner(ownerIn(DBusServiceTimeout::call(m_bus, getNameOwnerRequest())).value_or(QString()));
    return *m_owner;
}

void ScreenSaverInhibitors::learnOwner(const QString& owner)
{
    // An unset m_owner differs from an empty name, so a first "nobody" is still logged and passed
    // on, while a second one stops here.
    if (m_owner == owner)
        return;
    const bool wasAway = m_owner && m_owner->isEmpty();
    m_owner = owner;
    if (owner.isEmpty())
        m_log.info("The screen saver service is unavailable, so the display may sleep: nobody owns %s on the session bus", kService);
    else if (wasAway)
        m_log.info("The screen saver service is on the bus again (%s)", owner);
    if (m_onOwnerChanged)
        m_onOwnerChanged(owner);
}

void ScreenSaverInhibitors::sendInhibit(const QString& application, const QString& reason, Answered then)
{
    follow();
    QDBusMessage request = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
    request << application << reason;
    const QDBusPendingCall call = m_bus.asyncCall(request, kAnswerLimitMs);
    auto* const watcher = new QDBusPendingCallWatcher(call, &m_answers);
    // List iterators survive the insertion and removal of other entries, so the lambda below can
    // hold one until its own answer comes.
    m_inFlight.push_back({call, watcher, std::move(then)});
    const auto entry = std::prev(m_inFlight.end());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_answers, [this, entry] { finish(entry); });
}

void ScreenSaverInhibitors::sendUnInhibit(const QString& instance, quint32 cookie)
{
    if (instance.isEmpty())
        return;
    QDBusMessage request = QDBusMessage::createMethodCall(instance, kPath, kService, QStringLiteral("UnInhibit"));
    request << cookie;
    // An instance that has left has let go of its inhibits already; nobody waits for the answer.
    if (!m_bus.send(request))
        m_log.error("Giving back the screen saver's inhibit %u failed: the session bus is not connected", cookie);
}

bool ScreenSaverInhibitors::takeAnswers(const QDeadlineTimer& deadline)
{
    return waitForAnswers(deadline, [this] {
        for (auto entry = m_inFlight.begin(); entry != m_inFlight.end();) {
            // Taken first because finish() erases the entry. An Inhibit sent from its callback
            // lands at the list's end and makes the result below false.
            const auto next = std::next(entry);
            if (entry->call.isFinished())
                finish(entry);
            entry = next;
        }
        return m_inFlight.empty();
    });
}

void ScreenSaverInhibitors::finish(std::list<InFlight>::iterator entry)
{
    const QDBusMessage reply = entry->call.reply();
    const Answered then = std::move(entry->then);
    QDBusPendingCallWatcher* const watcher = entry->watcher;
    // What is needed has been moved or copied out by now. Disconnecting the watcher keeps the
    // event loop from finishing the erased entry a second time, and its deletion is deferred
    // because its own signal may be running.
    m_inFlight.erase(entry);
    watcher->disconnect(&m_answers);
    watcher->deleteLater();

    quint32 cookie = 0;
    PowerAssertions::ReturnCode code = PowerAssertions::kSuccess;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        // Without this check a reply holding, say, a word would convert to 0 and pass as a granted
        // cookie.
        if (reply.signature() == QLatin1String("u")) {
            cookie = reply.arguments().value(0).toUInt();
        } else {
            m_log.error("The screen saver service answered Inhibit with the signature \"%s\" instead of \"u\"", reply.signature());
            code = DBusServiceCall::kError;
        }
    } else {
        const QDBusError error(reply);
        code = error.isValid() ? DBusServiceCall::returnCodeFor(error.type()) : PowerAssertions::kNotResponding;
    }
    // Called last, with the entry gone from the list, so the callback may send another Inhibit.
    then(code, reply.service(), cookie);
}

} // namespace quelvar
