#include "platform/linux/LogindPowerManagerSwitches.h"

#include "foundation/RegularFile.h"
#include "platform/linux/DBusServiceCall.h"
#include "platform/linux/LogindInhibitors.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

#include <unistd.h>

namespace quelvar {

namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString profilesService = QStringLiteral("net.hadess.PowerProfiles");
const QString profilesPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProfileProperty = QStringLiteral("ActiveProfile");
// How long a switch made at quit waits for each answer: the two calls of putting a profile back
// stay well under a second.
constexpr int briefLimitMs = 400;

PowerManagerSwitches::Run done()
{
    return {0, {}};
}

PowerManagerSwitches::Run notRun(QString error)
{
    return {std::nullopt, std::move(error)};
}

// Asked for; the answer is carried out when it comes.
PowerManagerSwitches::Run askedFor()
{
    return {0, {}, true};
}

QString failureText(const QString& what, const QDBusMessage& reply)
{
    return QStringLiteral("%1 failed: %2 (%3)").arg(what, reply.errorMessage(), reply.errorName());
}

bool isMissingService(const QDBusMessage& reply)
{
    return reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.ServiceUnknown")
        || reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.NameHasNoOwner");
}

// The two switches this system has, by the names the callers give them.
bool isSleepDisableSwitch(const QString& scope, const QString& key)
{
    return scope == QLatin1StringView("-a") && key == QLatin1StringView("disablesleep");
}

bool isLowPowerModeSwitch(const QString& scope, const QString& key)
{
    return scope == QLatin1StringView("-b") && key == QLatin1StringView("lowpowermode");
}

bool isLidSwitchBlock(const QString& what, const QString& mode)
{
    const auto kinds = what.split(u':', Qt::SkipEmptyParts);
    return mode == QLatin1StringView("block") && kinds.contains(QLatin1StringView("handle-lid-switch"))
        && kinds.contains(QLatin1StringView("sleep"));
}

} // namespace

LogindPowerManagerSwitches::LogindPowerManagerSwitches(QDBusConnection bus, QString profileRecordPath,
                                                       AtomicFileWriter recordWriter)
    : m_bus(std::move(bus))
    , m_powerSaver(m_bus, std::move(profileRecordPath), std::move(recordWriter))
{
    m_logindWatcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    m_logindWatcher.setConnection(m_bus);
    QObject::connect(&m_logindWatcher, &QDBusServiceWatcher::serviceOwnerChanged, &m_logindWatcher,
                     [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                         handleLogindOwnerChanged(oldOwner, newOwner);
                     });
    m_powerSaver.setArrivalHandler([this] { handleProfilesArrived(); });
}

void LogindPowerManagerSwitches::follow()
{
    // Each watch is a blocking hop to the bus itself (never to a service), made once.
    if (isFollowing())
        return;
    m_logindWatcher.addWatchedService(login1Service);
    m_powerSaver.follow();
}

QDBusMessage LogindPowerManagerSwitches::call(const QDBusMessage& message) const
{
    return DBusServiceTimeout::call(m_bus, message);
}

void LogindPowerManagerSwitches::ask(Waiting waiting, const QDBusMessage& message, std::function<void(const QDBusMessage&)> then) const
{
    if (waiting == Waiting::blocking) {
        then(call(message));
        return;
    }
    if (waiting == Waiting::briefly) {
        QDBusConnection bus(m_bus);
        const int limit = std::min(briefLimitMs, DBusServiceTimeout::limit(m_bus, message.service()));
        const QDBusMessage reply = bus.call(message, QDBus::Block, limit);
        DBusServiceTimeout::note(m_bus, message.service(), reply);
        then(reply);
        return;
    }
    DBusServiceTimeout::callLater(m_bus, message, &m_answers, std::move(then));
}

void LogindPowerManagerSwitches::askSettling(Waiting waiting, const QDBusMessage& message,
                                             std::function<void(const QDBusMessage&)> then,
                                             std::function<void(const QDBusMessage&)> late)
{
    int limit = DBusServiceTimeout::kTimeoutMs;
    if (waiting == Waiting::blocking)
        limit = DBusServiceTimeout::limit(m_bus, message.service());
    else if (waiting == Waiting::briefly)
        limit = briefLimitMs;
    DBusServiceTimeout::callSettling(m_bus, message, limit, waiting != Waiting::answeredLater, &m_answers, std::move(then),
                                     std::move(late));
}

void LogindPowerManagerSwitches::handleLogindOwnerChanged(const QString& oldOwner, const QString& newOwner)
{
    // A logind that leaves drops every lock it handed out, though the descriptor may not have
    // reported its closing yet; a new logind knows none of them.
    if (!oldOwner.isEmpty() && oldOwner == m_inhibitorGrantor && m_inhibitor.isValid()) {
        m_inhibitor = QDBusUnixFileDescriptor();
        m_log.error("logind has left the bus: the lid-switch block (%{public}s) is gone until it is back", inhibitWhat);
    }
    // Asked even while an earlier request is on its way: logind may have left without answering
    // it. Whichever grant comes second is let go.
    if (!newOwner.isEmpty() && m_wantsLidSwitchBlock && !m_inhibitor.isValid())
        takeLidSwitchBlock(true);
}

void LogindPowerManagerSwitches::handleProfilesArrived()
{
    if (!m_readableAgain)
        return;
    const QPointer<QObject> context = std::exchange(m_readableAgainContext, QPointer<QObject>());
    const std::function<void()> then = std::exchange(m_readableAgain, nullptr);
    if (context)
        then();
}

void LogindPowerManagerSwitches::whenReadableAgain(QObject* context, std::function<void()> then)
{
    follow();
    m_readableAgainContext = context;
    m_readableAgain = std::move(then);
}

void LogindPowerManagerSwitches::takeLidSwitchBlock(bool again)
{
    ++m_lidSwitchBlocksAsked;
    askSettling(
        Waiting::answeredLater, lidSwitchBlockRequest(),
        [this, again](const QDBusMessage& reply) {
            if (!DBusServiceTimeout::ranOutOfTime(reply)) {
                takeLidSwitchBlockFrom(reply, again);
                return;
            }
            if (m_wantsLidSwitchBlock && !m_inhibitor.isValid())
                m_log.error("logind has not answered the lid-switch block within %{public}d ms: it is taken when the answer comes",
                            DBusServiceTimeout::kTimeoutMs);
        },
        [this, again](const QDBusMessage& reply) { takeLidSwitchBlockFrom(reply, again); });
}

void LogindPowerManagerSwitches::takeLidSwitchBlockFrom(const QDBusMessage& reply, bool again)
{
    --m_lidSwitchBlocksAsked;
    // Switched off meanwhile, or taken by another request: the descriptor goes with the reply,
    // which lets logind's block go at once.
    if (!m_wantsLidSwitchBlock || m_inhibitor.isValid())
        return;
    const auto descriptor = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    if (reply.type() != QDBusMessage::ReplyMessage || !descriptor.isValid()) {
        const QString why = reply.type() != QDBusMessage::ReplyMessage
            ? failureText(QStringLiteral("logind Inhibit"), reply)
            : QStringLiteral("logind Inhibit answered without a descriptor (signature \"%1\")").arg(reply.signature());
        if (again)
            m_log.error("logind is back, but the lid-switch block could not be taken again: %{public}s", why);
        else
            m_log.error("The lid-switch block could not be taken: %{public}s", why);
        return;
    }
    m_inhibitor = descriptor;
    m_inhibitorGrantor = reply.service();
    if (again)
        m_log.info("logind is back: the lid-switch block (%{public}s) is taken again", inhibitWhat);
    else
        m_log.info("logind granted the lid-switch block (%{public}s)", inhibitWhat);
}

QString LogindPowerManagerSwitches::defaultProfileRecordPath()
{
    // Relative values are invalid and ignored, as the XDG base directory rules say.
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    if (stateHome.isEmpty() || QDir::isRelativePath(stateHome))
        stateHome = QDir::homePath() + QStringLiteral("/.local/state");
    return stateHome + QStringLiteral("/mirtel/power-profile-before");
}

PowerManagerSwitches::Run LogindPowerManagerSwitches::set(const QString& scope, const QString& key, bool enabled)
{
    if (isSleepDisableSwitch(scope, key))
        return setLidSwitchBlocked(enabled);
    if (isLowPowerModeSwitch(scope, key))
        return m_powerSaver.switchWaiting(enabled);
    return notRun(QStringLiteral("no switch for %1 %2 on this system").arg(scope, key));
}

void LogindPowerManagerSwitches::setLater(const QString& scope, const QString& key, bool enabled, QObject* context,
                                          std::function<void(Run)> done)
{
    if (!isLowPowerModeSwitch(scope, key)) {
        PowerManagerSwitches::setLater(scope, key, enabled, context, std::move(done));
        return;
    }
    follow();
    m_powerSaver.switchLater(enabled, [context = QPointer<QObject>(context), done = std::move(done)](const Run& run) {
        if (context)
            done(run);
    });
}

std::optional<PowerManagerSwitches::Description> LogindPowerManagerSwitches::describe(const QString& scope, const QString& key,
                                                                                   bool enabled) const
{
    if (isSleepDisableSwitch(scope, key)) {
        const QString name = QStringLiteral("Lid-switch block (logind %1) %2").arg(inhibitWhat, enabled ? u"on" : u"off");
        return Description{name, enabled ? QStringLiteral("taking logind's block inhibitor") : QStringLiteral("closing logind's inhibitor")};
    }
    if (isLowPowerModeSwitch(scope, key)) {
        // What the daemon does with it is known once it has answered a first switch.
        QString means;
        const std::optional<bool> daemonHolds = m_powerSaver.daemonHolds();
        if (!daemonHolds)
            means = enabled ? QStringLiteral("asking power-profiles-daemon to hold it") : QStringLiteral("asking power-profiles-daemon to end it");
        else if (*daemonHolds)
            means = enabled ? QStringLiteral("holding it with power-profiles-daemon") : QStringLiteral("giving power-profiles-daemon's hold back");
        else
            means = enabled ? QStringLiteral("setting power-profiles-daemon's profile (it holds none), the one before recorded")
                            : QStringLiteral("putting back the power profile before");
        return Description{QStringLiteral("Power-saver %1").arg(enabled ? u"on" : u"off"), means};
    }
    return std::nullopt;
}

PowerManagerSwitches::Run LogindPowerManagerSwitches::setLidSwitchBlocked(bool blocked)
{
    if (!blocked) {
        // Closing the last copy of the descriptor drops the block.
        m_wantsLidSwitchBlock = false;
        m_inhibitor = QDBusUnixFileDescriptor();
        return done();
    }
    // A descriptor whose other end logind has closed (it restarted, and the watch has not said so
    // yet) is no block: a new one is taken.
    if (LogindInhibitors::isHeld(m_inhibitor)) {
        m_wantsLidSwitchBlock = true;
        return done();
    }
    m_inhibitor = QDBusUnixFileDescriptor();
    if (!(m_bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
        return notRun(QStringLiteral("the bus connection cannot pass descriptors, so no logind inhibitor can be held"));
    follow();
    // A logind that is away is a refusal now; the bus itself says so, never waiting for logind.
    const QDBusMessage owner = DBusServiceTimeout::call(m_bus, DBusServiceCall::nameHasOwnerRequest(login1Service));
    if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().value(0).toBool())
        return notRun(QStringLiteral("logind Inhibit failed: logind is not on the bus"));
    // logind's answer is not waited for: it may hang, and the switch is made on the main thread.
    // A block granted after the switch went off is let go when it comes.
    m_wantsLidSwitchBlock = true;
    if (m_lidSwitchBlocksAsked == 0)
        takeLidSwitchBlock(false);
    return askedFor();
}

QDBusMessage LogindPowerManagerSwitches::lidSwitchBlockRequest()
{
    auto message = QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("Inhibit"));
    message.setArguments({QString(inhibitWhat), QString(inhibitWho), QString(inhibitWhy), QStringLiteral("block")});
    return message;
}

QDBusMessage LogindPowerManagerSwitches::listInhibitorsRequest()
{
    return QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("ListInhibitors"));
}

void LogindPowerManagerSwitches::readAhead()
{
    m_readAhead.send(m_bus, listInhibitorsRequest(), DBusServiceTimeout::kTimeoutMs);
}

LogindPowerManagerSwitches::Inhibitors LogindPowerManagerSwitches::listInhibitors() const
{
    return inhibitorsFrom(m_readAhead.call(m_bus, listInhibitorsRequest(), DBusServiceTimeout::kTimeoutMs));
}

void LogindPowerManagerSwitches::requestSleepDisabled(QObject* context, std::function<void(std::optional<bool>)> done) const
{
    // While this program holds its block, the question is whether logind still has it; the
    // descriptor alone cannot tell, and another program's block may end at any time. A reader
    // that is gone is not answered.
    const bool ownBlockOnly = m_wantsLidSwitchBlock;
    DBusServiceTimeout::callLater(m_bus, listInhibitorsRequest(), context, [ownBlockOnly, done = std::move(done)](const QDBusMessage& reply) {
        const Inhibitors inhibitors = inhibitorsFrom(reply);
        if (ownBlockOnly && inhibitors.error.isEmpty())
            done(inhibitors.ownBlockListed);
        else
            done(inhibitors.sleepDisabled());
    });
}

LogindPowerManagerSwitches::Inhibitors LogindPowerManagerSwitches::inhibitorsFrom(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {false, false, failureText(QStringLiteral("logind ListInhibitors"), reply)};
    if (reply.signature() != QLatin1StringView("a(ssssuu)"))
        return {false, false, QStringLiteral("logind ListInhibitors answered \"%1\" instead of a(ssssuu)").arg(reply.signature())};
    Inhibitors inhibitors;
    const auto list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        if (isLidSwitchBlock(what, mode))
            inhibitors.lidSwitchBlocked = true;
        if (what == inhibitWhat && who == inhibitWho && why == inhibitWhy && mode == QLatin1StringView("block"))
            inhibitors.ownBlockListed = true;
    }
    list.endArray();
    return inhibitors;
}

PowerManagerSwitches::Run LogindPowerManagerSwitches::probe()
{
    // The bus itself says whether logind is there; asking logind would cost the start a wait
    // whenever logind hangs. A logind that is there but does not answer fails the switch instead.
    QDBusConnection bus(m_bus);
    const QDBusMessage reply = bus.call(DBusServiceCall::nameHasOwnerRequest(login1Service), QDBus::Block,
                                        DBusServiceTimeout::kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool()) {
        const QString why = reply.type() == QDBusMessage::ReplyMessage ? QStringLiteral("it is not on the bus")
                                                                       : failureText(QStringLiteral("asking the bus for logind"), reply);
        return notRun(QStringLiteral("logind is not reachable, so the machine cannot be kept awake with its lid closed: ") + why);
    }
    return done();
}

std::optional<BoundedProcess::Result> LogindPowerManagerSwitches::readSettings()
{
    const auto inhibitors = listInhibitors();
    if (!inhibitors.error.isEmpty()) {
        m_log.error("Cannot read the lid-switch inhibitors: %{public}s", inhibitors.error);
        return std::nullopt;
    }
    // The report in the power manager's form, one setting a line.
    return BoundedProcess::Result{0, QStringLiteral(" SleepDisabled\t\t%1\n").arg(inhibitors.lidSwitchBlocked ? 1 : 0)};
}

std::optional<bool> LogindPowerManagerSwitches::isSleepDisabled() const
{
    return listInhibitors().sleepDisabled();
}

void LogindPowerManagerSwitches::readActiveProfile(Waiting waiting, std::function<void(std::optional<QString>, QString)> then) const
{
    auto request = QDBusMessage::createMethodCall(profilesService, profilesPath, propertiesInterface, QStringLiteral("Get"));
    request.setArguments({profilesService, activeProfileProperty});
    ask(waiting, request, [then = std::move(then)](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage) {
            then(std::nullopt, isMissingService(reply) ? QStringLiteral("power-profiles-daemon is not running (%1)").arg(reply.errorName())
                                                       : failureText(QStringLiteral("power-profiles-daemon ActiveProfile"), reply));
            return;
        }
        const auto value = reply.arguments().value(0).value<QDBusVariant>().variant();
        if (value.typeId() != QMetaType::QString) {
            then(std::nullopt, QStringLiteral("power-profiles-daemon ActiveProfile is not text (%1)").arg(QString::fromLatin1(value.typeName())));
            return;
        }
        then(value.toString(), {});
    });
}

std::optional<bool> LogindPowerManagerSwitches::lowPowerMode() const
{
    std::optional<bool> mode;
    readActiveProfile(Waiting::blocking, [this, &mode](const std::optional<QString>& current, const QString& error) {
        mode = lowPowerModeFrom(current, error);
    });
    return mode;
}

void LogindPowerManagerSwitches::requestLowPowerMode(QObject* context, std::function<void(std::optional<bool>)> done) const
{
    readActiveProfile(Waiting::answeredLater, [this, context = QPointer<QObject>(context), done = std::move(done)](
                                                  const std::optional<QString>& current, const QString& error) {
        const std::optional<bool> mode = lowPowerModeFrom(current, error);
        if (context)
            done(mode);
    });
}

void LogindPowerManagerSwitches::restoreLeftBehind(const std::function<bool(qint32 pid)>& isRunningCopy)
{
    m_powerSaver.restoreLeftBehind(isRunningCopy);
}

std::optional<bool> LogindPowerManagerSwitches::lowPowerModeFrom(const std::optional<QString>& current, const QString& error) const
{
    if (!current) {
        // A daemon that is there but slow has a low-power mode all the same; it is just not known now.
        if (!m_profileOutageLogged && error.contains(QLatin1StringView("org.freedesktop.DBus.Error.NoReply")))
            m_log.error("The low-power mode is not known now: %{public}s", error);
        else if (!m_profileOutageLogged)
            m_log.error("No low-power mode to switch: %{public}s", error);
        m_profileOutageLogged = true;
        return std::nullopt;
    }
    m_profileOutageLogged = false;
    return *current == QLatin1StringView(powerSaverProfile);
}

} // namespace quelvar
