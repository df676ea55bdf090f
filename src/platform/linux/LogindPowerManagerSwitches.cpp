/*
 * Turns the callers' scope-and-key switches and readings into D-Bus traffic. A switch is matched
 * by name and handed to the lid-switch block or the power saver, which keep the state of what was
 * asked. Readings are made here: logind's inhibitor list answers for the sleep-disable flag, and
 * the daemon's active profile for the low-power mode. The blocking and the later form of a profile
 * reading share one request and one parser and differ in when the callback runs. Answers still to
 * come are tied to `m_answers`, so they end with this object.
 */
#include "platform/linux/LogindPowerManagerSwitches.h"

#include "foundation/RegularFile.h"
#include "platform/linux/DBusServiceCall.h"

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
const QString profilesService = QStringLiteral("net.hadess.PowerProfiles");
const QString profilesPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProfileProperty = QStringLiteral("ActiveProfile");
// How long a switch made at quit waits for each answer: the two calls of putting a profile back
// stay well under a second.
constexpr int briefLimitMs = 400;

// A zero status with no error text is how success is told to the callers.
PowerManagerSwitches::Run done()
{
    return {0, {}};
}

// The absent status sets a switch that could not be tried apart from one that ran and gave a
// status.
PowerManagerSwitches::Run notRun(QString error)
{
    return {std::nullopt, std::move(error)};
}

// Gives text such as "asking the bus for logind failed: message (error name)". The three values go
// into one `arg` call, which fills them in a single pass, so a "%1" inside the service's own
// message is left as it is.
QString failureText(const QString& what, const QDBusMessage& reply)
{
    return QStringLiteral("%1 failed: %2 (%3)").arg(what, reply.errorMessage(), reply.errorName());
}

// Both names mean that nobody owns the service's name on the bus, unlike a timeout or a refusal
// from a running service. The answer picks the wording of the error; the reading is absent either
// way.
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

} // namespace

// `m_powerSaver` is built from `m_bus`, not from `bus`, which has been moved from by then. This
// relies on `m_bus` being declared first in the class.
LogindPowerManagerSwitches::LogindPowerManagerSwitches(QDBusConnection bus, QString profileRecordPath,
                                                       AtomicFileWriter recordWriter)
    : m_bus(std::move(bus))
    , m_powerSaver(m_bus, std::move(profileRecordPath), std::move(recordWriter))
{
    m_powerSaver.setHeardFromHandler([this] { handleProfilesHeardFrom(); });
}

void LogindPowerManagerSwitches::follow()
{
    // Each watch is a blocking hop to the bus itself (never to a service), made once.
    m_lidSwitchBlock.follow();
    m_powerSaver.follow();
}

QDBusMessage LogindPowerManagerSwitches::call(const QDBusMessage& message) const
{
    return DBusServiceTimeout::call(m_bus, message);
}

// In the two waiting forms `then` runs before this returns; with `answeredLater` it runs
// afterwards. A callback that refers to the caller's local variables is therefore allowed in the
// waiting forms alone.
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
    // `m_answers` is the context of the pending call, so the callback is dropped once this object
    // goes and may use its members.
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

void LogindPowerManagerSwitches::handleProfilesHeardFrom()
{
    // The daemon may be heard from when nobody waits for it, and then there is nothing to do.
    if (!m_readableAgain)
        return;
    // Both fields are emptied before the callback runs. It may call `whenReadableAgain` again from
    // inside, and clearing them afterwards would wipe that new registration.
    const QPointer<QObject> context = std::exchange(m_readableAgainContext, QPointer<QObject>());
    const std::function<void()> then = std::exchange(m_readableAgain, nullptr);
    // A context that died in the meantime drops the callback silently; the registration is used up
    // all the same.
    if (context)
        then();
}

// There is room for one waiter: a second call replaces the callback and context of the first. The
// callback fires once, so a caller that wants to hear of the next return has to register again.
void LogindPowerManagerSwitches::whenReadableAgain(QObject* context, std::function<void()> then)
{
    follow();
    m_readableAgainContext = context;
    m_readableAgain = std::move(then);
    // This comes last, so that an answer finds the callback already stored.
    m_powerSaver.listenForAnswer();
}

// An unset variable and an empty one are treated alike. With "/data/state" the record is
// "/data/state/mirtel/power-profile-before"; with "state" it lies under ".local/state" in the home
// folder. The path is just put together here; no folder is created.
QString LogindPowerManagerSwitches::defaultProfileRecordPath()
{
    // Relative values are invalid and ignored, as the XDG base directory rules say.
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    if (stateHome.isEmpty() || QDir::isRelativePath(stateHome))
        stateHome = QDir::homePath() + QStringLiteral("/.local/state");
    return stateHome + QStringLiteral("/mirtel/power-profile-before");
}

// Scope and key have to fit together: "-a" with "lowpowermode" matches neither switch and comes
// back as not run, with "no switch for -a lowpowermode on this system", before anything is asked
// of a service.
PowerManagerSwitches::Run LogindPowerManagerSwitches::set(const QString& scope, const QString& key, bool enabled)
{
    if (isSleepDisableSwitch(scope, key))
        return m_lidSwitchBlock.set(enabled);
    if (isLowPowerModeSwitch(scope, key))
        return m_powerSaver.switchWaiting(enabled);
    return notRun(QStringLiteral("no switch for %1 %2 on this system").arg(scope, key));
}

void LogindPowerManagerSwitches::setLater(const QString& scope, const QString& key, bool enabled, QObject* context,
                                          std::function<void(Run)> done)
{
    if (!isLowPowerModeSwitch(scope, key)) {
        // The class name in front calls the base version; without it this would call itself
        // without end.
        PowerManagerSwitches::setLater(scope, key, enabled, context, std::move(done));
        return;
    }
    // The names are watched before the request goes out, so that a daemon leaving or returning
    // while the answer is pending is noticed.
    follow();
    // The context is held weakly: if it is destroyed before the answer, the switch still takes its
    // course but `done` is not called.
    m_powerSaver.switchLater(enabled, [context = QPointer<QObject>(context), done = std::move(done)](const Run& run) {
        if (context)
            done(run);
    });
}

// Wording for people, with the same two pairs of names as `set`; any other pair has no
// description.
std::optional<PowerManagerSwitches::Description> LogindPowerManagerSwitches::describe(const QString& scope, const QString& key,
                                                                                   bool enabled) const
{
    if (isSleepDisableSwitch(scope, key)) {
        // Switched on, this reads "Lid-switch block (logind handle-lid-switch:sleep) on".
        const QString name = QStringLiteral("Lid-switch block (logind %1) %2").arg(inhibitWhat, enabled ? u"on" : u"off");
        return Description{name, enabled ? QStringLiteral("taking logind's block inhibitor") : QStringLiteral("closing logind's inhibitor")};
    }
    if (isLowPowerModeSwitch(scope, key)) {
        // What the daemon does with it is known once it has answered a first switch.
        QString means;
        // Three cases, not two: absent means the daemon's way is not known yet, true that it holds
        // profiles, and false that the profile itself is set and later put back.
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

void LogindPowerManagerSwitches::readAhead()
{
    // The request comes from the same function `listInhibitors` uses, so the early answer fits the
    // later question.
    m_readAhead.send(m_bus, LogindLidSwitchBlock::listInhibitorsRequest(), DBusServiceTimeout::kTimeoutMs);
}

// Waits for the answer unless `readAhead` has already fetched it. A failure is not thrown or
// logged here but comes back in `error`, which callers have to look at before they trust the other
// fields.
LogindPowerManagerSwitches::Inhibitors LogindPowerManagerSwitches::listInhibitors() const
{
    return LogindLidSwitchBlock::inhibitorsFrom(m_readAhead.call(m_bus, LogindLidSwitchBlock::listInhibitorsRequest(),
                                                                 DBusServiceTimeout::kTimeoutMs));
}

void LogindPowerManagerSwitches::requestSleepDisabled(QObject* context, std::function<void(std::optional<bool>)> done) const
{
    // While this program wants its block, the question is whether logind still has it; the
    // descriptor alone cannot tell, and another program's block may end at any time. A reader
    // that is gone is not answered. What the answer shows is looked at by the block's loop too.
    const bool ownBlockOnly = m_lidSwitchBlock.isWanted();
    // `ownBlockOnly` is taken when the question is asked, so a switch flipped before the answer
    // does not change what is being asked. With the own block wanted but missing and another
    // program's present, `ownBlocks` is 0 and the answer is false, where `isSleepDisabled` would
    // say true. A list that could not be read goes to the second branch and stays absent.
    m_lidSwitchBlock.requestInhibitors(context, [ownBlockOnly, done = std::move(done)](const Inhibitors& inhibitors) {
        if (ownBlockOnly && inhibitors.error.isEmpty())
            done(inhibitors.ownBlocks > 0);
        else
            done(inhibitors.sleepDisabled());
    });
}

PowerManagerSwitches::Run LogindPowerManagerSwitches::probe()
{
    // The bus itself says whether logind is there; asking logind would cost the start a wait
    // whenever logind hangs. A logind that is there but does not answer fails the switch instead.
    QDBusConnection bus(m_bus);
    const QDBusMessage reply = bus.call(DBusServiceCall::nameHasOwnerRequest(login1Service), QDBus::Block,
                                        DBusServiceTimeout::kTimeoutMs);
    // A reply without arguments yields an invalid value here, which reads as false and so counts
    // as logind not being there.
    if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool()) {
        const QString why = reply.type() == QDBusMessage::ReplyMessage ? QStringLiteral("it is not on the bus")
                                                                       : failureText(QStringLiteral("asking the bus for logind"), reply);
        return notRun(QStringLiteral("logind is not reachable, so the machine cannot be kept awake with its lid closed: ") + why);
    }
    return done();
}

// A list that cannot be read gives no report at all; a report with 0 would tell the caller that
// sleep is allowed when that is not known.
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

// Counts a block taken by any program, so it can differ from `requestSleepDisabled` while this
// program wants its own.
std::optional<bool> LogindPowerManagerSwitches::isSleepDisabled() const
{
    return listInhibitors().sleepDisabled();
}

// `then` gets either the profile and an empty error, or no profile and the reason.
void LogindPowerManagerSwitches::readActiveProfile(Waiting waiting, std::function<void(std::optional<QString>, QString)> then) const
{
    auto request = QDBusMessage::createMethodCall(profilesService, profilesPath, propertiesInterface, QStringLiteral("Get"));
    // `Get` takes the interface and then the property; the daemon's interface has the same name as
    // its service, hence the one constant for both.
    request.setArguments({profilesService, activeProfileProperty});
    ask(waiting, request, [then = std::move(then)](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage) {
            then(std::nullopt, isMissingService(reply) ? QStringLiteral("power-profiles-daemon is not running (%1)").arg(reply.errorName())
                                                       : failureText(QStringLiteral("power-profiles-daemon ActiveProfile"), reply));
            return;
        }
        // `Get` wraps the value in a variant, which is taken off here. An empty reply ends up as
        // an invalid value and is reported below as not being text.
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
    // The callback writes to the local `mode` by reference, which works because a blocking `ask`
    // runs it before returning. With `Waiting::answeredLater` it would write to a variable that is
    // gone.
    readActiveProfile(Waiting::blocking, [this, &mode](const std::optional<QString>& current, const QString& error) {
        mode = lowPowerModeFrom(current, error);
    });
    return mode;
}

void LogindPowerManagerSwitches::requestLowPowerMode(QObject* context, std::function<void(std::optional<bool>)> done) const
{
    readActiveProfile(Waiting::answeredLater, [this, context = QPointer<QObject>(context), done = std::move(done)](
                                                  const std::optional<QString>& current, const QString& error) {
        // Worked out before the context is looked at, so that the outage flag follows the daemon
        // even when the reader has gone.
        const std::optional<bool> mode = lowPowerModeFrom(current, error);
        if (context)
            done(mode);
    });
}

void LogindPowerManagerSwitches::restoreLeftBehind(const std::function<bool(qint32 pid)>& isRunningCopy)
{
    m_powerSaver.restoreLeftBehind(isRunningCopy);
}

// Shared by both readings, so an outage is logged once whichever of them meets it. Two failures, a
// success and another failure make two log entries: the success clears the flag.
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
    // Any other profile, "balanced" for one, is a known false; absent is kept for a profile that
    // could not be read.
    return *current == QLatin1StringView(powerSaverProfile);
}

} // namespace quelvar
