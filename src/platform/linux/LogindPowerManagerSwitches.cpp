#include "platform/linux/LogindPowerManagerSwitches.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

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
constexpr qint64 longestRecord = 64;

PowerManagerSwitches::Run done()
{
    return {0, {}};
}

PowerManagerSwitches::Run notRun(QString error)
{
    return {std::nullopt, std::move(error)};
}

QString describe(const QString& what, const QDBusMessage& reply)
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
    return text.size() <= longestRecord && name.match(text).hasMatch();
}

bool isLidSwitchBlock(const QString& what, const QString& mode)
{
    const auto kinds = what.split(u':', Qt::SkipEmptyParts);
    return mode == QLatin1StringView("block") && kinds.contains(QLatin1StringView("handle-lid-switch"))
        && kinds.contains(QLatin1StringView("sleep"));
}

} // namespace

LogindPowerManagerSwitches::LogindPowerManagerSwitches(QDBusConnection bus, QString profileRecordPath)
    : m_bus(std::move(bus))
    , m_profileRecordPath(std::move(profileRecordPath))
{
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
    if (scope == QLatin1StringView("-a") && key == QLatin1StringView("disablesleep"))
        return setLidSwitchBlocked(enabled);
    if (scope == QLatin1StringView("-b") && key == QLatin1StringView("lowpowermode"))
        return setPowerSaver(enabled);
    return notRun(QStringLiteral("no switch for %1 %2 on this system").arg(scope, key));
}

PowerManagerSwitches::Run LogindPowerManagerSwitches::setLidSwitchBlocked(bool blocked)
{
    if (!blocked) {
        // Closing the last copy of the descriptor drops the block.
        m_inhibitor = QDBusUnixFileDescriptor();
        return done();
    }
    if (m_inhibitor.isValid())
        return done();
    if (!(m_bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
        return notRun(QStringLiteral("the bus connection cannot pass descriptors, so no logind inhibitor can be held"));
    auto call = QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("Inhibit"));
    call.setArguments({QString(inhibitWhat), QString(inhibitWho), QString(inhibitWhy), QStringLiteral("block")});
    const auto reply = m_bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return notRun(describe(QStringLiteral("logind Inhibit"), reply));
    const auto descriptor = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid())
        return notRun(QStringLiteral("logind Inhibit answered without a descriptor (signature \"%1\")").arg(reply.signature()));
    m_inhibitor = descriptor;
    return done();
}

QDBusMessage LogindPowerManagerSwitches::listInhibitorsRequest()
{
    return QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("ListInhibitors"));
}

void LogindPowerManagerSwitches::readAhead()
{
    m_readAhead.send(m_bus, listInhibitorsRequest(), callTimeoutMs);
}

LogindPowerManagerSwitches::Inhibitors LogindPowerManagerSwitches::listInhibitors() const
{
    return inhibitorsFrom(m_readAhead.call(m_bus, listInhibitorsRequest(), callTimeoutMs));
}

void LogindPowerManagerSwitches::requestSleepDisabled(QObject* context, std::function<void(std::optional<bool>)> done) const
{
    // The watcher belongs to the reader, so a reader that is gone is not answered.
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(listInhibitorsRequest(), callTimeoutMs), context);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, call, [done = std::move(done)](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        done(inhibitorsFrom(finished->reply()).sleepDisabled());
    });
}

LogindPowerManagerSwitches::Inhibitors LogindPowerManagerSwitches::inhibitorsFrom(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {false, describe(QStringLiteral("logind ListInhibitors"), reply)};
    if (reply.signature() != QLatin1StringView("a(ssssuu)"))
        return {false, QStringLiteral("logind ListInhibitors answered \"%1\" instead of a(ssssuu)").arg(reply.signature())};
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
    }
    list.endArray();
    return inhibitors;
}

PowerManagerSwitches::Run LogindPowerManagerSwitches::probe()
{
    const auto inhibitors = listInhibitors();
    if (!inhibitors.error.isEmpty())
        return notRun(QStringLiteral("logind is not reachable, so the machine cannot be kept awake with its lid closed: ")
            + inhibitors.error);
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

std::optional<QString> LogindPowerManagerSwitches::activeProfile(QString& error) const
{
    auto call = QDBusMessage::createMethodCall(profilesService, profilesPath, propertiesInterface, QStringLiteral("Get"));
    call.setArguments({profilesService, activeProfileProperty});
    const auto reply = m_bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        error = isMissingService(reply)
            ? QStringLiteral("power-profiles-daemon is not running (%1)").arg(reply.errorName())
            : describe(QStringLiteral("power-profiles-daemon ActiveProfile"), reply);
        return std::nullopt;
    }
    const auto value = reply.arguments().value(0).value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::QString) {
        error = QStringLiteral("power-profiles-daemon ActiveProfile is not text (%1)").arg(QString::fromLatin1(value.typeName()));
        return std::nullopt;
    }
    return value.toString();
}

std::optional<bool> LogindPowerManagerSwitches::lowPowerMode() const
{
    QString error;
    const auto current = activeProfile(error);
    if (!current) {
        if (!m_profileOutageLogged)
            m_log.error("No low-power mode to switch: %{public}s", error);
        m_profileOutageLogged = true;
        return std::nullopt;
    }
    m_profileOutageLogged = false;
    return *current == QLatin1StringView(powerSaverProfile);
}

PowerManagerSwitches::Run LogindPowerManagerSwitches::setActiveProfile(const QString& profile)
{
    auto call = QDBusMessage::createMethodCall(profilesService, profilesPath, propertiesInterface, QStringLiteral("Set"));
    call.setArguments({profilesService, activeProfileProperty, QVariant::fromValue(QDBusVariant(profile))});
    const auto reply = m_bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return notRun(describe(QStringLiteral("setting power-profiles-daemon ActiveProfile to ") + profile, reply));
    return done();
}

LogindPowerManagerSwitches::Hold LogindPowerManagerSwitches::holdPowerSaver()
{
    auto call = QDBusMessage::createMethodCall(profilesService, profilesPath, profilesService, QStringLiteral("HoldProfile"));
    call.setArguments({QString(powerSaverProfile), QString(holdReason), QString(holdApplicationId)});
    const auto reply = m_bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const bool unsupported = reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.UnknownMethod");
        return {std::nullopt, unsupported, describe(QStringLiteral("power-profiles-daemon HoldProfile"), reply)};
    }
    if (reply.signature() != QLatin1StringView("u"))
        return {std::nullopt, false, QStringLiteral("power-profiles-daemon HoldProfile answered \"%1\" instead of a cookie").arg(reply.signature())};
    return {reply.arguments().value(0).toUInt(), false, {}};
}

PowerManagerSwitches::Run LogindPowerManagerSwitches::setPowerSaver(bool enabled)
{
    if (!enabled && m_holdCookie)
        return releasePowerSaver();
    QString error;
    const auto current = activeProfile(error);
    if (!current)
        return notRun(error);
    const bool isPowerSaver = *current == QLatin1StringView(powerSaverProfile);
    if (!enabled) {
        if (!isPowerSaver) {
            // Someone chose another profile meanwhile: theirs stays.
            m_profileBefore.reset();
            removeProfileRecord();
            return done();
        }
        return restoreProfileBefore();
    }
    if (isPowerSaver)
        return done();
    const auto hold = holdPowerSaver();
    if (hold.cookie) {
        m_holdCookie = hold.cookie;
        return done();
    }
    if (!hold.unsupported)
        return notRun(hold.error);
    // An older daemon: the profile is set, and the one before is on disk before it changes, so
    // that a start after a crash finds it.
    if (!writeProfileRecord(*current))
        return notRun(QStringLiteral("cannot record the power profile before power-saver in ") + m_profileRecordPath);
    const auto run = setActiveProfile(QString(powerSaverProfile));
    if (run.status == 0)
        m_profileBefore = *current;
    else
        removeProfileRecord();
    return run;
}

PowerManagerSwitches::Run LogindPowerManagerSwitches::releasePowerSaver()
{
    auto call = QDBusMessage::createMethodCall(profilesService, profilesPath, profilesService, QStringLiteral("ReleaseProfile"));
    call.setArguments({*m_holdCookie});
    const auto reply = m_bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        m_holdCookie.reset();
        return done();
    }
    // The daemon drops every hold when the user picks a profile, and all of them when it ends:
    // there is nothing left to release, and the profile that is active stays.
    if (reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.InvalidArgs") || isMissingService(reply)) {
        m_holdCookie.reset();
        return done();
    }
    // Kept, so that a later switch-off tries again.
    return notRun(describe(QStringLiteral("power-profiles-daemon ReleaseProfile"), reply));
}

PowerManagerSwitches::Run LogindPowerManagerSwitches::restoreProfileBefore()
{
    const auto run = setActiveProfile(m_profileBefore.value_or(QString(defaultProfile)));
    if (run.status == 0) {
        m_profileBefore.reset();
        removeProfileRecord();
    }
    return run;
}

void LogindPowerManagerSwitches::restoreProfileLeftBehind()
{
    if (m_profileRecordPath.isEmpty() || !QFileInfo::exists(m_profileRecordPath))
        return;
    const auto recorded = readProfileRecord();
    if (!recorded) {
        m_log.error("The power profile record %{public}s is damaged; removing it", m_profileRecordPath);
        removeProfileRecord();
        return;
    }
    QString error;
    const auto current = activeProfile(error);
    if (!current) {
        m_log.error("Cannot put back the power profile %{public}s an earlier run left: %{public}s", *recorded, error);
        return; // the record stays for the next start
    }
    if (*current != QLatin1StringView(powerSaverProfile)) {
        removeProfileRecord(); // someone chose a profile since: theirs stays
        return;
    }
    m_profileBefore = *recorded;
    const auto run = restoreProfileBefore();
    if (run.status == 0)
        m_log.info("Put back the power profile %{public}s that an earlier run left in power-saver", *recorded);
    else
        m_log.error("Cannot put back the power profile %{public}s an earlier run left: %{public}s", *recorded, run.error);
}

bool LogindPowerManagerSwitches::writeProfileRecord(const QString& profile)
{
    if (m_profileRecordPath.isEmpty())
        return true;
    QDir().mkpath(QFileInfo(m_profileRecordPath).path());
    QSaveFile file(m_profileRecordPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(profile.toUtf8() + '\n') < 0 || !file.commit()) {
        m_log.error("Cannot write the power profile record %{public}s: %{public}s", m_profileRecordPath, file.errorString());
        return false;
    }
    return true;
}

std::optional<QString> LogindPowerManagerSwitches::readProfileRecord() const
{
    QFile file(m_profileRecordPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.read(longestRecord + 2)).trimmed();
    if (!isProfileName(text))
        return std::nullopt;
    return text;
}

void LogindPowerManagerSwitches::removeProfileRecord()
{
    if (!m_profileRecordPath.isEmpty())
        QFile::remove(m_profileRecordPath);
}

} // namespace quelvar
