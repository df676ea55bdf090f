#include "platform/linux/FreedesktopNotifications.h"

#include "foundation/Logger.h"
#include "foundation/TextParsing.h"
#include "platform/linux/DBusAnswerWait.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <limits>

namespace quelvar {

namespace {

const QString service = QString::fromLatin1(FreedesktopNotifications::kService);
const QString path = QString::fromLatin1(FreedesktopNotifications::kPath);
const QString interface = QString::fromLatin1(FreedesktopNotifications::kInterface);

const Logger& logger()
{
    static const Logger logger(QStringLiteral("Notifications"));
    return logger;
}

// A unique connection name, as the bus hands them out (":1.42"); nothing else is called.
bool isUniqueName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^:[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)+$"));
    return name.size() <= 255 && pattern.match(name).hasMatch();
}

QString describe(const QDBusError& error)
{
    return QStringLiteral("%1 (%2)").arg(error.message(), error.name());
}

void complete(const QList<UserNotifications::DeliveryHandler>& completions, const std::optional<QString>& error)
{
    for (const auto& completion : completions) {
        if (completion)
            completion(error);
    }
}

const QString notSentAtQuit = QStringLiteral("Notify not sent: the program is quitting");

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString applicationName, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_applicationName(std::move(applicationName))
{
    QMetaObject::invokeMethod(this, &FreedesktopNotifications::follow, Qt::QueuedConnection);
}

FreedesktopNotifications::~FreedesktopNotifications()
{
    if (m_following)
        m_bus.disconnect(service, path, interface, QString(), this, SLOT(handleSignal(QDBusMessage)));
}

void FreedesktopNotifications::follow()
{
    if (m_following)
        return;
    m_following = true;
    // Every signal of the interface in one subscription (one hop to the bus, not one per signal);
    // handleSignal picks the ones it answers.
    m_bus.connect(service, path, interface, QString(), this, SLOT(handleSignal(QDBusMessage)));
    auto* watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &FreedesktopNotifications::handleServerChanged);
    for (const AuthorizationHandler& handler : std::exchange(m_authorizationsWaiting, {}))
        askAuthorization(handler);
    readBusId();
}

void FreedesktopNotifications::readBusId()
{
    if (std::exchange(m_busIdAsked, true))
        return;
    const auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kCallTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
        watcher->deleteLater();
        const QDBusPendingReply<QString> reply = *watcher;
        if (reply.isError() || reply.value().isEmpty()) {
            logger().error("The bus does not say its id (%s): notifications an earlier run left stay on the screen",
                         describe(reply.error()));
            m_leftovers.clear();
            return;
        }
        m_busId = reply.value();
        if (!m_identifiers.isEmpty())
            deliveredChanged();
        closeLeftovers();
    });
}

QStringList FreedesktopNotifications::deliveredHandles() const
{
    if (m_busId.isEmpty() || m_serverName.isEmpty())
        return {};
    QList<uint> ids = m_identifiers.keys();
    std::sort(ids.begin(), ids.end());
    QStringList handles;
    for (const uint id : ids)
        handles.append(QStringLiteral("%1 %2 %3").arg(m_busId, m_serverName, QString::number(id)));
    return handles;
}

void FreedesktopNotifications::removeAllDelivered()
{
    Q_ASSERT_X(QThread::currentThread() == thread(), "FreedesktopNotifications", "removeAllDelivered() on the object's thread");
    m_quitting = true;
    m_closing.clear();
    // Sent now, they would show notices once the program has gone.
    for (const Waiting& waiting : std::exchange(m_waiting, {}))
        complete(waiting.completions, notSentAtQuit);

    // All the closes go out at once, so a slow server costs one wait, not one per notice.
    QList<uint> ids = m_identifiers.keys();
    std::sort(ids.begin(), ids.end());
    const QString server = m_serverName.isEmpty() ? service : m_serverName;
    for (const uint id : ids)
        m_closing.append(closeNotification(server, id, kQuitTimeoutMs));
    m_ids.clear();
    m_identifiers.clear();
    if (!ids.isEmpty())
        deliveredChanged();

    // A notice whose Notify is still under way is on the screen, or about to be, and its id is
    // all that can close it. The event loop takes no more turns, so the answers are looked for here.
    const QDeadlineTimer idsDue(kQuitCallTimeoutMs);
    const bool allIds = waitForAnswers(idsDue, [this] {
        finishAnsweredNotifies();
        return m_inFlight.isEmpty();
    });
    if (!allIds)
        logger().error("The notification server gave no id within %d ms for %d notifications still being sent: they stay on "
                       "the screen unless the id comes before the program ends",
                       kQuitCallTimeoutMs, static_cast<int>(m_inFlight.size()));
    awaitClosing();
}

void FreedesktopNotifications::awaitClosing()
{
    const QDeadlineTimer answersDue(kQuitCallTimeoutMs);
    waitForAnswers(answersDue, [this] {
        return std::all_of(m_closing.cbegin(), m_closing.cend(), [](const QDBusPendingCall& call) { return call.isFinished(); });
    });
    int unanswered = 0;
    std::optional<QDBusError> busError;
    for (const QDBusPendingCall& call : std::as_const(m_closing)) {
        if (!call.isFinished()) {
            ++unanswered;
            continue;
        }
        // The bus's own errors (no reply, no such server) say the notice may stay; a server that
        // no longer knows a notification has closed it already.
        const QDBusError error = call.error();
        if (!busError && error.isValid() && error.name().startsWith(QLatin1String("org.freedesktop.DBus.Error.")))
            busError = error;
    }
    if (unanswered > 0)
        logger().error("The notification server did not answer within %d ms: %d notifications may stay on the screen",
                       kQuitCallTimeoutMs, unanswered);
    else if (busError)
        logger().error("Could not close the notifications shown: %s", describe(*busError));
}

void FreedesktopNotifications::removeLeftovers(const QStringList& handles)
{
    m_leftovers += handles;
    // The bus's id is asked for there.
    follow();
    closeLeftovers();
}

void FreedesktopNotifications::closeLeftovers()
{
    if (m_busId.isEmpty() || m_leftovers.isEmpty())
        return;
    int malformed = 0;
    for (const QString& handle : std::exchange(m_leftovers, {})) {
        const QStringList parts = handle.split(QLatin1Char(' '));
        const std::optional<qint64> id = parts.size() == 3 ? TextParsing::parseInteger(parts[2]) : std::nullopt;
        if (!id || *id <= 0 || *id > std::numeric_limits<uint>::max() || !isUniqueName(parts[1])) {
            ++malformed;
            continue;
        }
        // Another bus is another desktop session, whose servers number afresh.
        if (parts[0] != m_busId)
            continue;
        closeWithoutWaiting(parts[1], static_cast<uint>(*id));
    }
    if (malformed > 0)
        logger().error("Ignored %d stored notification handles that cannot be read", malformed);
}

QDBusPendingCall FreedesktopNotifications::closeNotification(const QString& server, uint id, int timeoutMs)
{
    auto message = QDBusMessage::createMethodCall(server, path, interface, QStringLiteral("CloseNotification"));
    message.setArguments({id});
    return m_bus.asyncCall(message, timeoutMs);
}

void FreedesktopNotifications::closeWithoutWaiting(const QString& server, uint id)
{
    auto* call = new QDBusPendingCallWatcher(closeNotification(server, id, kCallTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, call, &QObject::deleteLater);
}

void FreedesktopNotifications::deliveredChanged()
{
    if (m_deliveredChangeHandler)
        m_deliveredChangeHandler();
}

QDBusPendingCallWatcher* FreedesktopNotifications::asyncCall(const QString& method, const QVariantList& arguments)
{
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return new QDBusPendingCallWatcher(m_bus.asyncCall(message, kCallTimeoutMs), this);
}

void FreedesktopNotifications::requestAuthorization(AuthorizationHandler handler)
{
    // Asked before the server's name is followed, a server that came between the answer and the
    // subscription would go unnoticed.
    if (!m_following) {
        m_authorizationsWaiting.append(std::move(handler));
        return;
    }
    askAuthorization(handler);
}

void FreedesktopNotifications::askAuthorization(const AuthorizationHandler& handler)
{
    auto* information = asyncCall(QStringLiteral("GetServerInformation"));
    connect(information, &QDBusPendingCallWatcher::finished, this, [this, handler](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (call->isError()) {
            handler(false, QStringLiteral("no notification server answers: ") + describe(call->error()));
            return;
        }
        readCapabilities([handler] { handler(true, std::nullopt); });
    });
}

void FreedesktopNotifications::readCapabilities(std::function<void()> then)
{
    // Whether the server reads bodies as markup decides how they are escaped; a server that does
    // not say is taken to show them as they stand.
    auto* capabilities = asyncCall(QStringLiteral("GetCapabilities"));
    connect(capabilities, &QDBusPendingCallWatcher::finished, this, [this, then = std::move(then)](QDBusPendingCallWatcher* reply) {
        reply->deleteLater();
        const QDBusPendingReply<QStringList> list = *reply;
        m_bodyMarkup = !list.isError() && list.value().contains(QStringLiteral("body-markup"));
        if (then)
            then();
    });
}

void FreedesktopNotifications::setNotificationCategories(const QList<NotificationCategory>& categories)
{
    m_categories = categories;
}

QStringList FreedesktopNotifications::actionsFor(const QList<NotificationCategory>& categories, const QString& categoryIdentifier)
{
    QStringList actions;
    if (categoryIdentifier.isEmpty())
        return actions;
    for (const NotificationCategory& category : categories) {
        if (category.identifier != categoryIdentifier)
            continue;
        for (const NotificationAction& action : category.actions)
            actions << action.identifier << action.title;
        break;
    }
    return actions;
}

QString FreedesktopNotifications::appIcon()
{
    const QString name = QString::fromLatin1(kIconName);
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                     QStringLiteral("icons/hicolor/scalable/apps/%1.svg").arg(name));
    return installed.isEmpty() ? name : installed;
}

void FreedesktopNotifications::add(const NotificationRequest& request, DeliveryHandler completion)
{
    // The calls' watchers are this object's children and their replies come to its thread.
    Q_ASSERT_X(QThread::currentThread() == thread(), "FreedesktopNotifications", "add() on the object's thread");
    if (m_quitting) {
        complete({completion}, notSentAtQuit);
        return;
    }
    // The answers to it must be heard.
    follow();
    if (m_inFlight.contains(request.identifier)) {
        // Sent once the earlier one has its id, so that it replaces it; a request it supersedes
        // counts as delivered and replaced. An earlier one taken back is replaced, not closed.
        m_withdrawn.remove(request.identifier);
        Waiting& waiting = m_waiting[request.identifier];
        waiting.request = request;
        waiting.completions.append(std::move(completion));
        return;
    }
    notify(request, {std::move(completion)});
}

void FreedesktopNotifications::removeDelivered(const QStringList& identifiers)
{
    Q_ASSERT_X(QThread::currentThread() == thread(), "FreedesktopNotifications", "removeDelivered() on the object's thread");
    bool removed = false;
    for (const QString& identifier : identifiers) {
        // A request that waits to replace a notice is superseded as well: never sent, it counts
        // as delivered and taken off.
        if (const auto waiting = m_waiting.constFind(identifier); waiting != m_waiting.cend()) {
            const QList<DeliveryHandler> completions = waiting->completions;
            m_waiting.erase(waiting);
            complete(completions, std::nullopt);
        }
        if (m_inFlight.contains(identifier))
            m_withdrawn.insert(identifier);
        const auto shown = m_ids.constFind(identifier);
        if (shown == m_ids.cend())
            continue;
        closeWithoutWaiting(m_serverName, *shown);
        m_identifiers.remove(*shown);
        m_ids.erase(shown);
        removed = true;
    }
    if (removed)
        deliveredChanged();
}

void FreedesktopNotifications::notify(const NotificationRequest& request, QList<DeliveryHandler> completions)
{
    const QString body = m_bodyMarkup ? request.body.toHtmlEscaped() : request.body;
    const QStringList actions = actionsFor(m_categories, request.categoryIdentifier);
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry)}};
    const QVariantList arguments{m_applicationName, m_ids.value(request.identifier, 0u), appIcon(),
                                 request.title,     body,                               actions,
                                 hints,             -1};
    auto* call = asyncCall(QStringLiteral("Notify"), arguments);
    m_inFlight.insert(request.identifier, {call, std::move(completions)});
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, identifier = request.identifier](QDBusPendingCallWatcher* watcher) { finishNotify(identifier, watcher); });
}

void FreedesktopNotifications::finishAnsweredNotifies()
{
    QList<std::pair<QString, QDBusPendingCallWatcher*>> answered;
    for (auto sending = m_inFlight.cbegin(); sending != m_inFlight.cend(); ++sending) {
        if (sending->call->isFinished())
            answered.append({sending.key(), sending->call});
    }
    for (const auto& [identifier, call] : answered)
        finishNotify(identifier, call);
}

void FreedesktopNotifications::finishNotify(const QString& identifier, QDBusPendingCallWatcher* call)
{
    // At quit an answer is taken as soon as it is there, before the watcher tells of it.
    const auto sending = m_inFlight.constFind(identifier);
    if (sending == m_inFlight.cend() || sending->call != call)
        return;
    const QList<DeliveryHandler> completions = sending->completions;
    m_inFlight.erase(sending);
    const bool withdrawn = m_withdrawn.remove(identifier);
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        complete(completions, QStringLiteral("Notify failed: ") + describe(reply.error()));
    } else if (m_quitting) {
        // Shown after the others were closed: closed at once, as nobody answers its buttons.
        m_closing.append(closeNotification(call->reply().service(), reply.value(), kQuitTimeoutMs));
        complete(completions, std::nullopt);
    } else if (withdrawn) {
        // Taken back while on its way: a later notice says otherwise.
        closeWithoutWaiting(call->reply().service(), reply.value());
        complete(completions, std::nullopt);
    } else {
        const uint id = reply.value();
        const auto earlier = m_ids.constFind(identifier);
        if (earlier != m_ids.cend() && *earlier != id)
            m_identifiers.remove(*earlier);
        m_ids.insert(identifier, id);
        m_identifiers.insert(id, identifier);
        m_serverName = call->reply().service();
        deliveredChanged();
        complete(completions, std::nullopt);
    }
    const auto waiting = m_waiting.constFind(identifier);
    if (waiting != m_waiting.cend()) {
        Waiting next = *waiting;
        m_waiting.erase(waiting);
        notify(next.request, std::move(next.completions));
    }
}

void FreedesktopNotifications::handleSignal(const QDBusMessage& message)
{
    // Only signals whose arguments begin as the notification protocol has them: a server may append more.
    const QVariantList arguments = message.arguments();
    const QString member = message.member();
    if (member == QLatin1String("ActionInvoked") && message.signature().startsWith(QLatin1String("us")))
        handleActionInvoked(arguments.at(0).toUInt(), arguments.at(1).toString());
    else if (member == QLatin1String("NotificationClosed") && message.signature().startsWith(QLatin1String("uu")))
        forget(arguments.at(0).toUInt());
}

void FreedesktopNotifications::handleActionInvoked(uint id, const QString& actionKey)
{
    // The server tells every program about every notification's actions.
    const auto identifier = m_identifiers.constFind(id);
    if (identifier == m_identifiers.cend() || !m_responseHandler)
        return;
    m_responseHandler({*identifier, actionKey}, [] {});
}

void FreedesktopNotifications::forget(uint id)
{
    const auto identifier = m_identifiers.constFind(id);
    if (identifier == m_identifiers.cend())
        return;
    if (m_ids.value(*identifier) == id)
        m_ids.remove(*identifier);
    m_identifiers.erase(identifier);
    deliveredChanged();
}

void FreedesktopNotifications::handleServerChanged(const QString& /*name*/, const QString& /*oldOwner*/, const QString& newOwner)
{
    // A new server numbers its notifications afresh: an old id could name another program's.
    const bool hadNotifications = !m_identifiers.isEmpty();
    m_ids.clear();
    m_identifiers.clear();
    m_serverName.clear();
    if (hadNotifications)
        deliveredChanged();
    // It may read markup where the old one did not; until it says, bodies are escaped.
    if (!newOwner.isEmpty()) {
        m_bodyMarkup = true;
        readCapabilities({});
    }
    if (m_authorizationChangeHandler)
        m_authorizationChangeHandler();
}

} // namespace quelvar
