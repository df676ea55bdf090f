#include "platform/LidSwitchBlockLoop.h"

#include "foundation/Clock.h"
#include "foundation/VirtualScheduler.h"
#include "support/LogCapture.h"
#include "support/SeededSchedules.h"
#include "support/TestRegistry.h"

#include <QObject>
#include <QRandomGenerator>
#include <QTest>

#include <map>
#include <memory>
#include <set>

using namespace quelvar;

namespace {

using Port = LidSwitchBlockPort;
using Ending = Port::Ending;

// logind in virtual time: instances that come and go (each knows only the locks it handed out),
// answers after a delay the test chooses, refusals, and the bus giving a call up.
class SimulatedLogind final : public Port {
public:
    explicit SimulatedLogind(VirtualScheduler& scheduler)
        : m_scheduler(scheduler)
    {
    }

    // How the next request is answered: after `delay` seconds, or given up by the bus.
    struct Answering {
        double delay = 0.01;
        bool givenUp = false;
    };
    std::function<Answering()> nextAnswer = [] { return Answering{}; };

    // A new logind on the bus; returns its name.
    QString start(bool refuses)
    {
        ++m_instance;
        m_present = true;
        m_refuses = refuses;
        m_locks.clear();
        return QStringLiteral(":1.%1").arg(m_instance);
    }
    // logind ends: its locks go, and every request it had not answered is ended by the bus.
    void stop()
    {
        m_present = false;
        m_locks.clear();
        auto unanswered = std::exchange(m_pending, {});
        for (auto& [id, answered] : unanswered)
            m_scheduler.scheduleOnce(0.0, [answered = std::move(answered)] {
                answered({Ending::serviceLeft, 0, QStringLiteral("Message recipient disconnected from message bus without replying")});
            });
    }
    void setRefusing(bool refuses) { m_refuses = refuses; }

    bool isPresent() const { return m_present; }
    bool refuses() const { return m_refuses; }
    int heldLocks() const { return int(m_locks.size()); }
    // Requests the current logind has not answered yet.
    int requestsOnTheirWay() const { return int(m_pending.size()); }
    // Requests this logind got after refusing one of the same wish.
    int askedAgainAfterRefusal = 0;
    quint64 wish = 0; // the test's count of switches on

    void inhibit(std::function<void(Answer)> answer) override
    {
        if (!m_present) {
            m_scheduler.scheduleOnce(0.0, [answer = std::move(answer)] {
                answer({Ending::serviceLeft, 0, QStringLiteral("The name is not activatable")});
            });
            return;
        }
        if (m_refusedWish == std::make_pair(m_instance, wish))
            ++askedAgainAfterRefusal;
        const quint64 id = ++m_lastRequest;
        m_pending.emplace(id, std::move(answer));
        const Answering answering = nextAnswer();
        const quint64 instance = m_instance;
        const quint64 wishAsked = wish;
        m_scheduler.scheduleOnce(answering.delay, [this, id, instance, wishAsked, answering] {
            auto found = m_pending.find(id);
            if (found == m_pending.end() || instance != m_instance)
                return; // ended by the logind's leaving
            auto answered = std::move(found->second);
            m_pending.erase(found);
            if (answering.givenUp) {
                answered({Ending::unanswered, 0, QStringLiteral("timeout by message bus")});
                return;
            }
            if (m_refuses) {
                m_refusedWish = {m_instance, wishAsked};
                answered({Ending::refused, 0, QStringLiteral("Access denied")});
                return;
            }
            const Lock lock = ++m_lastLock;
            m_locks.insert(lock);
            answered({Ending::granted, lock, {}});
        });
    }
    void list(std::function<void(std::optional<int>)> listed) override
    {
        const double delay = nextAnswer().delay;
        const quint64 instance = m_instance;
        m_scheduler.scheduleOnce(delay, [this, instance, listed = std::move(listed)] {
            listed(m_present && instance == m_instance ? std::optional<int>(heldLocks()) : std::nullopt);
        });
    }
    bool isHeld(Lock lock) const override { return m_locks.count(lock) != 0; }
    void release(Lock lock) override { m_locks.erase(lock); }

private:
    VirtualScheduler& m_scheduler;
    quint64 m_instance = 0;
    bool m_present = false;
    bool m_refuses = false;
    std::set<Lock> m_locks;
    std::map<quint64, std::function<void(Answer)>> m_pending;
    quint64 m_lastRequest = 0;
    Lock m_lastLock = 0;
    std::pair<quint64, quint64> m_refusedWish{0, 0};
};

// One loop against one simulated logind, in virtual time.
struct Rig {
    ManualClock clock;
    VirtualScheduler scheduler{clock};
    SimulatedLogind logind{scheduler};
    LidSwitchBlockLoop loop{logind, scheduler};
    int refusalsTold = 0;

    Rig()
    {
        loop.setOnRefusalChanged([this] {
            if (loop.refusal())
                ++refusalsTold;
        });
    }
    void want(bool wanted)
    {
        if (wanted && !loop.isWanted())
            ++logind.wish;
        loop.setWanted(wanted);
    }
};

// What is wrong with the rig once it has settled; empty when logind holds exactly what is wanted.
QString settledFault(Rig& rig, bool quit)
{
    const bool wanted = rig.loop.isWanted() && !quit;
    const int held = rig.logind.heldLocks();
    if (!rig.logind.isPresent())
        return rig.loop.holdsBlock() ? QStringLiteral("a lock is kept while logind is away") : QString();
    if (!wanted || rig.logind.refuses()) {
        if (held != 0)
            return QStringLiteral("logind holds %1 blocks, none wanted").arg(held);
        if (wanted && !rig.loop.refusal())
            return QStringLiteral("a refused block is not told");
        return {};
    }
    if (held != 1 || !rig.loop.holdsBlock())
        return QStringLiteral("logind holds %1 blocks (loop holds %2), one wanted").arg(held).arg(rig.loop.holdsBlock());
    if (rig.loop.refusal())
        return QStringLiteral("a block that is held is told as refused");
    return {};
}

// One random schedule of wishes, logind restarts and refusals, answers before and after the
// limit, listings and a quit; the fault it leaves, if any.
QString runSchedule(quint32 seed)
{
    QRandomGenerator random(seed);
    Rig rig;
    rig.logind.nextAnswer = [&random] {
        SimulatedLogind::Answering answering;
        const int kind = random.bounded(20);
        answering.delay = kind < 12 ? random.bounded(3.0) : kind < 18 ? 3.0 + random.bounded(8.0) : 25.0;
        answering.givenUp = kind >= 19;
        return answering;
    };
    rig.loop.setService(rig.logind.start(random.bounded(5) == 0));
    bool quit = false;
    const int events = 10 + random.bounded(30);
    for (int event = 0; event < events; ++event) {
        rig.scheduler.advance(random.bounded(6.0));
        switch (random.bounded(7)) {
        case 0:
        case 1:
            if (!quit)
                rig.want(random.bounded(2) == 0);
            break;
        case 2: { // a restart; the bus ends the request before or after the new name is heard
            rig.logind.stop();
            if (random.bounded(2) == 0)
                rig.loop.setService({});
            if (random.bounded(3) != 0)
                rig.scheduler.advance(random.bounded(2.0));
            rig.loop.setService(rig.logind.start(random.bounded(4) == 0));
            break;
        }
        case 3: // away for a while
            rig.logind.stop();
            rig.loop.setService({});
            break;
        case 4:
            if (!rig.logind.isPresent())
                rig.loop.setService(rig.logind.start(random.bounded(4) == 0));
            break;
        case 5: // the heartbeat looks
            rig.loop.check();
            break;
        case 6:
            if (random.bounded(8) == 0) {
                quit = true;
                rig.loop.quit();
            }
            break;
        }
        if (rig.logind.requestsOnTheirWay() > 1)
            return QStringLiteral("more than one request on its way");
    }
    // Settling: every answer comes, and the heartbeat looks every 30 s.
    for (int beat = 0; beat < 4; ++beat) {
        rig.scheduler.advance(30.0);
        rig.loop.check();
    }
    rig.scheduler.advance(60.0);
    if (rig.logind.askedAgainAfterRefusal != 0)
        return QStringLiteral("a refusing logind was asked again %1 times for the same wish").arg(rig.logind.askedAgainAfterRefusal);
    return settledFault(rig, quit);
}

} // namespace

class LidSwitchBlockLoopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Whatever logind does and whatever is wished, once things settle logind holds exactly the
    // block wanted: one while it is wanted and granted, none after a switch off or the quit.
    void logindEndsHoldingWhatIsWanted()
    {
        const QString fault = test::firstScheduleFault("QUELVAR_LID_LOOP_SEED", 4000, QStringLiteral("DavivUzadadu"), runSchedule);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The case the hand-kept flags lost: logind leaves while a request is unanswered, past the
    // limit or before it; the next logind is asked, and the block is held there.
    void aLogindThatLeavesWithTheRequestUnansweredIsAskedAgainWhenBack_data()
    {
        QTest::addColumn<double>("leavesAfter");
        QTest::newRow("before the limit") << 1.0;
        QTest::newRow("after the limit") << 5.0;
    }
    void aLogindThatLeavesWithTheRequestUnansweredIsAskedAgainWhenBack()
    {
        QFETCH(double, leavesAfter);
        Rig rig;
        test::LogCapture log;
        rig.logind.nextAnswer = [] { return SimulatedLogind::Answering{1000.0, false}; };
        rig.loop.setService(rig.logind.start(false));
        rig.want(true);
        rig.scheduler.advance(leavesAfter);
        rig.logind.stop();
        rig.scheduler.runDue();
        rig.logind.nextAnswer = [] { return SimulatedLogind::Answering{}; };
        rig.loop.setService(rig.logind.start(false));
        rig.scheduler.advance(1.0);
        QCOMPARE(rig.logind.heldLocks(), 1);
        QVERIFY(rig.loop.holdsBlock());
        // The limit is told only while logind is there to answer.
        QCOMPARE(log.count(QStringLiteral("logind has not answered the lid-switch block within 3000 ms: it is taken when the answer comes")),
                 leavesAfter > LidSwitchBlockLoop::kAnswerLimitSeconds ? 1 : 0);
    }

    // A refusal is told once and stands for its wish and its logind: no asking again meanwhile,
    // however often the heartbeat looks; a new wish or a new logind is asked.
    void aRefusalIsToldOnceAndAskedAgainOnlyForANewWishOrLogind()
    {
        Rig rig;
        rig.loop.setService(rig.logind.start(true));
        rig.want(true);
        rig.scheduler.advance(1.0);
        QVERIFY(rig.loop.refusal());
        QCOMPARE(rig.refusalsTold, 1);
        for (int beat = 0; beat < 5; ++beat) {
            rig.loop.setWanted(true); // the same wish, switched again
            rig.loop.check();
            rig.scheduler.advance(30.0);
        }
        QCOMPARE(rig.logind.askedAgainAfterRefusal, 0);
        QCOMPARE(rig.refusalsTold, 1);

        rig.logind.setRefusing(false);
        rig.want(false);
        QVERIFY(!rig.loop.refusal());
        rig.want(true);
        rig.scheduler.advance(1.0);
        QVERIFY(rig.loop.holdsBlock());
        QVERIFY(!rig.loop.refusal());

        rig.logind.stop();
        rig.loop.setService(rig.logind.start(true));
        rig.scheduler.advance(1.0);
        QCOMPARE(rig.refusalsTold, 2);
        rig.logind.stop();
        rig.loop.setService(rig.logind.start(false));
        rig.scheduler.advance(1.0);
        QVERIFY(rig.loop.holdsBlock());
        QVERIFY(!rig.loop.refusal());
    }

    // A grant that comes after the quit is given back at once, and nothing is asked again.
    void aGrantAfterTheQuitIsGivenBack()
    {
        Rig rig;
        rig.logind.nextAnswer = [] { return SimulatedLogind::Answering{5.0, false}; };
        rig.loop.setService(rig.logind.start(false));
        rig.want(true);
        rig.scheduler.advance(1.0);
        rig.loop.quit();
        rig.scheduler.advance(10.0);
        rig.loop.setWanted(true);
        rig.loop.setService(rig.logind.start(false));
        rig.scheduler.advance(10.0);
        QCOMPARE(rig.logind.heldLocks(), 0);
        QVERIFY(!rig.loop.isAsking());
    }
};

QUELVAR_TEST(LidSwitchBlockLoopTest);
#include "LidSwitchBlockLoopTest.moc"
