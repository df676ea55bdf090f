/*
 * Keeps a table of assertions in memory and answers the power manager calls from it. A typical
 * call takes the mutex, uses up a failure scripted for its kind, checks the availability flags,
 * changes the table and records its outcome. A creation is either answered inside the call or,
 * while answers are held, parked in m_pending until releaseAnswers settles it. Handlers are copied
 * under the lock and called after it is freed. The mutex is recursive because some methods call
 * the public assertion() while they hold it.
 */
#include "platform/sim/SimPowerAssertions.h"

#include "foundation/Clock.h"

#include <QMap>

#include <algorithm>

namespace quelvar {

SimPowerAssertions::SimPowerAssertions(qint64 ownPID, const Clock& clock)
    : m_ownPID(ownPID)
    , m_clock(clock)
{
}

// A scripted failure is used once: it is erased as it is read. Callers hold the mutex.
std::optional<SimPowerAssertions::ReturnCode> SimPowerAssertions::takeFailure(Call call)
{
    const auto it = m_failures.find(call);
    if (it == m_failures.end())
        return std::nullopt;
    const ReturnCode code = *it;
    m_failures.erase(it);
    return code;
}

SimPowerAssertions::AssertionId SimPowerAssertions::insert(qint64 pid, const QString& type, quint32 level, const QString& name)
{
    const AssertionId id = m_nextId++;
    m_assertions.append({id, pid, type, level, name, m_clock.now()});
    return id;
}

SimPowerAssertions::ReturnCode SimPowerAssertions::record(RecordedCall call)
{
    m_calls.append(call);
    return call.result;
}

bool SimPowerAssertions::isAvailable() const
{
    std::lock_guard lock(m_mutex);
    // There are two ways to be unavailable: the power manager has left, or it is present but a
    // held creation was answered with kNotResponding.
    return m_available && !m_notAnswering;
}

SimPowerAssertions::ReturnCode SimPowerAssertions::answerCreation(AssertionId id, const QString& type, quint32 level, const QString& name)
{
    // The scripted failure comes first, so it is used up even when the power manager is away. It
    // also leaves m_notAnswering alone; a creation clears that flag only by getting past both
    // checks.
    if (const auto failure = takeFailure(Call::create))
        return *failure;
    if (!m_available)
        return kNotResponding;
    m_notAnswering = false;
    m_assertions.append({id, m_ownPID, type, level, name, m_clock.now()});
    // The creation still succeeds; assertionHold then reports withoutDisplay until retakeDisplay
    // restores the hold.
    if (type == QLatin1String(kNoDisplaySleep) && !m_displayServiceAvailable)
        m_assertions.last().displayHeld = false;
    return kSuccess;
}

SimPowerAssertions::ReturnCode SimPowerAssertions::createAssertion(const QString& type, quint32 level, const QString& name, AssertionId& id)
{
    std::lock_guard lock(m_mutex);
    if (m_answersHeld) {
        // Success here means only that an id was handed out. A failure set for create is not used
        // up yet.
        id = m_nextId++;
        m_pending.append({id, type, level, name});
        return record({Call::create, id, type, name, kSuccess});
    }
    // The id is only looked at, and the counter moves on after success. If 100 is next and the
    // creation fails, the caller's id is untouched and the following creation gets 100.
    const AssertionId created = m_nextId;
    const ReturnCode code = answerCreation(created, type, level, name);
    if (code != kSuccess)
        return record({Call::create, 0, type, name, code});
    id = m_nextId++;
    return record({Call::create, id, type, name, kSuccess});
}

SimPowerAssertions::ReturnCode SimPowerAssertions::releaseAssertion(AssertionId id)
{
    std::lock_guard lock(m_mutex);
    if (const auto failure = takeFailure(Call::release))
        return record({Call::release, id, {}, {}, *failure});
    // Looks in both lists, so a pending assertion can be released before its answer, and no answer
    // is then delivered for it. The sum is 0 for an unknown id, which gives kBadArgument.
    const auto removed = m_assertions.removeIf([id](const Assertion& a) { return a.id == id; })
        + m_pending.removeIf([id](const Pending& p) { return p.id == id; });
    return record({Call::release, id, {}, {}, removed ? kSuccess : kBadArgument});
}

std::optional<QVariantMap> SimPowerAssertions::copyAssertionProperties(AssertionId id)
{
    std::lock_guard lock(m_mutex);
    const std::optional<Assertion> found = assertion(id);
    // Taken even when the id is unknown, so the failure does not linger for a later call. Its code
    // is dropped: a failure here is recorded as -1 and returned as nullopt.
    const bool fails = takeFailure(Call::copyProperties).has_value();
    // An assertion that lost its display part is reported as missing, although it is still in the
    // table.
    const bool whole = found && found->displayHeld;
    record({Call::copyProperties, id, {}, {}, whole && !fails ? kSuccess : ReturnCode(-1)});
    if (!whole || fails)
        return std::nullopt;
    return QVariantMap{
        {QStringLiteral("AssertType"), found->type},
        {QStringLiteral("AssertLevel"), found->level},
        {QStringLiteral("AssertName"), found->name},
        {QStringLiteral("AssertPID"), found->pid},
    };
}

SimPowerAssertions::Hold SimPowerAssertions::assertionHold(AssertionId id)
{
    std::lock_guard lock(m_mutex);
    // Pending ids are not in the table yet, so without this check they would read as gone.
    if (std::any_of(m_pending.cbegin(), m_pending.cend(), [id](const Pending& p) { return p.id == id; }))
        return Hold::pending;
    const std::optional<Assertion> found = assertion(id);
    if (!found)
        return Hold::gone;
    return found->displayHeld ? Hold::whole : Hold::withoutDisplay;
}

SimPowerAssertions::ReturnCode SimPowerAssertions::retakeDisplay(AssertionId id)
{
    std::lock_guard lock(m_mutex);
    if (const auto failure = takeFailure(Call::retakeDisplay))
        return record({Call::retakeDisplay, id, {}, {}, *failure});
    const auto it = std::find_if(m_assertions.begin(), m_assertions.end(), [id](const Assertion& a) { return a.id == id; });
    if (it == m_assertions.end())
        return record({Call::retakeDisplay, id, {}, {}, kBadArgument});
    // Types other than kNoDisplaySleep keep their hold, so for them this succeeds even while the
    // display service is away.
    if (!it->displayHeld && !m_displayServiceAvailable)
        return record({Call::retakeDisplay, id, it->type, it->name, kNotResponding});
    it->displayHeld = true;
    return record({Call::retakeDisplay, id, it->type, it->name, kSuccess});
}

void SimPowerAssertions::setOnDisplayServiceAppeared(std::function<void()> onAppeared)
{
    std::lock_guard lock(m_mutex);
    m_onDisplayServiceAppeared = std::move(onAppeared);
}

SimPowerAssertions::ReturnCode SimPowerAssertions::declareUserActivity(const QString& name, int userActivityType, AssertionId& id)
{
    std::lock_guard lock(m_mutex);
    if (const auto failure = takeFailure(Call::declareUserActivity))
        return record({Call::declareUserActivity, 0, QString::fromLatin1(kUserActivityType), name, *failure});
    // Holding off the screen saver is the display service's business.
    if (!m_displayServiceAvailable)
        return record({Call::declareUserActivity, 0, QString::fromLatin1(kUserActivityType), name, kNotResponding});
    // Inserted directly, not through answerCreation, so a declaration does not become pending
    // while answers are held.
    id = insert(m_ownPID, QString::fromLatin1(kUserActivityType), kLevelOn, name);
    return record({Call::declareUserActivity, id, QString::fromLatin1(kUserActivityType), name, kSuccess});
}

SimPowerAssertions::ReturnCode SimPowerAssertions::copyAssertionsByProcess(std::optional<QVariant>& table)
{
    std::lock_guard lock(m_mutex);
    std::optional<ReturnCode> failure = takeFailure(Call::copyByProcess);
    if (!failure && !m_available)
        failure = kNotResponding;
    if (failure) {
        table.reset();
        return record({Call::copyByProcess, 0, {}, {}, *failure});
    }
    if (m_hasRawTable) {
        table = m_rawTable;
        return record({Call::copyByProcess, 0, {}, {}, kSuccess});
    }
    // QMap sorts by pid, and within a pid the assertions stay in creation order. Assertions owned
    // by 7, 3 and 7 give pid 3 with one entry, then pid 7 with two.
    QMap<qint64, QVariantList> byProcess;
    for (const Assertion& a : std::as_const(m_assertions)) {
        byProcess[a.pid].append(QVariantMap{
            {QStringLiteral("AssertType"), a.type},
            {QStringLiteral("AssertLevel"), a.level},
            {QStringLiteral("AssertName"), a.name},
            {QStringLiteral("AssertStartWhen"), a.start.timeIntervalSinceReferenceDate()},
        });
    }
    AssertionTable result;
    for (auto it = byProcess.cbegin(); it != byProcess.cend(); ++it)
        result.append({QVariant::fromValue(it.key()), it.value()});
    table = QVariant::fromValue(result);
    return record({Call::copyByProcess, 0, {}, {}, kSuccess});
}

SimPowerAssertions::AssertionId SimPowerAssertions::addAssertion(qint64 pid, const QString& type, const QString& name, quint32 level)
{
    std::lock_guard lock(m_mutex);
    return insert(pid, type, level, name);
}

void SimPowerAssertions::forget(AssertionId id)
{
    std::lock_guard lock(m_mutex);
    // No handler runs and nothing is recorded; the holder finds out by asking, when assertionHold
    // says gone.
    m_assertions.removeIf( [id](const Assertion& a) { return a.id == id; });
}

void SimPowerAssertions::failNext(Call call, ReturnCode code)
{
    std::lock_guard lock(m_mutex);
    // One code is kept for each kind, so setting a second before the first is used replaces it.
    m_failures.insert(call, code);
}

void SimPowerAssertions::setRawTable(std::optional<QVariant> table)
{
    std::lock_guard lock(m_mutex);
    // A separate flag is needed because nullopt is itself a result that can be scripted.
    m_hasRawTable = true;
    m_rawTable = std::move(table);
}

void SimPowerAssertions::setOnPowerManagerChanged(std::function<void()> onChanged)
{
    std::lock_guard lock(m_mutex);
    m_onPowerManagerChanged = std::move(onChanged);
}

void SimPowerAssertions::setOnAssertionAnswered(std::function<void(AssertionId, ReturnCode)> onAnswered)
{
    std::lock_guard lock(m_mutex);
    m_onAssertionAnswered = std::move(onAnswered);
}

void SimPowerAssertions::setAnswersHeld(bool held)
{
    std::lock_guard lock(m_mutex);
    // Ending the hold does not answer what is already pending; releaseAnswers does that.
    m_answersHeld = held;
}

void SimPowerAssertions::releaseAnswers(ReturnCode code)
{
    QList<std::pair<AssertionId, ReturnCode>> answers;
    std::function<void(AssertionId, ReturnCode)> onAnswered;
    {
        std::lock_guard lock(m_mutex);
        for (const Pending& pending : std::as_const(m_pending)) {
            // A failure set for create hits only the first pending assertion. With the power
            // manager present, 100 and 101 pending and kNotResponding scripted, 100 gets that code
            // and sets m_notAnswering, then 101 succeeds and clears it, so isAvailable() ends
            // true.
            const ReturnCode answer =
                code == kSuccess ? answerCreation(pending.id, pending.type, pending.level, pending.name) : code;
            if (answer == kNotResponding)
                m_notAnswering = true;
            answers.append({pending.id, answer});
        }
        // Emptied before the handler runs, so an assertion created from the handler while answers
        // are still held waits for the next release.
        m_pending.clear();
        onAnswered = m_onAssertionAnswered;
    }
    // Outside the lock: the holder may ask again through the calls above.
    if (!onAnswered)
        return;
    for (const auto& [id, answer] : std::as_const(answers))
        onAnswered(id, answer);
}

void SimPowerAssertions::setAvailable(bool available)
{
    std::function<void()> onChanged;
    {
        std::lock_guard lock(m_mutex);
        if (available == m_available)
            return;
        m_available = available;
        // A power manager that comes back is a new one, which answers.
        m_notAnswering = false;
        // Assertions of other processes stay in the table.
        if (!available)
            m_assertions.removeIf([this](const Assertion& a) { return a.pid == m_ownPID; });
        onChanged = m_onPowerManagerChanged;
    }
    // Outside the lock: the handler takes its assertion again through the calls above.
    if (onChanged)
        onChanged();
}

void SimPowerAssertions::setDisplayServiceAvailable(bool available)
{
    std::function<void()> onAppeared;
    std::function<void()> onHoldChanged;
    {
        std::lock_guard lock(m_mutex);
        // Worked out before the flag is overwritten, so a repeated value counts as neither and
        // calls no handler.
        const bool appears = available && !m_displayServiceAvailable;
        const bool leaves = !available && m_displayServiceAvailable;
        m_displayServiceAvailable = available;
        if (!available) {
            for (Assertion& a : m_assertions) {
                // The return of the service does not set this back; retakeDisplay does, for one
                // assertion at a time.
                if (a.type == QLatin1String(kNoDisplaySleep))
                    a.displayHeld = false;
            }
            // A lasting declaration goes with the service that held it.
            if (m_userActivityLasts) {
                m_assertions.removeIf([this](const Assertion& a) {
                    return a.pid == m_ownPID && a.type == QLatin1String(kUserActivityType);
                });
            }
        }
        if (appears)
            onAppeared = m_onDisplayServiceAppeared;
        if (appears || leaves)
            onHoldChanged = m_onDisplayHoldChanged;
    }
    // Outside the lock: the handlers take the display parts again through the calls above.
    if (onAppeared)
        onAppeared();
    // Runs second, so it sees any display parts the appearance handler has already taken again.
    if (onHoldChanged)
        onHoldChanged();
}

void SimPowerAssertions::setOnDisplayHoldChanged(std::function<void()> onChanged)
{
    std::lock_guard lock(m_mutex);
    m_onDisplayHoldChanged = std::move(onChanged);
}

void SimPowerAssertions::setUserActivityLastsUntilReleased(bool lasts)
{
    std::lock_guard lock(m_mutex);
    m_userActivityLasts = lasts;
}

bool SimPowerAssertions::userActivityLastsUntilReleased() const
{
    std::lock_guard lock(m_mutex);
    return m_userActivityLasts;
}

SimPowerAssertions::ReturnCode SimPowerAssertions::userActivityFailure(AssertionId id) const
{
    std::lock_guard lock(m_mutex);
    if (assertion(id))
        return kSuccess;
    // With no entry found, the display service decides the reason: if it is present the id is
    // unknown, otherwise the service is what is missing.
    return m_displayServiceAvailable ? kBadArgument : kNotResponding;
}

void SimPowerAssertions::clearRawTable()
{
    std::lock_guard lock(m_mutex);
    m_hasRawTable = false;
    m_rawTable.reset();
}

QList<SimPowerAssertions::Assertion> SimPowerAssertions::liveAssertions() const
{
    std::lock_guard lock(m_mutex);
    return m_assertions;
}

QList<SimPowerAssertions::Assertion> SimPowerAssertions::assertionsOf(qint64 pid) const
{
    std::lock_guard lock(m_mutex);
    QList<Assertion> result;
    std::copy_if(m_assertions.begin(), m_assertions.end(), std::back_inserter(result), [pid](const Assertion& a) { return a.pid == pid; });
    return result;
}

std::optional<SimPowerAssertions::Assertion> SimPowerAssertions::assertion(AssertionId id) const
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_assertions.begin(), m_assertions.end(), [id](const Assertion& a) { return a.id == id; });
    if (it == m_assertions.end())
        return std::nullopt;
    return *it;
}

QList<SimPowerAssertions::RecordedCall> SimPowerAssertions::calls(Call call) const
{
    std::lock_guard lock(m_mutex);
    QList<RecordedCall> result;
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(result), [call](const RecordedCall& c) { return c.call == call; });
    return result;
}

QList<SimPowerAssertions::RecordedCall> SimPowerAssertions::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void SimPowerAssertions::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

} // namespace quelvar
