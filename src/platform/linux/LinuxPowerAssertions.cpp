#include "platform/linux/LinuxPowerAssertions.h"

#include <QHash>
#include <QMetaObject>

namespace quelvar {

namespace {

const QString kIdle = QStringLiteral("idle");
const QString kSleep = QStringLiteral("sleep");
const QString kBlock = QStringLiteral("block");

} // namespace

LinuxPowerAssertions::LinuxPowerAssertions(const QDBusConnection& systemBus, const QDBusConnection& sessionBus,
                                           const QString& applicationName)
    : m_logind(systemBus)
    , m_screenSaver(sessionBus)
    , m_applicationName(applicationName)
{
    m_screenSaver.setOnServiceLost([this] { forgetScreenSaverInhibits(); });
    m_logind.setOnServiceChanged([this](bool locksLost) { handleLogindChanged(locksLost); });
}

LinuxPowerAssertions::~LinuxPowerAssertions()
{
    ReturnCode ignored = kSuccess;
    for (const auto& [id, held] : m_held) {
        if (held.screenSaverCookie)
            uninhibitScreenSaver(*held.screenSaverCookie, ignored);
    }
    if (m_userActivityCookie)
        uninhibitScreenSaver(*m_userActivityCookie, ignored);
}

QString LinuxPowerAssertions::inhibitWhat(const QString& type)
{
    if (type == QLatin1String(kPreventSystemSleep))
        return kSleep + QLatin1Char(':') + kIdle;
    if (type == QLatin1String(kPreventUserIdleSystemSleep) || type == QLatin1String(kNoIdleSleep)
        || type == QLatin1String(kNoDisplaySleep))
        return kIdle;
    return {};
}

QString LinuxPowerAssertions::assertionType(const LogindInhibitors::Inhibitor& inhibitor)
{
    // A delay lock only postpones sleep for a moment; it keeps nothing awake.
    if (inhibitor.mode != kBlock)
        return {};
    const QStringList what = inhibitor.what.split(QLatin1Char(':'));
    if (what.contains(kSleep))
        return QString::fromLatin1(kPreventSystemSleep);
    if (what.contains(kIdle))
        return QString::fromLatin1(kPreventUserIdleSystemSleep);
    return {};
}

AssertionTable LinuxPowerAssertions::assertionTable(const QList<LogindInhibitors::Inhibitor>& inhibitors)
{
    QList<quint32> order;
    QHash<quint32, QVariantList> byPID;
    for (const LogindInhibitors::Inhibitor& inhibitor : inhibitors) {
        const QString type = assertionType(inhibitor);
        if (type.isEmpty())
            continue;
        if (!byPID.contains(inhibitor.pid))
            order.append(inhibitor.pid);
        byPID[inhibitor.pid].append(QVariantMap{
            {QStringLiteral("AssertType"), type},
            {QStringLiteral("AssertLevel"), kLevelOn},
            {QStringLiteral("AssertName"), inhibitor.why},
        });
    }
    AssertionTable table;
    for (const quint32 pid : std::as_const(order))
        table.append({QVariant::fromValue(qint64(pid)), byPID.value(pid)});
    return table;
}

PowerAssertions::Hold LinuxPowerAssertions::Held::hold() const
{
    if (pending)
        return Hold::pending;
    if (!LogindInhibitors::isHeld(sleepLock))
        return Hold::gone;
    if (type == QLatin1String(kNoDisplaySleep) && !screenSaverCookie)
        return Hold::withoutDisplay;
    return Hold::whole;
}

PowerAssertions::ReturnCode LinuxPowerAssertions::createAssertion(const QString& type, quint32 level, const QString& name,
                                                                  AssertionId& id)
{
    const QString what = inhibitWhat(type);
    // logind has no lock that is taken but off.
    if (what.isEmpty() || level != kLevelOn)
        return PowerAssertions::kBadArgument;
    const AssertionId asked = m_nextId;
    const ReturnCode code = m_logind.inhibitLater(what, m_applicationName, name, kBlock, &m_answers,
                                                  [this, asked](ReturnCode answer, const QDBusUnixFileDescriptor& lock) {
        handleInhibitAnswer(asked, answer, lock);
    });
    if (code != kSuccess)
        return code;
    id = m_nextId++;
    m_held.emplace(id, Held{type, name, {}, std::nullopt, true});
    return kSuccess;
}

void LinuxPowerAssertions::handleInhibitAnswer(AssertionId id, ReturnCode code, const QDBusUnixFileDescriptor& lock)
{
    const auto it = m_held.find(id);
    // Released while the answer was on the way: the descriptor's last copy goes with the reply,
    // which lets logind's lock go at once.
    if (it == m_held.end() || !it->second.pending)
        return;
    if (code != kSuccess) {
        m_held.erase(it);
    } else {
        Held& held = it->second;
        held.pending = false;
        held.sleepLock = lock;
        // Without a screen saver the display part cannot be held. The sleep part is kept all the
        // same and the display part is taken later; the failed call has logged that the display
        // may sleep.
        if (held.type == QLatin1String(kNoDisplaySleep))
            inhibitScreenSaver(held);
    }
    if (m_onAssertionAnswered)
        m_onAssertionAnswered(id, code);
}

PowerAssertions::ReturnCode LinuxPowerAssertions::releaseAssertion(AssertionId id)
{
    if (m_userActivityIds.remove(id)) {
        releaseUserActivityWhenUnused();
        return kSuccess;
    }
    const auto it = m_held.find(id);
    if (it == m_held.end())
        return PowerAssertions::kBadArgument;
    ReturnCode result = kSuccess;
    if (it->second.screenSaverCookie)
        uninhibitScreenSaver(*it->second.screenSaverCookie, result);
    // Dropping the last copy of the descriptor closes it, which is what releases logind's lock.
    m_held.erase(it);
    return result;
}

std::optional<QVariantMap> LinuxPowerAssertions::copyAssertionProperties(AssertionId id)
{
    if (m_userActivityIds.contains(id)) {
        return QVariantMap{{QStringLiteral("AssertType"), QString::fromLatin1(kUserActivityType)},
                           {QStringLiteral("AssertLevel"), kLevelOn}};
    }
    const auto it = m_held.find(id);
    if (it == m_held.end() || it->second.hold() != Hold::whole)
        return std::nullopt;
    return QVariantMap{
        {QStringLiteral("AssertType"), it->second.type},
        {QStringLiteral("AssertLevel"), kLevelOn},
        {QStringLiteral("AssertName"), it->second.name},
    };
}

PowerAssertions::Hold LinuxPowerAssertions::assertionHold(AssertionId id)
{
    if (m_userActivityIds.contains(id))
        return m_userActivityCookie ? Hold::whole : Hold::gone;
    const auto it = m_held.find(id);
    return it == m_held.end() ? Hold::gone : it->second.hold();
}

PowerAssertions::ReturnCode LinuxPowerAssertions::retakeDisplay(AssertionId id)
{
    const auto it = m_held.find(id);
    const Hold hold = it == m_held.end() ? Hold::gone : it->second.hold();
    if (hold == Hold::gone)
        return PowerAssertions::kBadArgument;
    if (hold == Hold::whole || hold == Hold::pending)
        return kSuccess;
    return inhibitScreenSaver(it->second);
}

void LinuxPowerAssertions::setOnDisplayServiceAppeared(std::function<void()> onAppeared)
{
    m_screenSaver.setOnServiceAppeared(std::move(onAppeared));
}

PowerAssertions::ReturnCode LinuxPowerAssertions::declareUserActivity(const QString& name, int userActivityType,
                                                                      AssertionId& id)
{
    if (!m_userActivityCookie) {
        quint32 cookie = 0;
        const ReturnCode code = m_screenSaver.inhibit(m_applicationName, name, cookie);
        if (code != kSuccess)
            return code;
        m_userActivityCookie = cookie;
    }
    id = m_nextId++;
    m_userActivityIds.insert(id);
    return kSuccess;
}

PowerAssertions::ReturnCode LinuxPowerAssertions::copyAssertionsByProcess(std::optional<QVariant>& table)
{
    QList<LogindInhibitors::Inhibitor> inhibitors;
    const ReturnCode code = m_logind.list(inhibitors);
    if (code != kSuccess) {
        table.reset();
        return code;
    }
    table = QVariant::fromValue(assertionTable(inhibitors));
    return kSuccess;
}

PowerAssertions::CallNames LinuxPowerAssertions::callNames() const
{
    return {QStringLiteral("logind Inhibit"), QStringLiteral("Releasing the inhibitor"), QStringLiteral("ScreenSaver Inhibit"),
            QStringLiteral("logind ListInhibitors")};
}

QString LinuxPowerAssertions::describeFailure(ReturnCode code) const
{
    switch (code) {
    case kNotResponding:
        return QStringLiteral("not on the bus or not answering");
    case kBadArgument:
        return QStringLiteral("refused the request or does not know the lock");
    case DBusServiceCall::kNotPermitted:
        return QStringLiteral("access denied");
    case DBusServiceCall::kError:
        return QStringLiteral("an error or an unexpected reply");
    default:
        return QStringLiteral("code %1").arg(code);
    }
}

PowerAssertions::ReturnCode LinuxPowerAssertions::inhibitScreenSaver(Held& held)
{
    quint32 cookie = 0;
    const ReturnCode code = m_screenSaver.inhibit(m_applicationName, held.name, cookie);
    if (code == kSuccess)
        held.screenSaverCookie = cookie;
    return code;
}

void LinuxPowerAssertions::uninhibitScreenSaver(quint32 cookie, ReturnCode& result)
{
    const ReturnCode code = m_screenSaver.uninhibit(cookie);
    if (code != kSuccess)
        result = code;
}

void LinuxPowerAssertions::forgetScreenSaverInhibits()
{
    for (auto& [id, held] : m_held)
        held.screenSaverCookie.reset();
    m_userActivityCookie.reset();
}

void LinuxPowerAssertions::handleLogindChanged(bool locksLost)
{
    if (locksLost) {
        // The descriptors may not have reported their closing yet; a new logind knows none of them.
        for (auto& [id, held] : m_held)
            held.sleepLock = QDBusUnixFileDescriptor();
    }
    m_log.info(m_logind.isAnswering() ? "logind is on the bus again" : "logind has left the bus: no lock holds until it is back");
    if (m_onPowerManagerChanged)
        m_onPowerManagerChanged();
}

void LinuxPowerAssertions::releaseUserActivityWhenUnused()
{
    QMetaObject::invokeMethod(
        &m_deferredReleases,
        [this] {
            if (!m_userActivityIds.isEmpty() || !m_userActivityCookie)
                return;
            ReturnCode code = kSuccess;
            uninhibitScreenSaver(*m_userActivityCookie, code);
            m_userActivityCookie.reset();
            if (code != kSuccess)
                m_log.error("Lifting the screen-saver inhibit failed: %d", code);
        },
        Qt::QueuedConnection);
}

} // namespace quelvar
