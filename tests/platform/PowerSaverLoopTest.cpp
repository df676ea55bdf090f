#include "foundation/VirtualScheduler.h"
#include "platform/PowerSaverLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QLoggingCategory>
#include <QTest>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <random>

using namespace quelvar;

namespace {

const QString powerSaver = QStringLiteral("power-saver");

// power-profiles-daemon in virtual time: every request is carried out after a random delay and
// answered after another, before or after the loop's limit; a restart drops every hold and every
// request on its way; holds end with the run that took them; choosing a profile drops every hold.
// It keeps the profile it was set to across its restarts, as the daemon does.
struct SimDaemon {
    SimDaemon(VirtualScheduler& timers, std::mt19937& randomness, bool holdsProfiles, double delayLimit)
        : scheduler(timers)
        , random(randomness)
        , withHolds(holdsProfiles)
        , longestDelay(delayLimit)
    {
    }

    QString active() const { return holds.empty() ? selected : powerSaver; }
    int holdsOf(int run) const
    {
        int count = 0;
        for (const auto& [cookie, holder] : holds)
            count += holder == run ? 1 : 0;
        return count;
    }
    double delay() { return std::uniform_real_distribution<double>(0.0, longestDelay)(random); }

    // Carries `work` out after a delay and hands its answer to `then` after another, unless the
    // daemon restarted or the run that asked ended meanwhile.
    template <class Answer>
    void submit(int run, std::function<Answer()> work, std::function<void(Answer)> then, Answer missing)
    {
        const int sentIn = generation;
        if (!present) {
            scheduler.scheduleOnce(0.001, [this, run, then, missing] {
                if (alive(run))
                    then(missing);
            });
            return;
        }
        scheduler.scheduleOnce(delay(), [this, run, sentIn, work, then] {
            if (sentIn != generation)
                return;
            const QString before = active();
            Answer answer = work();
            noteChange(before);
            scheduler.scheduleOnce(delay() / 2, [this, run, sentIn, answer, then] {
                if (sentIn == generation && alive(run))
                    then(answer);
            });
        });
    }

    void noteChange(const QString& before)
    {
        if (active() == powerSaver && before != powerSaver)
            beforePowerSaver = before;
        if (holds.size() > 1)
            broken = QStringLiteral("%1 holds at once").arg(holds.size());
        if (active() != before && changed)
            changed();
    }
    void userPicks(const QString& profile)
    {
        const QString before = active();
        note(QStringLiteral("user picks %1").arg(profile));
        selected = profile;
        holds.clear();
        noteChange(before);
    }
    void runEnded(int run)
    {
        const QString before = active();
        std::erase_if(holds, [run](const auto& hold) { return hold.second == run; });
        noteChange(before);
    }

    std::function<bool(int)> alive;
    std::function<void()> changed;
    VirtualScheduler& scheduler;
    std::mt19937& random;
    bool withHolds;
    double longestDelay;
    bool present = true;
    bool refusing = false;
    int refusals = 0;
    int generation = 0;
    QString selected = QStringLiteral("balanced");
    std::map<uint, int> holds; // cookie → the run that holds it
    uint lastCookie = 0;
    // The profile before power-saver last came on; the only one this program may put back.
    QString beforePowerSaver = QStringLiteral("balanced");
    QString broken;
    // What happened, for the schedule that breaks.
    QStringList trace;
    std::function<double()> now;
    void note(const QString& what) { trace.append(QStringLiteral("%1 %2 [%3]").arg(now(), 0, 'f', 2).arg(what, active())); }
};

const PowerProfilesReading notRunning{PowerProfilesReading::Status::missing, QStringLiteral("not running"), {}, 0};
const PowerProfilesAnswer notThere{PowerProfilesAnswer::Kind::gone, 0, QStringLiteral("not running")};

// The record file, which outlives the runs.
struct Disk {
    std::optional<QString> profile;
    Date writtenAt;
};

// One run of the program: the loop and its port to the simulated daemon.
struct Program final : PowerSaverPort {
    Program(SimDaemon& simDaemon, Disk& recordDisk, VirtualScheduler& timers, ManualClock& manualClock, int runNumber)
        : daemon(simDaemon)
        , disk(recordDisk)
        , clock(manualClock)
        , run(runNumber)
        , loop(*this, timers, manualClock)
    {
    }

    void read(std::function<void(PowerProfilesReading)> then) override
    {
        daemon.submit<PowerProfilesReading>(
            run, [&daemon = daemon, run = run] { return PowerProfilesReading{PowerProfilesReading::Status::read, {}, daemon.active(), daemon.holdsOf(run)}; },
            [this, then](const PowerProfilesReading& reading) {
                daemon.note(QStringLiteral("read %1").arg(reading.activeProfile));
                then(reading);
            }, notRunning);
    }
    void holdPowerSaver(std::function<void(PowerProfilesAnswer)> then) override
    {
        // What a request does runs in the daemon, which may outlive the run that asked.
        ask([&daemon = daemon, run = run] {
            if (!daemon.withHolds)
                return PowerProfilesAnswer{PowerProfilesAnswer::Kind::unsupported, 0, QStringLiteral("no HoldProfile")};
            if (daemon.refusing) {
                ++daemon.refusals;
                return PowerProfilesAnswer{PowerProfilesAnswer::Kind::refused, 0, QStringLiteral("not authorized")};
            }
            const uint cookie = ++daemon.lastCookie;
            // A hold granted after its holder left the bus ends at once.
            if (daemon.alive(run))
                daemon.holds[cookie] = run;
            daemon.note(QStringLiteral("hold %1 for run %2").arg(cookie).arg(run));
            return PowerProfilesAnswer{PowerProfilesAnswer::Kind::accepted, cookie, {}};
        }, std::move(then));
    }
    void release(uint cookie, std::function<void(PowerProfilesAnswer)> then) override
    {
        ask([&daemon = daemon, cookie] {
            daemon.holds.erase(cookie);
            daemon.note(QStringLiteral("release %1").arg(cookie));
            return PowerProfilesAnswer{PowerProfilesAnswer::Kind::accepted, 0, {}};
        }, std::move(then));
    }
    void setProfile(const QString& profile, std::function<void(PowerProfilesAnswer)> then) override
    {
        ask([&daemon = daemon, profile] {
            if (profile == powerSaver && daemon.refusing) {
                ++daemon.refusals;
                return PowerProfilesAnswer{PowerProfilesAnswer::Kind::refused, 0, QStringLiteral("not authorized")};
            }
            if (profile != powerSaver && daemon.active() == powerSaver && profile != daemon.beforePowerSaver)
                daemon.broken = QStringLiteral("put back %1, not %2 that was there before power-saver").arg(profile, daemon.beforePowerSaver);
            daemon.note(QStringLiteral("set %1").arg(profile));
            daemon.selected = profile;
            daemon.holds.clear();
            return PowerProfilesAnswer{PowerProfilesAnswer::Kind::accepted, 0, {}};
        }, std::move(then));
    }
    bool writeRecord(const QString& profile, QString&) override
    {
        daemon.note(QStringLiteral("record %1").arg(profile));
        disk.profile = profile;
        disk.writtenAt = clock.now();
        return true;
    }
    void removeRecord() override { disk.profile.reset(); }

    void ask(std::function<PowerProfilesAnswer()> work, std::function<void(PowerProfilesAnswer)> then)
    {
        daemon.submit<PowerProfilesAnswer>(run, std::move(work), std::move(then), notThere);
    }

    SimDaemon& daemon;
    Disk& disk;
    ManualClock& clock;
    int run;
    PowerSaverLoop loop;
};

// One seeded schedule of wishes, answers, restarts, refusals and the user's choices; empty when
// the daemon ends as the program wants it, else what is wrong.
class Schedule {
public:
    explicit Schedule(quint32 seed)
        : m_random(seed)
        , m_scheduler(m_clock)
        , m_daemon(m_scheduler, m_random, coin(), std::array{0.5, 2.0, 7.0}[size_t(pick(3))])
    {
        m_daemon.alive = [this](int run) { return m_program && m_program->run == run; };
        m_daemon.now = [this] { return m_clock.now() - Date(800000000.0); };
        m_daemon.changed = [this] {
            if (m_program && m_daemon.present)
                m_program->loop.daemonChanged(m_daemon.active());
        };
    }

    QStringList trace() const { return m_daemon.trace; }
    QString run()
    {
        start();
        const int events = 10 + pick(30);
        for (int event = 0; event < events; ++event) {
            m_scheduler.advance(std::uniform_real_distribution<double>(0.0, 4.0)(m_random));
            const int kind = pick(8);
            m_daemon.note(QStringLiteral("event %1").arg(kind));
            switch (kind) {
            case 0:
            case 1:
            case 2:
                want(coin());
                break;
            case 3:
                if (m_daemon.present)
                    m_daemon.userPicks(coin() ? QStringLiteral("balanced") : QStringLiteral("performance"));
                m_spoiled = true;
                break;
            case 4:
                restartDaemon();
                break;
            case 5:
                m_daemon.refusing = !m_daemon.refusing;
                break;
            case 6:
                restartProgram(coin());
                break;
            default:
                break;
            }
            if (!m_daemon.broken.isEmpty())
                return m_daemon.broken;
        }
        m_daemon.refusing = false;
        if (!m_daemon.present)
            restartDaemon();
        m_scheduler.advance(1000);
        if (QString wrong = check(); !wrong.isEmpty())
            return wrong;
        // A quit, then the next start with nothing wanted: the user's profile is back.
        restartProgram(true);
        m_scheduler.advance(1000);
        return check();
    }

private:
    bool coin() { return std::bernoulli_distribution(0.5)(m_random); }
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    void start()
    {
        m_program = std::make_unique<Program>(m_daemon, m_disk, m_scheduler, m_clock, ++m_runs);
        freshWish();
        if (m_disk.profile)
            m_program->loop.adoptLeftBehind(*m_disk.profile, m_disk.writtenAt);
    }
    void want(bool enabled)
    {
        m_daemon.note(QStringLiteral("want %1").arg(enabled));
        if (enabled != m_program->loop.wanted())
            freshWish();
        m_program->loop.want(enabled);
    }
    void restartDaemon()
    {
        m_daemon.note(QStringLiteral("daemon restarts"));
        if (m_daemon.present) {
            m_daemon.present = false;
            ++m_daemon.generation;
            m_daemon.holds.clear();
            m_program->loop.daemonLeft();
            m_scheduler.advance(std::uniform_real_distribution<double>(0.0, 3.0)(m_random));
        }
        m_daemon.present = true;
        freshWish();
        m_program->loop.daemonArrived();
    }
    // Killed, or quit with a bound well under a second; the next run keeps only the record.
    void restartProgram(bool quit)
    {
        m_daemon.note(QStringLiteral("program %1").arg(quit ? "quits" : "killed"));
        if (quit) {
            m_program->loop.quit();
            m_scheduler.advance(0.5);
        }
        const int ended = m_program->run;
        m_program.reset();
        m_daemon.runEnded(ended);
        start();
    }
    // The loop asks afresh: what spoiled the wish before counts no more.
    void freshWish()
    {
        m_spoiled = false;
        m_refusalsBefore = m_daemon.refusals;
    }
    QString check()
    {
        if (!m_daemon.broken.isEmpty())
            return m_daemon.broken;
        m_daemon.note(QStringLiteral("check"));
        const int own = m_daemon.holdsOf(m_program->run);
        if (!m_program->loop.wanted()) {
            if (own != 0 || m_daemon.active() == powerSaver)
                return QStringLiteral("not wanted, yet %1 with %2 holds").arg(m_daemon.active()).arg(own);
            return {};
        }
        if (own > 1)
            return QStringLiteral("%1 holds").arg(own);
        if (!m_spoiled && m_daemon.refusals == m_refusalsBefore && m_daemon.active() != powerSaver)
            return QStringLiteral("wanted, yet %1").arg(m_daemon.active());
        return {};
    }

    std::mt19937 m_random;
    ManualClock m_clock;
    VirtualScheduler m_scheduler;
    SimDaemon m_daemon;
    Disk m_disk;
    std::unique_ptr<Program> m_program;
    int m_runs = 0;
    // A refusal or the user's choice may have ended the wish to be on.
    bool m_spoiled = false;
    int m_refusalsBefore = 0;
};

} // namespace

class PowerSaverLoopTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Whatever the daemon does, each schedule ends with the daemon holding what the program wants.
    void everyScheduleEndsAsWanted()
    {
        test::LogCapture log;
        QLoggingCategory::setFilterRules(QStringLiteral("com.mirtel.*=false"));
        QStringList broken;
        // POWER_SAVER_SEEDS runs more schedules; POWER_SAVER_TRACE prints the first that breaks.
        const quint32 seeds = quint32(qEnvironmentVariableIntValue("POWER_SAVER_SEEDS"));
        for (quint32 seed = 1; seed <= (seeds > 0 ? seeds : 3000); ++seed) {
            Schedule schedule(seed);
            const QString wrong = schedule.run();
            if (!wrong.isEmpty() && broken.isEmpty() && qEnvironmentVariableIsSet("POWER_SAVER_TRACE"))
                qWarning("%s", qPrintable(schedule.trace().join(u'\n')));
            if (!wrong.isEmpty())
                broken.append(QStringLiteral("seed %1: %2").arg(seed).arg(wrong));
        }
        QLoggingCategory::setFilterRules({});
        QVERIFY2(broken.isEmpty(), qPrintable(broken.mid(0, 10).join(u'\n')));
    }

    // A start finds the record of a run whose change to power-saver has not landed: the daemon
    // still shows the recorded profile, and power-saver lands `landsAfter` seconds into the run.
    // It is put back only within the window from the record's writing, which a clock set back
    // neither moves nor lengthens.
    void aLeftBehindRecordIsWatchedForItsWindowOnly_data()
    {
        QTest::addColumn<double>("writtenAgo"); // by the wall clock at the start; negative: ahead of it
        QTest::addColumn<double>("clockSetBack"); // right after the start
        QTest::addColumn<double>("landsAfter");
        QTest::addColumn<bool>("putBack");
        QTest::newRow("young, lands within its window") << 60.0 << 0.0 << 300.0 << true;
        QTest::newRow("young, lands after its window") << 60.0 << 0.0 << 560.0 << false;
        QTest::newRow("older than the window") << 660.0 << 0.0 << 1.0 << false;
        // Written before the clock was set back: it counts as just written, for one window.
        QTest::newRow("dated ahead of the clock, lands within a window") << -3600.0 << 0.0 << 300.0 << true;
        QTest::newRow("dated ahead of the clock, lands after a window") << -3600.0 << 0.0 << 610.0 << false;
        QTest::newRow("clock set back during the watch") << 60.0 << 3600.0 << 560.0 << false;
    }
    void aLeftBehindRecordIsWatchedForItsWindowOnly()
    {
        QFETCH(double, writtenAgo);
        QFETCH(double, clockSetBack);
        QFETCH(double, landsAfter);
        QFETCH(bool, putBack);
        const QString performance = QStringLiteral("performance");
        std::mt19937 random(1);
        ManualClock clock;
        VirtualScheduler scheduler(clock);
        SimDaemon daemon(scheduler, random, false, 0.5);
        daemon.selected = performance;
        daemon.alive = [](int run) { return run == 1; };
        daemon.now = [&clock] { return clock.now() - Date(800000000.0); };
        Disk disk{performance, clock.now() - writtenAgo};
        Program program(daemon, disk, scheduler, clock, 1);
        daemon.changed = [&] { program.loop.daemonChanged(daemon.active()); };

        program.loop.adoptLeftBehind(performance, disk.writtenAt);
        clock.setNow(clock.now() - clockSetBack);
        scheduler.advance(landsAfter);
        const QString before = daemon.active();
        daemon.selected = powerSaver;
        daemon.noteChange(before);
        scheduler.advance(60);

        QVERIFY2(daemon.broken.isEmpty(), qPrintable(daemon.broken));
        QCOMPARE(daemon.active(), putBack ? performance : powerSaver);
        QVERIFY(!disk.profile.has_value());
    }
};

QUELVAR_TEST(PowerSaverLoopTest);
#include "PowerSaverLoopTest.moc"
