#include "platform/linux/LogindPowerManagerSwitches.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>

namespace quelvar {

namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString profilesService = QStringLiteral("net.hadess.PowerProfiles");
const QString profilesPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProfileProperty = QStringLiteral("ActiveProfile");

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

bool isLidSwitchBlock(const QString& what, const QString& mode)
{
    const auto kinds = what.split(u':', Qt::SkipEmptyParts);
    return mode == QLatin1StringView("block") && kinds.contains(QLatin1StringView("handle-lid-switch"))
        && kinds.contains(QLatin1StringView("sleep"));
}

} // namespace

LogindPowerManagerSwitches::LogindPowerManagerSwitches(QDBusConnection bus)
    : m_bus(std::move(bus))
{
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

LogindPowerManagerSwitches::Inhibitors LogindPowerManagerSwitches::listInhibitors() const
{
    const auto call = QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("ListInhibitors"));
    const auto reply = m_bus.call(call, QDBus::Block, callTimeoutMs);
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
    const auto inhibitors = listInhibitors();
    if (!inhibitors.error.isEmpty())
        return std::nullopt;
    return inhibitors.lidSwitchBlocked;
}

std::optional<QString> LogindPowerManagerSwitches::activeProfile(QString& error) const
{
    auto call = QDBusMessage::createMethodCall(profilesService, profilesPath, propertiesInterface, QStringLiteral("Get"));
    call.setArguments({profilesService, activeProfileProperty});
    const auto reply = m_bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        error = describe(QStringLiteral("power-profiles-daemon ActiveProfile"), reply);
        return std::nullopt;
    }
    const auto value = reply.arguments().value(0).value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::QString) {
        error = QStringLiteral("power-profiles-daemon ActiveProfile is not text (%1)").arg(QString::fromLatin1(value.typeName()));
        return std::nullopt;
    }
    return value.toString();
}

bool LogindPowerManagerSwitches::isLowPowerModeEnabled() const
{
    QString error;
    const auto current = activeProfile(error);
    if (!current) {
        if (!m_profileOutageLogged)
            m_log.error("Cannot read the low-power mode, taking it as off: %{public}s", error);
        m_profileOutageLogged = true;
        return false;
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

PowerManagerSwitches::Run LogindPowerManagerSwitches::setPowerSaver(bool enabled)
{
    QString error;
    const auto current = activeProfile(error);
    if (!current)
        return notRun(error);
    const bool isPowerSaver = *current == QLatin1StringView(powerSaverProfile);
    if (enabled) {
        if (isPowerSaver)
            return done();
        const auto run = setActiveProfile(QString(powerSaverProfile));
        if (run.status == 0)
            m_profileBefore = *current;
        return run;
    }
    if (!isPowerSaver) {
        // Someone chose another profile meanwhile: theirs stays.
        m_profileBefore.reset();
        return done();
    }
    const auto run = setActiveProfile(m_profileBefore.value_or(QString(defaultProfile)));
    if (run.status == 0)
        m_profileBefore.reset();
    return run;
}

} // namespace quelvar
