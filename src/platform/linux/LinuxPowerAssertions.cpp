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
    , m_display(m_displayPort, m_scheduler, applicationName, QStringLiteral("the display part of the keep-awake assertion"))
    , m_userActivity(m_userActivityPort, m_scheduler, applicationName, QStringLiteral("the screen saver's hold-off"))
{
    m_displayPort.loop = &m_display;
    m_userActivityPort.loop = &m_userActivity;
    m_display.setOnChanged([this] { tellDisplayHoldChanged(); });
    m_userActivity.setOnChanged([this] { tellDisplayHoldChanged(); });
    m_screenSaver.setOnOwnerChanged([this](const QString& owner) { handleScreenSaverOwner(owner); });
    m_logind.setOnServiceChanged([this](bool locksLost) { handleLogindChanged(locksLost); });
}

LinuxPowerAssertions::~LinuxPowerAssertions()
{
    m_onDisplayHoldChanged = {};
    m_display.setWanted(QString());
    m_userActivity.setWanted(QString());
    // A cookie granted meanwhile is given back by its loop as its answer is handed over; one that
    // comes later still goes with the program's connection to the bus.
    if (m_screenSaver.isAnswerOnItsWay() && !m_screenSaver.takeAnswers(QDeadlineTimer(kQuitWaitMs)))
        m_log.info("The screen saver has not answered yet: what it grants now is let go when the program leaves the bus");
    m_displayPort.loop = nullptr;
    m_userActivityPort.loop = nullptr;
}

void LinuxPowerAssertions::ScreenSaverPort::sendInhibit(quint64 request, const QString& application, const QString& reason)
{
    m_screenSaver.sendInhibit(application, reason, [this, request](ReturnCode code, const QString& instance, quint32 cookie) {
        if (loop)
            loop->inhibitAnswered(request, code, instance, cookie);
    });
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

PowerAssertions::Hold LinuxPowerAssertions::holdOf(const Held& held) const
{
    if (held.pending)
        return Hold::pending;
    if (!LogindInhibitors::isHeld(held.sleepLock))
        return Hold::gone;
    if (held.type == QLatin1String(kNoDisplaySleep) && !m_display.isHeld())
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
    m_held.emplace(id, Held{type, name, {}, true});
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
        // The display part comes with the lock; without a screen saver the sleep part holds alone.
        updateDisplayWish();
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
    // Dropping the last copy of the descriptor closes it, which is what releases logind's lock.
    m_held.erase(it);
    updateDisplayWish();
    return kSuccess;
}

std::optional<QVariantMap> LinuxPowerAssertions::copyAssertionProperties(AssertionId id)
{
    if (m_userActivityIds.contains(id)) {
        return QVariantMap{{QStringLiteral("AssertType"), QString::fromLatin1(kUserActivityType)},
                           {QStringLiteral("AssertLevel"), kLevelOn}};
    }
    const auto it = m_held.find(id);
    if (it == m_held.end() || holdOf(it->second) != Hold::whole)
        return std::nullopt;
    return QVariantMap{
        {QStringLiteral("AssertType"), it->second.type},
        {QStringLiteral("AssertLevel"), kLevelOn},
        {QStringLiteral("AssertName"), it->second.name},
    };
}

PowerAssertions::Hold LinuxPowerAssertions::assertionHold(AssertionId id)
{
    if (m_userActivityIds.contains(id)) {
        if (m_userActivity.isHeld())
            return Hold::whole;
        return m_userActivity.failure() ? Hold::gone : Hold::pending;
    }
    const auto it = m_held.find(id);
    return it == m_held.end() ? Hold::gone : holdOf(it->second);
}

PowerAssertions::ReturnCode LinuxPowerAssertions::userActivityFailure(AssertionId id) const
{
    if (!m_userActivityIds.contains(id))
        return PowerAssertions::kBadArgument;
    return m_userActivity.failure().value_or(kSuccess);
}

PowerAssertions::ReturnCode LinuxPowerAssertions::retakeDisplay(AssertionId id)
{
    const auto it = m_held.find(id);
    const Hold hold = it == m_held.end() ? Hold::gone : holdOf(it->second);
    if (hold == Hold::gone)
        return PowerAssertions::kBadArgument;
    if (hold == Hold::whole || hold == Hold::pending)
        return kSuccess;
    // The loop asks by itself whenever it can; this only says why the part is missing, reading
    // the service's presence first when nothing has been heard of it yet.
    if (m_screenSaver.owner().isEmpty())
        return PowerAssertions::kNotResponding;
    updateDisplayWish();
    return m_display.failure().value_or(kSuccess);
}

PowerAssertions::ReturnCode LinuxPowerAssertions::declareUserActivity(const QString& name, int userActivityType,
                                                                      AssertionId& id)
{
    if (m_screenSaver.owner().isEmpty())
        return PowerAssertions::kNotResponding;
    // A refusal stands for the wish it met; a declaration while it stands fails the same way.
    if (const auto failure = m_userActivity.failure())
        return *failure;
    if (!m_userActivity.isWanted())
        m_userActivity.setWanted(name);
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

void LinuxPowerAssertions::updateDisplayWish()
{
    for (const auto& [id, held] : m_held) {
        if (held.type == QLatin1String(kNoDisplaySleep) && !held.pending && held.sleepLock.isValid()) {
            m_display.setWanted(held.name);
            return;
        }
    }
    m_display.setWanted(QString());
}

void LinuxPowerAssertions::handleScreenSaverOwner(const QString& owner)
{
    // The first owner heard of is no arrival: nothing can have lapsed for want of it, and it may
    // be heard in the middle of a call that asks the screen saver.
    const bool arrived = m_display.owner().has_value() && !owner.isEmpty();
    m_display.ownerChanged(owner);
    m_userActivity.ownerChanged(owner);
    // A copy, so the handler may replace the callback.
    const auto onAppeared = m_onDisplayServiceAppeared;
    if (arrived && onAppeared)
        onAppeared();
}

void LinuxPowerAssertions::tellDisplayHoldChanged()
{
    const auto onChanged = m_onDisplayHoldChanged;
    if (onChanged)
        onChanged();
}

void LinuxPowerAssertions::handleLogindChanged(bool locksLost)
{
    if (locksLost) {
        // The descriptors may not have reported their closing yet; a new logind knows none of them.
        for (auto& [id, held] : m_held)
            held.sleepLock = QDBusUnixFileDescriptor();
        updateDisplayWish();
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
            if (m_userActivityIds.isEmpty())
                m_userActivity.setWanted(QString());
        },
        Qt::QueuedConnection);
}

} // namespace quelvar
