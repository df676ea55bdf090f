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
    , m_logindPort(m_logind, applicationName, [this] { handleLogindAnswering(); })
{
    m_logindPort.answers = &m_answers;
    m_displayPort.loop = &m_display;
    m_userActivityPort.loop = &m_userActivity;
    m_display.setOnChanged([this] { tellDisplayHoldChanged(); });
    m_userActivity.setOnChanged([this] { tellDisplayHoldChanged(); });
    m_screenSaver.setOnOwnerChanged([this](const QString& owner) { handleScreenSaverOwner(owner); });
    m_logind.setOnServiceChanged([this](const QString& oldOwner, const QString& newOwner) { handleLogindChanged(oldOwner, newOwner); });
}

LinuxPowerAssertions::~LinuxPowerAssertions()
{
    m_onDisplayHoldChanged = {};
    m_onAssertionAnswered = {};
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

void LinuxPowerAssertions::LogindPort::inhibit(const QString& service, const QString& what, const QString& why,
                                               std::function<void(Answer)> answered)
{
    m_logind.inhibitLater(service, what, m_who, why, answers,
                          [this, answered = std::move(answered)](const LogindInhibitors::InhibitAnswer& reply) {
        Answer answer{reply.ending, 0, reply.code, reply.error};
        if (reply.ending == Ending::granted) {
            answer.lock = ++m_lastLock;
            m_locks.emplace(answer.lock, reply.lock);
        }
        answered(answer);
        if (reply.ending == Ending::granted || reply.ending == Ending::refused)
            m_answersAgain();
    });
}

void LinuxPowerAssertions::LogindPort::list(const QString& what, const QString& why, std::function<void(std::optional<int>)> listed)
{
    m_logind.listLater(answers, [what, why, who = m_who, listed = std::move(listed)](
                                    const std::optional<QList<LogindInhibitors::Inhibitor>>& inhibitors) {
        if (!inhibitors) {
            listed(std::nullopt);
            return;
        }
        // By who and why: logind's pid for a lock is the caller's on a real system, but a
        // stand-in logind may list one of its own.
        int own = 0;
        for (const LogindInhibitors::Inhibitor& inhibitor : *inhibitors)
            own += inhibitor.what == what && inhibitor.who == who && inhibitor.why == why && inhibitor.mode == kBlock ? 1 : 0;
        listed(own);
    });
}

bool LinuxPowerAssertions::LogindPort::isHeld(Lock lock) const
{
    const auto found = m_locks.find(lock);
    return found != m_locks.end() && LogindInhibitors::isHeld(found->second);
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
    switch (held.lock->state()) {
    case LogindLockLoop::State::asking:
        return Hold::pending;
    case LogindLockLoop::State::gone:
        return Hold::gone;
    case LogindLockLoop::State::held:
        break;
    }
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
    QString owner;
    if (const ReturnCode code = m_logind.owner(owner); code != kSuccess)
        return code;
    id = m_nextId++;
    auto lock = std::make_unique<LogindLockLoop>(m_logindPort, m_scheduler, what, name, owner);
    lock->setOnAnswered([this, asked = id](ReturnCode code, bool overdue) { handleInhibitAnswer(asked, code, overdue); });
    LogindLockLoop& loop = *lock;
    m_held.emplace(id, Held{type, name, std::move(lock)});
    loop.start();
    return kSuccess;
}

void LinuxPowerAssertions::handleInhibitAnswer(AssertionId id, ReturnCode code, bool overdue)
{
    const auto it = m_held.find(id);
    if (it == m_held.end())
        return;
    // logind is read as not answering before the holder hears of it, which then waits for it.
    if (overdue) {
        m_logind.noteInhibitUnanswered();
        m_logindSilent = true;
    }
    if (code != kSuccess) {
        // The loop told this from inside its own step; it goes on the next turn.
        m_failed.push_back(std::move(it->second.lock));
        m_held.erase(it);
        QMetaObject::invokeMethod(&m_answers, [this] { m_failed.clear(); }, Qt::QueuedConnection);
    }
    // The display part comes with the lock; without a screen saver the sleep part holds alone.
    updateDisplayWish();
    if (m_onAssertionAnswered)
        m_onAssertionAnswered(id, code);
}

void LinuxPowerAssertions::handleLogindAnswering()
{
    // A logind that let a request pass its limit answers again: whoever waits for it asks now.
    if (!std::exchange(m_logindSilent, false) || !m_logind.isAnswering())
        return;
    m_log.info("logind answers again");
    tellPowerManagerChanged();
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
    // Closing the last copy of the descriptor is what releases logind's lock; a grant still on
    // its way is closed when it comes.
    it->second.lock->release();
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
    if (it == m_held.end())
        return std::nullopt;
    // Whoever asks whether the assertion still stands has logind's list looked at too: a lock it
    // no longer lists is lost, and reads as such from the next question on.
    it->second.lock->check();
    if (holdOf(it->second) != Hold::whole)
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
        if (held.type == QLatin1String(kNoDisplaySleep) && held.lock->state() == LogindLockLoop::State::held) {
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

void LinuxPowerAssertions::handleLogindChanged(const QString& oldOwner, const QString& newOwner)
{
    if (!oldOwner.isEmpty()) {
        // A lock or a request of the logind that left is void; a failure may end an assertion.
        std::vector<AssertionId> ids;
        for (const auto& [id, held] : m_held)
            ids.push_back(id);
        for (const AssertionId id : ids) {
            if (const auto it = m_held.find(id); it != m_held.end())
                it->second.lock->serviceChanged(oldOwner, newOwner);
        }
        updateDisplayWish();
    }
    if (!newOwner.isEmpty())
        m_logindSilent = false;
    m_log.info(newOwner.isEmpty() ? "logind has left the bus: no lock holds until it is back" : "logind is on the bus again");
    tellPowerManagerChanged();
}

void LinuxPowerAssertions::tellPowerManagerChanged()
{
    // A copy, so the handler may replace the callback.
    const auto onChanged = m_onPowerManagerChanged;
    if (onChanged)
        onChanged();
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
