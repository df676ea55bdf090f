#include "platform/LogindLockLoop.h"

#include "foundation/Clock.h"
#include "foundation/VirtualScheduler.h"
#include "support/SeededSchedules.h"
#include "support/TestRegistry.h"

#include <QObject>
#include <QRandomGenerator>
#include <QTest>

#include <map>
#include <memory>
#include <vector>

using namespace quelvar;

namespace {

using Port = LogindLockPort;
using Ending = Port::Ending;
using ReturnCode = PowerAssertions::ReturnCode;

constexpr ReturnCode kRefused = qint32(0xE00002C1);

// logind in virtual time: instances that come and go (each knows only the locks it handed out),
// answers after a delay the test chooses, refusals, the bus giving a call up, and locks dropped
// or no longer listed behind the program's back.
class SimulatedLogind final : public Port {
public:
    explicit SimulatedLogind(VirtualScheduler& scheduler)
        : m_scheduler(scheduler)
    {
    }

    // How the next request is answered: after `delay` seconds, refused, or given up by the bus.
    struct Answering {
        double delay = 0.01;
        bool refused = false;
        bool givenUp = false;
    };
    std::function<Answering()> nextAnswer = [] { return Answering{}; };
    // How long the bus takes to end the requests of a logind that left.
    std::function<double()> busDelay = [] { return 0.0; };

    // A new logind on the bus; returns its name.
    QString start()
    {
        ++m_instance;
        m_present = true;
        m_locks.clear();
        return name();
    }
    // logind ends: its locks go, and the bus ends every request it had not answered.
    void stop()
    {
        m_present = false;
        m_locks.clear();
        for (auto& [id, answered] : std::exchange(m_pending, {}))
            m_scheduler.scheduleOnce(busDelay(), [answered = std::move(answered)] {
                answered({Ending::serviceLeft, 0, PowerAssertions::kNotResponding,
                          QStringLiteral("Message recipient disconnected from message bus without replying")});
            });
    }
    QString name() const { return m_present ? QStringLiteral(":1.%1").arg(m_instance) : QString(); }
    bool isPresent() const { return m_present; }

    // logind lets go of a lock on its own: the descriptor reports it, and the list no longer has it.
    void dropAny(quint32 pick)
    {
        if (m_locks.empty())
            return;
        m_locks.erase(std::next(m_locks.begin(), qint64(pick % m_locks.size())));
    }
    // logind no longer lists a lock, though its descriptor looks open.
    void forgetAny(quint32 pick)
    {
        if (m_locks.empty())
            return;
        std::next(m_locks.begin(), qint64(pick % m_locks.size()))->second.listed = false;
    }

    // The locks this logind lists named `why`.
    int listedLocks(const QString& why) const
    {
        int count = 0;
        for (const auto& [lock, held] : m_locks)
            count += held.why == why && held.listed ? 1 : 0;
        return count;
    }
    int heldLocks(const QString& why) const
    {
        int count = 0;
        for (const auto& [lock, held] : m_locks)
            count += held.why == why ? 1 : 0;
        return count;
    }
    int heldLocks() const { return int(m_locks.size()); }
    // How often each assertion's lock was asked for.
    std::map<QString, int> requests;

    void inhibit(const QString&, const QString& what, const QString& why, std::function<void(Answer)> answered) override
    {
        ++requests[why];
        if (!m_present) {
            m_scheduler.scheduleOnce(0.0, [answered = std::move(answered)] {
                answered({Ending::serviceLeft, 0, PowerAssertions::kNotResponding, QStringLiteral("The name is not activatable")});
            });
            return;
        }
        const quint64 id = ++m_lastRequest;
        m_pending.emplace(id, std::move(answered));
        const Answering answering = nextAnswer();
        const quint64 instance = m_instance;
        m_scheduler.scheduleOnce(answering.delay, [this, id, instance, what, why, answering] {
            auto found = m_pending.find(id);
            if (found == m_pending.end() || instance != m_instance)
                return; // ended by the logind's leaving
            auto answer = std::move(found->second);
            m_pending.erase(found);
            if (answering.givenUp) {
                answer({Ending::unanswered, 0, PowerAssertions::kNotResponding, QStringLiteral("timeout by message bus")});
            } else if (answering.refused) {
                answer({Ending::refused, 0, kRefused, QStringLiteral("Access denied")});
            } else {
                const Lock lock = ++m_lastLock;
                m_locks.emplace(lock, Held{what, why, true});
                answer({Ending::granted, lock, PowerAssertions::kSuccess, {}});
            }
        });
    }
    void list(const QString&, const QString& why, std::function<void(std::optional<int>)> listed) override
    {
        const double delay = nextAnswer().delay;
        const quint64 instance = m_instance;
        m_scheduler.scheduleOnce(delay, [this, instance, why, listed = std::move(listed)] {
            listed(m_present && instance == m_instance ? std::optional<int>(listedLocks(why)) : std::nullopt);
        });
    }
    bool isHeld(Lock lock) const override { return m_locks.count(lock) != 0; }
    void close(Lock lock) override { m_locks.erase(lock); }

private:
    struct Held {
        QString what;
        QString why;
        bool listed = true;
    };

    VirtualScheduler& m_scheduler;
    quint64 m_instance = 0;
    bool m_present = false;
    std::map<Lock, Held> m_locks;
    std::map<quint64, std::function<void(Answer)>> m_pending;
    quint64 m_lastRequest = 0;
    Lock m_lastLock = 0;
};

// One assertion as its holder sees it.
struct Assertion {
    QString why;
    std::unique_ptr<LogindLockLoop> loop;
    int told = 0;
    ReturnCode code = PowerAssertions::kSuccess;
    bool released = false;
    // logind's name when it was taken.
    QString askedOf;
    // The holder was told a lock that logind did not hold then.
    bool toldUnheld = false;
};

// Assertions against one simulated logind, in virtual time.
struct Rig {
    ManualClock clock;
    VirtualScheduler scheduler{clock};
    SimulatedLogind logind{scheduler};
    std::vector<std::unique_ptr<Assertion>> assertions;
    QString owner;

    Assertion& create(const QString& what = QStringLiteral("idle"))
    {
        auto assertion = std::make_unique<Assertion>();
        assertion->why = QStringLiteral("assertion %1").arg(assertions.size());
        assertion->askedOf = owner;
        assertion->loop = std::make_unique<LogindLockLoop>(logind, scheduler, what, assertion->why, owner);
        Assertion* const told = assertion.get();
        assertion->loop->setOnAnswered([this, told](ReturnCode code, bool) {
            ++told->told;
            told->code = code;
            if (code == PowerAssertions::kSuccess && logind.heldLocks(told->why) != 1)
                told->toldUnheld = true;
        });
        assertion->loop->start();
        assertions.push_back(std::move(assertion));
        return *assertions.back();
    }
    // logind's name changes hands, as the bus tells it.
    void nameChanged(const QString& newOwner)
    {
        const QString oldOwner = std::exchange(owner, newOwner);
        for (const auto& assertion : assertions)
            if (assertion->loop)
                assertion->loop->serviceChanged(oldOwner, newOwner);
    }
};

// What is wrong with the rig once it has settled; empty when logind holds exactly one lock for
// each assertion that is held, none for any other, and every holder was told once.
QString settledFault(Rig& rig)
{
    int wanted = 0;
    for (const auto& assertion : rig.assertions) {
        const QString name = assertion->why;
        const int held = rig.logind.heldLocks(name);
        const int asked = rig.logind.requests[name];
        if (asked > 1)
            return QStringLiteral("%1 was asked for %2 times").arg(name).arg(asked);
        if (assertion->told > 1)
            return QStringLiteral("%1 was answered %2 times").arg(name).arg(assertion->told);
        if (assertion->toldUnheld)
            return QStringLiteral("%1 was told held while logind did not hold it").arg(name);
        if (!assertion->released && assertion->told == 0)
            return QStringLiteral("%1 was never answered").arg(name);
        const bool live = assertion->loop && assertion->loop->state() == LogindLockLoop::State::held;
        if (live) {
            ++wanted;
            if (assertion->released || assertion->code != PowerAssertions::kSuccess)
                return QStringLiteral("%1 holds a lock its holder let go of").arg(name);
            if (held != 1 || rig.logind.listedLocks(name) != 1)
                return QStringLiteral("%1 reads as held; logind holds %2 of its locks and lists %3")
                    .arg(name)
                    .arg(held)
                    .arg(rig.logind.listedLocks(name));
        } else if (held != 0) {
            return QStringLiteral("logind holds %1 locks for %2, which is not held").arg(held).arg(name);
        }
        if (assertion->loop && assertion->loop->state() == LogindLockLoop::State::asking)
            return QStringLiteral("%1 still waits for an answer").arg(name);
    }
    if (rig.logind.heldLocks() != wanted)
        return QStringLiteral("logind holds %1 locks, %2 wanted").arg(rig.logind.heldLocks()).arg(wanted);
    return {};
}

// The holder is shown what the machine has: an assertion whose logind has left, as the bus has
// said, waits for nothing.
QString waitsForALogindThatLeft(Rig& rig)
{
    for (const auto& assertion : rig.assertions) {
        if (assertion->loop && assertion->askedOf != rig.owner && assertion->loop->state() == LogindLockLoop::State::asking)
            return QStringLiteral("%1 waits for an answer from a logind that has left").arg(assertion->why);
    }
    return {};
}

// One random schedule of assertions taken and let go, logind restarts (the bus ending the
// requests before or after it names the next logind), answers before and after the limit,
// refusals, locks dropped or no longer listed, looks at the list; the fault it leaves, if any.
QString runSchedule(quint32 seed)
{
    QRandomGenerator random(seed);
    Rig rig;
    rig.logind.nextAnswer = [&random] {
        SimulatedLogind::Answering answering;
        const int kind = random.bounded(20);
        answering.delay = kind < 12 ? random.bounded(3.0) : kind < 18 ? 3.0 + random.bounded(8.0) : 25.0;
        answering.refused = kind == 18;
        answering.givenUp = kind == 19;
        return answering;
    };
    rig.logind.busDelay = [&random] { return random.bounded(3) == 0 ? random.bounded(1.0) : 0.0; };
    rig.nameChanged(rig.logind.start());
    const auto any = [&]() -> Assertion* {
        if (rig.assertions.empty())
            return nullptr;
        return rig.assertions[random.bounded(quint32(rig.assertions.size()))].get();
    };
    const int events = 10 + random.bounded(40);
    for (int event = 0; event < events; ++event) {
        rig.scheduler.advance(random.bounded(5.0));
        switch (random.bounded(10)) {
        case 0:
        case 1: // the holder takes an assertion while logind is on the bus
            if (rig.logind.isPresent())
                rig.create(random.bounded(2) == 0 ? QStringLiteral("idle") : QStringLiteral("sleep:idle"));
            break;
        case 2:
            if (Assertion* assertion = any(); assertion && assertion->loop) {
                assertion->released = true;
                assertion->loop->release();
                // The holder forgets it at once or later.
                if (random.bounded(2) == 0)
                    assertion->loop.reset();
            }
            break;
        case 3: { // a restart: the bus names the next logind directly or after an empty spell
            rig.logind.stop();
            if (random.bounded(2) == 0)
                rig.nameChanged({});
            if (const QString fault = waitsForALogindThatLeft(rig); !fault.isEmpty())
                return fault;
            if (random.bounded(3) != 0)
                rig.scheduler.advance(random.bounded(2.0));
            rig.nameChanged(rig.logind.start());
            break;
        }
        case 4: // away for a while
            rig.logind.stop();
            rig.nameChanged({});
            if (const QString fault = waitsForALogindThatLeft(rig); !fault.isEmpty())
                return fault;
            break;
        case 5:
            if (!rig.logind.isPresent())
                rig.nameChanged(rig.logind.start());
            break;
        case 6:
            rig.logind.dropAny(random.generate());
            break;
        case 7:
            rig.logind.forgetAny(random.generate());
            break;
        case 8: // the heartbeat looks
            if (Assertion* assertion = any(); assertion && assertion->loop)
                assertion->loop->check();
            break;
        case 9: // the holder reads what holds
            for (const auto& assertion : rig.assertions)
                if (assertion->loop)
                    assertion->loop->state();
            break;
        }
    }
    // Settling: every answer comes, and the heartbeat looks every 30 s.
    for (int beat = 0; beat < 4; ++beat) {
        rig.scheduler.advance(30.0);
        for (const auto& assertion : rig.assertions)
            if (assertion->loop)
                assertion->loop->check();
    }
    rig.scheduler.advance(60.0);
    return settledFault(rig);
}

} // namespace

class LogindLockLoopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Whatever logind does and whatever the holder takes and lets go, once things settle logind
    // holds one lock for each assertion that reads as held and none for any other; every
    // assertion was asked for once and answered once.
    void logindEndsHoldingWhatIsWanted()
    {
        const QString fault = test::firstScheduleFault("QUELVAR_LOCK_LOOP_SEED", 4000, QStringLiteral("PowerAssertions"), runSchedule);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The holder hears at the limit that logind did not answer, once; the request is not given
    // up, and the lock it brings later is closed at once.
    void aGrantAfterTheLimitIsClosedAndTheHolderToldOnce()
    {
        Rig rig;
        rig.logind.nextAnswer = [] { return SimulatedLogind::Answering{10.0}; };
        rig.nameChanged(rig.logind.start());
        Assertion& assertion = rig.create();
        bool overdue = false;
        assertion.loop->setOnAnswered([&](ReturnCode code, bool late) {
            ++assertion.told;
            assertion.code = code;
            overdue = late;
        });
        rig.scheduler.advance(2.9);
        QCOMPARE(assertion.loop->state(), LogindLockLoop::State::asking);
        QCOMPARE(assertion.told, 0);
        rig.scheduler.advance(0.2);
        QCOMPARE(assertion.told, 1);
        QCOMPARE(assertion.code, PowerAssertions::kNotResponding);
        QVERIFY(overdue);
        QCOMPARE(assertion.loop->state(), LogindLockLoop::State::gone);
        QVERIFY(assertion.loop->isAsking());
        rig.scheduler.advance(10.0);
        QCOMPARE(rig.logind.heldLocks(), 0);
        QCOMPARE(assertion.told, 1);
        QVERIFY(assertion.loop->isDone());
    }

    // A lock logind no longer lists, though its descriptor looks open, is lost at the next look:
    // the assertion reads as gone and the lock is closed, never asked for again.
    void aLockLogindNoLongerListsIsLostAtTheNextLook()
    {
        Rig rig;
        rig.nameChanged(rig.logind.start());
        Assertion& assertion = rig.create();
        rig.scheduler.advance(1.0);
        QCOMPARE(assertion.loop->state(), LogindLockLoop::State::held);
        rig.logind.forgetAny(0);
        QCOMPARE(assertion.loop->state(), LogindLockLoop::State::held);
        assertion.loop->check();
        rig.scheduler.advance(1.0);
        QCOMPARE(assertion.loop->state(), LogindLockLoop::State::gone);
        QCOMPARE(rig.logind.heldLocks(), 0);
        rig.scheduler.advance(60.0);
        QCOMPARE(rig.logind.requests[assertion.why], 1);
    }
};

QUELVAR_TEST(LogindLockLoopTest);
#include "LogindLockLoopTest.moc"
