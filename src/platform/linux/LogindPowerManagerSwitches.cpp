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

// Asked for; the answer is carried out when it comes.
PowerManagerSwitches::Run askedFor()
{
    return {0, {}, true};
}

// Sent, but not answered in time: it may still be carried out.
PowerManagerSwitches::Run notKnownYet(QString error)
{
    return {std::nullopt, std::move(error), true};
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

} // namespace

LogindPowerManagerSwitches::LogindPowerManagerSwitches(QDBusConnection bus, QString profileRecordPath,
                                                       AtomicFileWriter recordWriter)
    : m_bus(std::move(bus))
    , m_profileRecordPath(std::move(profileRecordPath))
    , m_recordWriter(std::move(recordWriter))
{
    m_profilesWatcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    m_profilesWatcher.setConnection(m_bus);
    QObject::connect(&m_profilesWatcher, &QDBusServiceWatcher::serviceOwnerChanged, &m_profilesWatcher,
                     [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                         handleProfilesOwnerChanged(oldOwner, newOwner);
                     });
}

void LogindPowerManagerSwitches::follow()
{
    // Each watch is a blocking hop to the bus itself (never to a service), made once.
    if (!m_profilesWatcher.watchedServices().isEmpty())
        return;
    m_lidSwitchBlock.follow();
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

void LogindPowerManagerSwitches::handleProfilesOwnerChanged(const QString& oldOwner, const QString& newOwner)
{
    // The daemon keeps no hold across its own end.
    if (!oldOwner.isEmpty() && oldOwner == m_holdGrantor && m_holdCookie) {
        m_holdCookie.reset();
        m_log.error("power-profiles-daemon has left the bus: the power-saver hold is gone until it is back");
    }
    if (!newOwner.isEmpty() && m_wantsPowerSaverHeld && !m_holdCookie)
        holdPowerSaverAgain();
    if (!newOwner.isEmpty() && m_readableAgain) {
        const QPointer<QObject> context = std::exchange(m_readableAgainContext, QPointer<QObject>());
        const std::function<void()> then = std::exchange(m_readableAgain, nullptr);
        if (context)
            then();
    }
}

void LogindPowerManagerSwitches::whenReadableAgain(QObject* context, std::function<void()> then)
{
    follow();
    m_readableAgainContext = context;
    m_readableAgain = std::move(then);
}

void LogindPowerManagerSwitches::holdPowerSaverAgain()
{
    m_holdAsked = true;
    const auto answered = [this](const QDBusMessage& reply) {
        const Hold hold = holdFrom(reply);
        if (!hold.cookie) {
            m_holdAsked = false;
            m_log.error("power-profiles-daemon is back, but power-saver could not be held again: %{public}s", hold.error);
            return;
        }
        if (m_wantsPowerSaver && !m_holdCookie) {
            m_holdAsked = false;
            m_holdCookie = hold.cookie;
            m_holdGrantor = reply.service();
            m_log.info("power-profiles-daemon is back: power-saver is held again");
            return;
        }
        settleLateHold(reply); // granted after the switch went off: given back
    };
    askSettling(
        Waiting::answeredLater, holdPowerSaverRequest(),
        [answered](const QDBusMessage& reply) {
            if (!DBusServiceTimeout::ranOutOfTime(reply))
                answered(reply);
        },
        answered);
}

void LogindPowerManagerSwitches::settleLateHold(const QDBusMessage& reply)
{
    m_holdAsked = false;
    const Hold hold = holdFrom(reply);
    if (hold.cookie) {
        m_daemonHolds = true;
        if (m_wantsPowerSaver && !m_holdCookie) {
            m_holdCookie = hold.cookie;
            m_holdGrantor = reply.service();
            m_wantsPowerSaverHeld = true;
            m_log.info("power-profiles-daemon granted the power-saver hold late: kept, as power-saver is still wanted");
        } else if (m_holdCookie != hold.cookie) {
            // Nobody waits for this answer: the daemon lets the hold go either way.
            QDBusConnection(m_bus).asyncCall(releaseRequest(*hold.cookie), DBusServiceTimeout::kTimeoutMs);
            m_log.info("power-profiles-daemon granted the power-saver hold late, when it was no longer wanted: given back");
        }
        return;
    }
    if (hold.unsupported) {
        m_daemonHolds = false; // still wanted, power-saver is set instead below
    } else if (m_wantsPowerSaver) {
        m_wantsPowerSaver = false;
        m_log.error("power-profiles-daemon did not hold power-saver after all: %{public}s", hold.error);
    }
    settle();
}

void LogindPowerManagerSwitches::settleLateProfile(const QDBusMessage& reply)
{
    m_profileChangeAsked = false;
    if (reply.type() == QDBusMessage::ReplyMessage)
        m_log.info("power-profiles-daemon changed the profile late, as asked before");
    else
        m_log.error("power-profiles-daemon did not change the profile after all: %{public}s",
                    failureText(QStringLiteral("power-profiles-daemon ActiveProfile"), reply));
    settle();
}

void LogindPowerManagerSwitches::settle()
{
    // One request at a time: the one on its way settles things when it is answered.
    if (m_holdAsked || m_profileChangeAsked)
        return;
    const bool wanted = m_wantsPowerSaver;
    if (wanted ? m_holdCookie.has_value() : (!m_holdCookie && !m_profileBefore))
        return;
    switchPowerSaver(wanted, Waiting::answeredLater, [this, wanted](const Run& run) {
        const QString state = wanted ? QStringLiteral("on") : QStringLiteral("off");
        if (run.status == 0)
            m_log.info("power-profiles-daemon is as wanted again: power-saver %{public}s", state);
        else if (!run.pending)
            m_log.error("Cannot bring power-profiles-daemon back to power-saver %{public}s: %{public}s", state, run.error);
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
        return m_lidSwitchBlock.set(enabled);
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
        // What the daemon does with it is known once it has answered a first switch.
        QString means;
        if (!m_daemonHolds)
            means = enabled ? QStringLiteral("asking power-profiles-daemon to hold it") : QStringLiteral("asking power-profiles-daemon to end it");
        else if (*m_daemonHolds)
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
    m_readAhead.send(m_bus, LogindLidSwitchBlock::listInhibitorsRequest(), DBusServiceTimeout::kTimeoutMs);
}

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

QDBusMessage LogindPowerManagerSwitches::activeProfileRequest(const QString& profile)
{
    auto request = QDBusMessage::createMethodCall(profilesService, profilesPath, propertiesInterface, QStringLiteral("Set"));
    request.setArguments({profilesService, activeProfileProperty, QVariant::fromValue(QDBusVariant(profile))});
    return request;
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
    // Switching off while waiting is the quit's: each answer is waited for briefly, as a hold ends
    // with the program and a profile not put back is put back from its record at the next start.
    Run result;
    switchPowerSaver(enabled, enabled ? Waiting::blocking : Waiting::briefly, [&result](const Run& run) { result = run; });
    return result;
}

void LogindPowerManagerSwitches::switchPowerSaver(bool enabled, Waiting waiting, std::function<void(Run)> finish)
{
    // A switch takes over what an earlier run left behind: its profile is the one to go back to
    // while power-saver is still on.
    const bool tookOverLeftBehind = std::exchange(m_leftBehindPending, false);
    // What is wanted now, whatever earlier requests still bring: a refusal ends the wish to be on,
    // an answer that is not known yet keeps it.
    m_wantsPowerSaver = enabled;
    finish = [this, enabled, finish = std::move(finish)](const Run& run) {
        if (enabled && run.status != 0 && !run.pending)
            m_wantsPowerSaver = false;
        finish(run);
    };
    if (m_holdAsked || m_profileChangeAsked) {
        // The answer still on its way is matched to this wish when it comes.
        finish(enabled ? notKnownYet(QStringLiteral("power-profiles-daemon has not answered an earlier request yet; "
                                                    "power-saver is kept or taken when it does"))
                       : askedFor());
        return;
    }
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
        m_holdAsked = true;
        askSettling(
            waiting, holdPowerSaverRequest(),
            [this, waiting, profile = *current, finish = std::move(finish)](const QDBusMessage& reply) mutable {
                if (DBusServiceTimeout::ranOutOfTime(reply)) {
                    finish(notKnownYet(failureText(QStringLiteral("power-profiles-daemon HoldProfile"), reply)));
                    return;
                }
                m_holdAsked = false;
                holdOrSetPowerSaver(waiting, profile, reply, std::move(finish));
            },
            [this](const QDBusMessage& reply) { settleLateHold(reply); });
    });
}

void LogindPowerManagerSwitches::holdOrSetPowerSaver(Waiting waiting, const QString& profileBefore, const QDBusMessage& holdReply,
                                                     std::function<void(Run)> finish)
{
    const auto hold = holdFrom(holdReply);
    if (hold.cookie && !m_wantsPowerSaver) {
        // Switched off while the answer was on its way.
        settleLateHold(holdReply);
        finish(done());
        return;
    }
    if (hold.cookie) {
        m_daemonHolds = true;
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
    m_daemonHolds = false;
    // An older daemon: the profile is set, and the one before is on disk before it changes, so
    // that a start after a crash finds it. The record stays until the daemon has answered: a
    // change it carries out late is put back from it.
    if (!writeProfileRecord(profileBefore)) {
        finish(notRun(QStringLiteral("cannot record the power profile before power-saver in ") + m_profileRecordPath));
        return;
    }
    m_profileBefore = profileBefore;
    const auto answered = [this](bool accepted) {
        if (!accepted) {
            m_profileBefore.reset();
            removeProfileRecord();
        }
    };
    changeProfile(waiting, QString(powerSaverProfile), answered, [this, finish = std::move(finish)](const Run& run) {
        finish(run);
        // Switched off while the answer was on its way: the profile before comes back.
        if (run.status == 0 && !m_wantsPowerSaver)
            settle();
    });
}

void LogindPowerManagerSwitches::changeProfile(Waiting waiting, const QString& profile, std::function<void(bool)> answered,
                                               std::function<void(Run)> finish)
{
    const QString what = QStringLiteral("setting power-profiles-daemon ActiveProfile to ") + profile;
    m_profileChangeAsked = true;
    askSettling(
        waiting, activeProfileRequest(profile),
        [this, what, answered = std::move(answered), finish = std::move(finish)](const QDBusMessage& reply) {
            // Not answered in time: the record stays until the outcome is known.
            if (DBusServiceTimeout::ranOutOfTime(reply)) {
                finish(notKnownYet(failureText(what, reply)));
                return;
            }
            m_profileChangeAsked = false;
            const bool accepted = reply.type() == QDBusMessage::ReplyMessage;
            answered(accepted);
            finish(accepted ? done() : notRun(failureText(what, reply)));
        },
        [this](const QDBusMessage& reply) { settleLateProfile(reply); });
}

QDBusMessage LogindPowerManagerSwitches::releaseRequest(uint cookie)
{
    auto message = QDBusMessage::createMethodCall(profilesService, profilesPath, profilesService, QStringLiteral("ReleaseProfile"));
    message.setArguments({cookie});
    return message;
}

PowerManagerSwitches::Run LogindPowerManagerSwitches::releasedBy(uint cookie, const QDBusMessage& reply)
{
    // The daemon drops every hold when the user picks a profile, and all of them when it ends:
    // there is nothing left to release, and the profile that is active stays.
    if (reply.type() == QDBusMessage::ReplyMessage || reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.InvalidArgs")
        || isMissingService(reply)) {
        if (m_holdCookie == cookie)
            m_holdCookie.reset();
        return done();
    }
    // Kept, so that a later switch-off tries again.
    return notRun(failureText(QStringLiteral("power-profiles-daemon ReleaseProfile"), reply));
}

void LogindPowerManagerSwitches::releasePowerSaver(Waiting waiting, std::function<void(Run)> finish)
{
    const uint cookie = *m_holdCookie;
    askSettling(
        waiting, releaseRequest(cookie),
        [this, cookie, finish = std::move(finish)](const QDBusMessage& reply) {
            if (DBusServiceTimeout::ranOutOfTime(reply))
                finish(notKnownYet(failureText(QStringLiteral("power-profiles-daemon ReleaseProfile"), reply)));
            else
                finish(releasedBy(cookie, reply));
        },
        [this, cookie](const QDBusMessage& reply) {
            releasedBy(cookie, reply);
            settle();
        });
}

void LogindPowerManagerSwitches::restoreProfileBefore(Waiting waiting, std::function<void(Run)> finish)
{
    // Refused: the record stays for a later switch or start.
    const auto answered = [this](bool accepted) {
        if (accepted) {
            m_profileBefore.reset();
            removeProfileRecord();
        }
    };
    changeProfile(waiting, m_profileBefore.value_or(QString(defaultProfile)), answered, std::move(finish));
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
