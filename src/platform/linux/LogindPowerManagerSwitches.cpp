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
// The longest profile name a record may hold; the daemon's own are a word or two.
constexpr qint64 longestProfile = 64;
// A profile name and a pid, a line each.
constexpr qint64 longestRecord = longestProfile + 16;

PowerManagerSwitches::Run done()
{
    return {0, {}};
}

PowerManagerSwitches::Run notRun(QString error)
{
    return {std::nullopt, std::move(error)};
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

// A profile name as the daemon spells them ("power-saver"); anything else in a record is damage.
bool isProfileName(const QString& text)
{
    static const QRegularExpression name(QStringLiteral("^[a-z][a-z0-9-]*$"));
    return text.size() <= longestProfile && name.match(text).hasMatch();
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
    , m_profileRecordPath(std::move(profileRecordPath))
    , m_recordWriter(std::move(recordWriter))
{
    for (auto* watcher : {&m_logindWatcher, &m_profilesWatcher}) {
        watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        watcher->setConnection(m_bus);
    }
    QObject::connect(&m_logindWatcher, &QDBusServiceWatcher::serviceOwnerChanged, &m_logindWatcher,
                     [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                         handleLogindOwnerChanged(oldOwner, newOwner);
                     });
    QObject::connect(&m_profilesWatcher, &QDBusServiceWatcher::serviceOwnerChanged, &m_profilesWatcher,
                     [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                         handleProfilesOwnerChanged(oldOwner, newOwner);
                     });
}

void LogindPowerManagerSwitches::follow()
{
    // Each watch is a blocking hop to the bus itself (never to a service), made once.
    if (isFollowing())
        return;
    m_logindWatcher.addWatchedService(login1Service);
    m_profilesWatcher.addWatchedService(profilesService);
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
    DBusServiceTimeout::callLater(m_bus, message, &m_answers, std::move(then));
}

void LogindPowerManagerSwitches::handleLogindOwnerChanged(const QString& oldOwner, const QString& newOwner)
{
    // A logind that leaves drops every lock it handed out, though the descriptor may not have
    // reported its closing yet; a new logind knows none of them.
    if (!oldOwner.isEmpty() && oldOwner == m_inhibitorGrantor && m_inhibitor.isValid()) {
        m_inhibitor = QDBusUnixFileDescriptor();
        m_log.error("logind has left the bus: the lid-switch block (%{public}s) is gone until it is back", inhibitWhat);
    }
    if (!newOwner.isEmpty() && m_wantsLidSwitchBlock && !m_inhibitor.isValid())
        takeLidSwitchBlockAgain();
}

void LogindPowerManagerSwitches::handleProfilesOwnerChanged(const QString& oldOwner, const QString& newOwner)
{
    // The daemon keeps no hold across its own end.
    if (!oldOwner.isEmpty() && oldOwner == m_holdGrantor && m_holdCookie) {
        m_holdCookie.reset();
        m_log.error("power-profiles-daemon has left the bus: the power-saver hold is gone until it is back");
    }
    if (!newOwner.isEmpty() && m_wantsPowerSaverHeld && !m_holdCookie)
        holdPowerSaverAgain();
}

void LogindPowerManagerSwitches::takeLidSwitchBlockAgain()
{
    ask(Waiting::answeredLater, lidSwitchBlockRequest(), [this](const QDBusMessage& reply) {
        // Switched off meanwhile, or taken by a switch that did not wait: this one is let go.
        if (!m_wantsLidSwitchBlock || m_inhibitor.isValid())
            return;
        const auto descriptor = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
        if (reply.type() != QDBusMessage::ReplyMessage || !descriptor.isValid()) {
            m_log.error("logind is back, but the lid-switch block could not be taken again: %{public}s",
                        failureText(QStringLiteral("logind Inhibit"), reply));
            return;
        }
        m_inhibitor = descriptor;
        m_inhibitorGrantor = reply.service();
        m_log.info("logind is back: the lid-switch block (%{public}s) is taken again", inhibitWhat);
    });
}

void LogindPowerManagerSwitches::holdPowerSaverAgain()
{
    ask(Waiting::answeredLater, holdPowerSaverRequest(), [this](const QDBusMessage& reply) {
        const Hold hold = holdFrom(reply);
        if (!m_wantsPowerSaverHeld || m_holdCookie) {
            // Switched off meanwhile: the hold just granted is given back.
            if (hold.cookie && !m_holdCookie)
                m_bus.asyncCall(releaseRequest(*hold.cookie), DBusServiceTimeout::kTimeoutMs);
            return;
        }
        if (!hold.cookie) {
            m_log.error("power-profiles-daemon is back, but power-saver could not be held again: %{public}s", hold.error);
            return;
        }
        m_holdCookie = hold.cookie;
        m_holdGrantor = reply.service();
        m_log.info("power-profiles-daemon is back: power-saver is held again");
    });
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
        return setPowerSaver(enabled);
    return notRun(QStringLiteral("no switch for %1 %2 on this system").arg(scope, key));
}

void LogindPowerManagerSwitches::setLater(const QString& scope, const QString& key, bool enabled, QObject* context,
                                          std::function<void(Run)> done)
{
    if (!isLowPowerModeSwitch(scope, key)) {
        PowerManagerSwitches::setLater(scope, key, enabled, context, std::move(done));
        return;
    }
    switchPowerSaver(enabled, Waiting::answeredLater, [context = QPointer<QObject>(context), done = std::move(done)](const Run& run) {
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
        return Description{QStringLiteral("Power-saver %1").arg(enabled ? u"on" : u"off"),
                           enabled ? QStringLiteral("holding it with power-profiles-daemon")
                                   : QStringLiteral("giving power-profiles-daemon's hold back")};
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
    const auto reply = call(lidSwitchBlockRequest());
    if (reply.type() != QDBusMessage::ReplyMessage)
        return notRun(failureText(QStringLiteral("logind Inhibit"), reply));
    const auto descriptor = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid())
        return notRun(QStringLiteral("logind Inhibit answered without a descriptor (signature \"%1\")").arg(reply.signature()));
    m_inhibitor = descriptor;
    m_inhibitorGrantor = reply.service();
    m_wantsLidSwitchBlock = true;
    return done();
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

std::optional<bool> LogindPowerManagerSwitches::lowPowerModeFrom(const std::optional<QString>& current, const QString& error) const
{
    if (!current) {
        if (!m_profileOutageLogged)
            m_log.error("No low-power mode to switch: %{public}s", error);
        m_profileOutageLogged = true;
        return std::nullopt;
    }
    m_profileOutageLogged = false;
    return *current == QLatin1StringView(powerSaverProfile);
}

void LogindPowerManagerSwitches::setActiveProfile(Waiting waiting, const QString& profile, std::function<void(Run)> then)
{
    auto request = QDBusMessage::createMethodCall(profilesService, profilesPath, propertiesInterface, QStringLiteral("Set"));
    request.setArguments({profilesService, activeProfileProperty, QVariant::fromValue(QDBusVariant(profile))});
    ask(waiting, request, [profile, then = std::move(then)](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage)
            then(notRun(failureText(QStringLiteral("setting power-profiles-daemon ActiveProfile to ") + profile, reply)));
        else
            then(done());
    });
}

QDBusMessage LogindPowerManagerSwitches::holdPowerSaverRequest()
{
    auto message = QDBusMessage::createMethodCall(profilesService, profilesPath, profilesService, QStringLiteral("HoldProfile"));
    message.setArguments({QString(powerSaverProfile), QString(holdReason), QString(holdApplicationId)});
    return message;
}

LogindPowerManagerSwitches::Hold LogindPowerManagerSwitches::holdFrom(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const bool unsupported = reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.UnknownMethod");
        return {std::nullopt, unsupported, failureText(QStringLiteral("power-profiles-daemon HoldProfile"), reply)};
    }
    if (reply.signature() != QLatin1StringView("u"))
        return {std::nullopt, false, QStringLiteral("power-profiles-daemon HoldProfile answered \"%1\" instead of a cookie").arg(reply.signature())};
    return {reply.arguments().value(0).toUInt(), false, {}};
}

PowerManagerSwitches::Run LogindPowerManagerSwitches::setPowerSaver(bool enabled)
{
    Run result;
    switchPowerSaver(enabled, Waiting::blocking, [&result](const Run& run) { result = run; });
    return result;
}

void LogindPowerManagerSwitches::switchPowerSaver(bool enabled, Waiting waiting, std::function<void(Run)> finish)
{
    // A switch takes over what an earlier run left behind: its profile is the one to go back to
    // while power-saver is still on.
    const bool tookOverLeftBehind = std::exchange(m_leftBehindPending, false);
    if (!enabled) {
        const bool wasHeld = std::exchange(m_wantsPowerSaverHeld, false);
        if (m_holdCookie) {
            releasePowerSaver(waiting, std::move(finish));
            return;
        }
        // The daemon dropped the hold when it left, and has not granted it again: nothing to give back.
        if (wasHeld) {
            finish(done());
            return;
        }
    }
    readActiveProfile(waiting, [this, enabled, waiting, tookOverLeftBehind, finish = std::move(finish)](
                                   const std::optional<QString>& current, const QString& error) mutable {
        if (!current) {
            finish(notRun(error));
            return;
        }
        const bool isPowerSaver = *current == QLatin1StringView(powerSaverProfile);
        if (!isPowerSaver && (!enabled || tookOverLeftBehind)) {
            // Someone chose another profile meanwhile: theirs stays.
            m_profileBefore.reset();
            removeProfileRecord();
        }
        if (!enabled) {
            if (isPowerSaver)
                restoreProfileBefore(waiting, std::move(finish));
            else
                finish(done());
            return;
        }
        if (isPowerSaver) {
            finish(done());
            return;
        }
        follow();
        ask(waiting, holdPowerSaverRequest(), [this, waiting, profile = *current, finish = std::move(finish)](const QDBusMessage& reply) mutable {
            holdOrSetPowerSaver(waiting, profile, reply, std::move(finish));
        });
    });
}

void LogindPowerManagerSwitches::holdOrSetPowerSaver(Waiting waiting, const QString& profileBefore, const QDBusMessage& holdReply,
                                                     std::function<void(Run)> finish)
{
    const auto hold = holdFrom(holdReply);
    if (hold.cookie) {
        m_holdCookie = hold.cookie;
        m_holdGrantor = holdReply.service();
        m_wantsPowerSaverHeld = true;
        finish(done());
        return;
    }
    if (!hold.unsupported) {
        finish(notRun(hold.error));
        return;
    }
    // An older daemon: the profile is set, and the one before is on disk before it changes, so
    // that a start after a crash finds it.
    if (!writeProfileRecord(profileBefore)) {
        finish(notRun(QStringLiteral("cannot record the power profile before power-saver in ") + m_profileRecordPath));
        return;
    }
    m_profileBefore = profileBefore;
    setActiveProfile(waiting, QString(powerSaverProfile), [this, finish = std::move(finish)](const Run& run) {
        if (run.status != 0) {
            m_profileBefore.reset();
            removeProfileRecord();
        }
        finish(run);
    });
}

QDBusMessage LogindPowerManagerSwitches::releaseRequest(uint cookie)
{
    auto message = QDBusMessage::createMethodCall(profilesService, profilesPath, profilesService, QStringLiteral("ReleaseProfile"));
    message.setArguments({cookie});
    return message;
}

void LogindPowerManagerSwitches::releasePowerSaver(Waiting waiting, std::function<void(Run)> finish)
{
    ask(waiting, releaseRequest(*m_holdCookie), [this, finish = std::move(finish)](const QDBusMessage& reply) {
        // The daemon drops every hold when the user picks a profile, and all of them when it
        // ends: there is nothing left to release, and the profile that is active stays.
        if (reply.type() == QDBusMessage::ReplyMessage || reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.InvalidArgs")
            || isMissingService(reply)) {
            m_holdCookie.reset();
            finish(done());
            return;
        }
        // Kept, so that a later switch-off tries again.
        finish(notRun(failureText(QStringLiteral("power-profiles-daemon ReleaseProfile"), reply)));
    });
}

void LogindPowerManagerSwitches::restoreProfileBefore(Waiting waiting, std::function<void(Run)> finish)
{
    setActiveProfile(waiting, m_profileBefore.value_or(QString(defaultProfile)), [this, finish = std::move(finish)](const Run& run) {
        if (run.status == 0) {
            m_profileBefore.reset();
            removeProfileRecord();
        }
        finish(run);
    });
}

void LogindPowerManagerSwitches::restoreLeftBehind(const std::function<bool(qint32 pid)>& isRunningCopy)
{
    if (m_profileRecordPath.isEmpty())
        return;
    const auto contents = RegularFile::read(m_profileRecordPath, longestRecord);
    if (contents.status == RegularFile::Contents::Status::missing)
        return;
    if (contents.status == RegularFile::Contents::Status::refused) {
        // Not a file this program wrote (a pipe, a folder…): left where it is, and nothing is put back.
        m_log.error("The power profile record %{public}s cannot be read, so no profile is put back: %{public}s",
                    m_profileRecordPath, contents.error);
        return;
    }
    const auto recorded = recordFrom(contents.bytes);
    if (!recorded) {
        m_log.error("The power profile record %{public}s is damaged; removing it", m_profileRecordPath);
        removeProfileRecord();
        return;
    }
    // The copy that wrote it still holds power-saver and puts the profile back itself.
    if (recorded->pid != 0 && recorded->pid != qint32(::getpid()) && isRunningCopy && isRunningCopy(recorded->pid)) {
        m_log.info("The power profile record %{public}s belongs to running pid %{public}d — leaving it",
                   m_profileRecordPath, recorded->pid);
        return;
    }
    // The daemon is asked without waiting. Until it answers, a switch takes the record over, and
    // the answer then leaves the profile to that switch.
    m_profileBefore = recorded->profile;
    m_leftBehindPending = true;
    readActiveProfile(Waiting::answeredLater, [this, profile = recorded->profile](const std::optional<QString>& current, const QString& error) {
        if (!std::exchange(m_leftBehindPending, false))
            return;
        if (!current) {
            m_log.error("Cannot put back the power profile %{public}s an earlier run left: %{public}s", profile, error);
            return; // the record stays for the next start
        }
        if (*current != QLatin1StringView(powerSaverProfile)) {
            m_profileBefore.reset();
            removeProfileRecord(); // someone chose a profile since: theirs stays
            return;
        }
        restoreProfileBefore(Waiting::answeredLater, [this, profile](const Run& run) {
            if (run.status == 0)
                m_log.info("Put back the power profile %{public}s that an earlier run left in power-saver", profile);
            else
                m_log.error("Cannot put back the power profile %{public}s an earlier run left: %{public}s", profile, run.error);
        });
    });
}

bool LogindPowerManagerSwitches::writeProfileRecord(const QString& profile)
{
    if (m_profileRecordPath.isEmpty())
        return true;
    // The writer's pid on the second line: a later start leaves the record to a copy still running.
    const QByteArray contents = profile.toUtf8() + '\n' + QByteArray::number(qint64(::getpid())) + '\n';
    QString error;
    if (!m_recordWriter.replace(m_profileRecordPath, contents, error)) {
        m_log.error("Cannot write the power profile record %{public}s: %{public}s", m_profileRecordPath, error);
        return false;
    }
    return true;
}

std::optional<LogindPowerManagerSwitches::Record> LogindPowerManagerSwitches::recordFrom(const QByteArray& bytes)
{
    // A profile line, then the writer's pid; records of earlier versions have the profile only.
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty() || lines.size() > 2 || !isProfileName(lines[0].trimmed()))
        return std::nullopt;
    Record record{lines[0].trimmed(), 0};
    if (lines.size() == 2) {
        bool ok = false;
        record.pid = lines[1].trimmed().toInt(&ok);
        if (!ok || record.pid <= 0)
            return std::nullopt;
    }
    return record;
}

void LogindPowerManagerSwitches::removeProfileRecord()
{
    if (!m_profileRecordPath.isEmpty())
        QFile::remove(m_profileRecordPath);
}

} // namespace quelvar
