#include "foundation/Clock.h"
#include "foundation/VirtualScheduler.h"
#include "platform/ScreenSaverInhibitLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QMap>
#include <QScopeGuard>
#include <QTest>

#include <deque>
#include <memory>
#include <random>

using namespace quelvar;

namespace {

constexpr PowerAssertions::ReturnCode kRefused = PowerAssertions::kBadArgument;

// A screen saver on a simulated bus in virtual time. Each instance has a unique name and works
// through its messages one after the other, each taking its own time (some past the loop's
// limit, some far past it); it may refuse, and it may die, which drops every inhibit it holds and
// fails what it has not answered yet, as the bus does. Messages to one instance keep their order;
// the bus's announcements of a new owner keep theirs, but may come before or after an answer.
class SimulatedScreenSaver final : public ScreenSaverInhibitLoop::Port {
public:
    struct Instance {
        QString name;
        bool alive = true;
        double refuseChance = 0.0;
        QMap<quint32, QString> held;
        quint32 nextCookie = 1;
        double busyUntil = 0.0;
    };

    SimulatedScreenSaver(VirtualScheduler& scheduler, ManualClock& clock, quint32 seed)
        : m_scheduler(scheduler)
        , m_clock(clock)
        , m_random(seed)
    {
    }

    ScreenSaverInhibitLoop* loop = nullptr;
    // How long the instances take to answer: up to this many seconds, and now and then far longer.
    bool slow = true;

    void sendInhibit(quint64 request, const QString& application, const QString& reason) override
    {
        ++inhibitsSent;
        Instance* const target = owner();
        if (!target) {
            reply(request, PowerAssertions::kNotResponding, {}, 0);
            return;
        }
        const QString name = target->name;
        process(*target, [this, request, name, entry = application + QLatin1Char('|') + reason](Instance* instance) {
            if (!instance) {
                reply(request, PowerAssertions::kNotResponding, {}, 0);
                return;
            }
            if (chance(instance->refuseChance)) {
                reply(request, kRefused, name, 0);
                return;
            }
            const quint32 cookie = instance->nextCookie++;
            instance->held.insert(cookie, entry);
            reply(request, PowerAssertions::kSuccess, name, cookie);
        });
    }

    void sendUnInhibit(const QString& instanceName, quint32 cookie) override
    {
        Instance* const target = find(instanceName);
        if (!target)
            return;
        process(*target, [cookie](Instance* instance) {
            if (instance)
                instance->held.remove(cookie);
        });
    }

    // Starts a new instance that takes the name; the one before (if any) dies with its inhibits.
    void restart(double refuseChance = 0.0)
    {
        stop();
        auto instance = std::make_unique<Instance>();
        instance->name = QStringLiteral(":1.%1").arg(m_instances.size() + 100);
        instance->refuseChance = refuseChance;
        m_instances.push_back(std::move(instance));
        m_owner = m_instances.back().get();
        announce(m_owner->name);
    }
    void stop()
    {
        if (!m_owner)
            return;
        m_owner->alive = false;
        m_owner->held.clear();
        m_owner = nullptr;
        announce(QString());
    }

    Instance* owner() const { return m_owner; }
    // Every inhibit any live instance holds.
    int heldAnywhere() const
    {
        int count = 0;
        for (const auto& instance : m_instances)
            count += int(instance->held.size());
        return count;
    }

    double uniform(double from, double to) { return std::uniform_real_distribution<double>(from, to)(m_random); }
    bool chance(double p) { return p > 0.0 && uniform(0.0, 1.0) < p; }
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    int inhibitsSent = 0;

private:
    double now() const { return m_clock.suspendingNow().seconds(); }

    Instance* find(const QString& name) const
    {
        for (const auto& instance : m_instances) {
            if (instance->name == name && instance->alive)
                return instance.get();
        }
        return nullptr;
    }

    // A message reaches `target`, which works on it after what it already has; the work gets the
    // instance, or null when it died first.
    void process(Instance& target, std::function<void(Instance*)> work)
    {
        const double took = !slow ? uniform(0.0, 0.05) : chance(0.15) ? uniform(3.0, 20.0) : uniform(0.0, 2.0);
        target.busyUntil = std::max(target.busyUntil, now() + uniform(0.0, 0.01)) + took;
        Instance* const instance = &target;
        m_scheduler.scheduleOnce(target.busyUntil - now(), [instance, work = std::move(work)] {
            work(instance->alive ? instance : nullptr);
        });
    }

    void reply(quint64 request, PowerAssertions::ReturnCode code, const QString& instance, quint32 cookie)
    {
        m_scheduler.scheduleOnce(uniform(0.0, 0.05), [this, request, code, instance, cookie] {
            if (loop)
                loop->inhibitAnswered(request, code, instance, cookie);
        });
    }

    void announce(const QString& owner)
    {
        m_announcedUntil = std::max(m_announcedUntil, now() + uniform(0.0, 0.3));
        m_scheduler.scheduleOnce(m_announcedUntil - now(), [this, owner] {
            if (loop)
                loop->ownerChanged(owner);
        });
    }

    VirtualScheduler& m_scheduler;
    ManualClock& m_clock;
    std::mt19937 m_random;
    std::vector<std::unique_ptr<Instance>> m_instances;
    Instance* m_owner = nullptr;
    double m_announcedUntil = 0.0;
};

struct World {
    ManualClock clock;
    VirtualScheduler scheduler{clock};
    SimulatedScreenSaver service;
    ScreenSaverInhibitLoop loop{service, scheduler, QStringLiteral("Quelvar"), QStringLiteral("the display part")};

    explicit World(quint32 seed)
        : service(scheduler, clock, seed)
    {
        service.loop = &loop;
    }
    ~World() { service.loop = nullptr; }

    // Runs virtual time until nothing is left to happen.
    void settle()
    {
        for (int round = 0; round < 1000 && scheduler.pendingCount() > 0; ++round)
            scheduler.advance(60.0);
    }
};

// What the service holds for the program once everything has settled, against what is wanted:
// empty when it matches, else what is wrong.
QString mismatch(World& world)
{
    const SimulatedScreenSaver::Instance* owner = world.service.owner();
    const int ownerHolds = owner ? int(owner->held.size()) : 0;
    if (world.service.heldAnywhere() != ownerHolds)
        return QStringLiteral("an instance that is not the owner holds an inhibit");
    if (world.loop.isRequestInFlight())
        return QStringLiteral("a request is still in flight");
    if (world.loop.isHeld() != (ownerHolds == 1))
        return QStringLiteral("the loop reads held=%1 while the owner holds %2").arg(world.loop.isHeld()).arg(ownerHolds);
    if (!world.loop.isWanted())
        return ownerHolds == 0 ? QString() : QStringLiteral("%1 held while none is wanted").arg(ownerHolds);
    if (!owner)
        return world.loop.failure() == PowerAssertions::kNotResponding ? QString() : QStringLiteral("no owner, yet no failure told");
    if (world.loop.failure())
        return ownerHolds == 0 && *world.loop.failure() == kRefused ? QString() : QStringLiteral("a failure told with %1 held").arg(ownerHolds);
    return ownerHolds == 1 ? QString() : QStringLiteral("%1 held while one is wanted").arg(ownerHolds);
}

} // namespace

// The screen saver's inhibit as a loop that matches what is wanted with what the service holds,
// whatever the service does meanwhile.
class ScreenSaverInhibitLoopTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An answer that comes long after the limit is matched to what is wanted then.
    void aLateCookieIsKeptOrGivenBack_data()
    {
        QTest::addColumn<bool>("wantedAtTheAnswer");
        QTest::newRow("still wanted") << true;
        QTest::newRow("no longer wanted") << false;
    }
    void aLateCookieIsKeptOrGivenBack()
    {
        QFETCH(bool, wantedAtTheAnswer);
        test::LogCapture log;
        World world(1);
        world.service.slow = false;
        world.service.restart();
        world.settle();
        world.service.slow = true;
        // Everything this instance does from now on takes at least three seconds.
        world.service.owner()->busyUntil = 30.0 + world.clock.suspendingNow().seconds();
        world.loop.setWanted(QStringLiteral("Mirtel prevents sleep"));
        world.scheduler.advance(5.0);
        QVERIFY(world.loop.isRequestInFlight());
        QVERIFY(!world.loop.isHeld());
        QCOMPARE(log.startingWith(QStringLiteral("The screen saver service has not answered Inhibit within 3000 ms")).size(), 1);
        if (!wantedAtTheAnswer)
            world.loop.setWanted(QString());
        // Toggling meanwhile sends nothing more: the one request is still out.
        world.loop.setWanted(wantedAtTheAnswer, QStringLiteral("Mirtel prevents sleep"));
        QCOMPARE(world.service.inhibitsSent, 1);

        world.settle();
        QCOMPARE(world.loop.isHeld(), wantedAtTheAnswer);
        QCOMPARE(int(world.service.owner()->held.size()), wantedAtTheAnswer ? 1 : 0);
        QCOMPARE(world.service.inhibitsSent, 1);
        QCOMPARE(mismatch(world), QString());
    }

    // Thousands of random schedules: answers before and after the limit, refusals, the service
    // dying with its inhibits and coming back (or not), wishes turned on and off, and at the end a
    // quit or not. Once each has settled, the service holds exactly what is wanted.
    void everyScheduleEndsWithWhatIsWanted()
    {
        // Thousands of schedules log as much as a long run; the lines are recorded, not shown.
        test::LogCapture quiet;
        const QtMessageHandler shown = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        const auto restore = qScopeGuard([shown] { qInstallMessageHandler(shown); });
        constexpr quint32 kSchedules = 3000;
        for (quint32 seed = 1; seed <= kSchedules; ++seed) {
            World world(seed);
            SimulatedScreenSaver& service = world.service;
            if (service.chance(0.8))
                service.restart();
            const int events = 10 + service.pick(40);
            for (int event = 0; event < events; ++event) {
                world.scheduler.advance(service.uniform(0.0, 4.0));
                switch (service.pick(6)) {
                case 0:
                case 1:
                case 2:
                    world.loop.setWanted(!world.loop.isWanted(), QStringLiteral("Mirtel prevents sleep"));
                    break;
                case 3:
                    service.restart(service.chance(0.3) ? 0.5 : 0.0);
                    break;
                case 4:
                    service.stop();
                    break;
                default:
                    break; // time passes
                }
            }
            if (service.chance(0.5))
                world.loop.setWanted(QString()); // quit
            world.settle();
            const QString wrong = mismatch(world);
            if (!wrong.isEmpty())
                QFAIL(qPrintable(QStringLiteral("schedule %1: %2").arg(seed).arg(wrong)));
            quiet.clear();
        }
    }
};

QUELVAR_TEST(ScreenSaverInhibitLoopTest);
#include "ScreenSaverInhibitLoopTest.moc"
