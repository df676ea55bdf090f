/*
 * Drives a BatteryMonitor with simulated power sources and a hand-moved clock, and checks the
 * state it reports, the drain rate it derives and what it logs. A Machine holds these parts for
 * one test. Sources are set up first, then start() builds the monitor, which takes its first
 * reading at once; later readings come from a change notice or from refreshState(). Time stands
 * still unless a test moves the clock, so rates and minutes can be compared with exact figures.
 */
#include "foundation/Clock.h"
#include "monitors/BatteryMonitor.h"
#include "platform/sim/SimPowerSources.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <limits>
#include <memory>

using namespace quelvar;

using State = BatteryMonitor::State;

// Qt Test keeps data columns as QVariant, so the column types used below must be known to the
// meta-type system.
Q_DECLARE_METATYPE(std::optional<QVariant>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(BatteryMonitor::State)

namespace quelvar {

// QCOMPARE finds this overload through the namespace of State and prints both sides with it when
// they differ. Qt Test frees the text with delete[], which is why it comes from qstrdup.
char* toString(const BatteryMonitor::State& state)
{
    const QString text = QStringLiteral("(%1, ac %2, charging %3, battery %4, minutes %5)")
                             .arg(state.percentage)
                             .arg(state.isOnACPower)
                             .arg(state.isCharging)
                             .arg(state.hasBattery)
                             .arg(state.estimatedMinutesRemaining ? QString::number(*state.estimatedMinutesRemaining) : QStringLiteral("absent"));
    return qstrdup(text.toUtf8().constData());
}

} // namespace quelvar

namespace {

const QString kCapacity = QString::fromLatin1(PowerSources::kCurrentCapacityKey);
const QString kSourceState = QString::fromLatin1(PowerSources::kPowerSourceStateKey);
const QString kCharging = QString::fromLatin1(PowerSources::kIsChargingKey);
const QString kBatteryPower = QString::fromLatin1(PowerSources::kBatteryPower);
// A default State is also what an empty source list must give.
const State kNoBattery{};
// A laptop on battery, the reading the failure cases start from.
const State kLaptop{42, false, false, true, std::nullopt};

// Member order matters. The log comes first, so it already captures when the monitor is built and
// is destroyed after it; the monitor follows the clock and the sources it is given, so it is gone
// before they are.
struct Machine {
    test::LogCapture log;
    ManualClock clock;
    SimPowerSources sources;
    std::unique_ptr<BatteryMonitor> monitor;
    QList<State> published;

    // Availability is set before start(), because the monitor reports missing notifications as
    // soon as it is built.
    explicit Machine(bool notificationsAvailable = true)
    {
        sources.setNotificationsAvailable(notificationsAvailable);
    }

    // The callback is set after construction, so the first reading shows in currentState() but not
    // in `published`.
    BatteryMonitor& start()
    {
        monitor = std::make_unique<BatteryMonitor>(sources, clock);
        monitor->setOnStateChanged([this](const State& state) { published.append(state); });
        return *monitor;
    }

    // One reading on battery at `percent`, `minutesLater` after the previous one.
    void discharge(qint64 percent, double minutesLater = 1.0)
    {
        // The clock moves before the reading, which therefore carries the later time. With zero
        // minutes the reading shares the time of the one before it.
        clock.advance(minutesLater * 60.0);
        sources.setBattery(percent, false, false);
        monitor->refreshState();
    }

    // Only errors of the monitor's own category count, so log lines from other parts cannot
    // disturb the comparisons.
    QStringList errors() const
    {
        QStringList lines;
        for (const LogRecord& record : log.records()) {
            if (record.category == QLatin1StringView("BatteryMonitor") && record.level == LogLevel::error)
                lines.append(record.text);
        }
        return lines;
    }
};

} // namespace

class BatteryMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsAsAMachineWithoutBatteryAndPublishesEveryNotice()
    {
        Machine m;
        BatteryMonitor& monitor = m.start();
        QCOMPARE(monitor.currentState(), kNoBattery);
        QVERIFY(monitor.isReceivingNotifications());

        // A desktop: the empty list is published at every notice, unchanged or not.
        m.sources.notifyChanged();
        // Two equal entries are expected: a notice publishes even when the state is the same as
        // before.
        m.sources.notifyChanged();
        QCOMPARE(m.published, (QList<State>{kNoBattery, kNoBattery}));

        m.sources.setBattery(80, false, false);
        // 5400 seconds are the 90 minutes expected in the published state.
        m.sources.setTimeRemaining(5400);
        m.sources.notifyChanged();
        QCOMPARE(m.published.last(), (State{80, false, false, true, 90}));
        QVERIFY(m.errors().isEmpty());
    }

    void withoutNotificationsReadsOnlyWhenAsked()
    {
        Machine m(false);
        m.sources.setBattery(70, false, false);
        BatteryMonitor& monitor = m.start();
        QVERIFY(!monitor.isReceivingNotifications());
        QCOMPARE(monitor.currentState().percentage, 70);
        QCOMPARE(m.errors(), QStringList{QStringLiteral("Power-source change notifications unavailable — the battery is read only when asked")});

        // The charge changes and a notice is sent, yet 70 stays until refreshState() reads the
        // sources.
        m.sources.setBattery(69, false, false);
        m.sources.notifyChanged();
        QCOMPARE(monitor.currentState().percentage, 70);
        monitor.refreshState();
        QCOMPARE(monitor.currentState().percentage, 69);
    }

    void noticeAfterDestructionIsIgnored()
    {
        Machine m;
        m.start();
        m.monitor.reset();
        // Comparing the read count before and after the notice shows that a destroyed monitor no
        // longer touches the sources. Looking at `published` alone would miss a read that
        // publishes nothing.
        const int reads = m.sources.infoReads();
        m.sources.notifyChanged();
        QCOMPARE(m.sources.infoReads(), reads);
        QVERIFY(m.published.isEmpty());
    }

    // Unplugged at 80 %: 80, 80, 79, 78 over six minutes is 2 % in 6 minutes, on average over the
    // whole window; from 78 % to 15 % at that rate takes 189 minutes.
    void drainRateIsAveragedOverTheWindow()
    {
        Machine m;
        // Set before start(), so 80 % is the first sample of the history.
        m.sources.setBattery(80, false, false);
        BatteryMonitor& monitor = m.start();
        QCOMPARE(monitor.drainRatePerMinute(), std::nullopt); // one reading
        // A level reading gives elapsed time but no drop. The rate stays absent rather than zero,
        // so no threshold time can be worked out by dividing by it.
        m.discharge(80, 2);
        QCOMPARE(monitor.drainRatePerMinute(), std::nullopt); // no drop yet
        QCOMPARE(monitor.minutesUntilThreshold(15), std::nullopt);
        m.discharge(79, 2);
        m.discharge(78, 2);

        QVERIFY(monitor.drainRatePerMinute());
        QCOMPARE(*monitor.drainRatePerMinute(), 2.0 / 6.0);
        // 78 - 15 = 63 %, and 63 divided by 1/3 % a minute is 189.
        QCOMPARE(monitor.minutesUntilThreshold(15), 189);
        QCOMPARE(monitor.minutesUntilThreshold(77), 3); // 1 % at 1/3 % a minute
        // At or above the present charge the answer is 0, not absent: the threshold is already
        // reached.
        QCOMPARE(monitor.minutesUntilThreshold(78), 0); // already there
        QCOMPARE(monitor.minutesUntilThreshold(90), 0);
        QCOMPARE(monitor.drainHistory().size(), 4);
    }

    void theTwentyFirstReadingPushesOutTheFirst()
    {
        Machine m;
        m.sources.setBattery(100, false, false);
        BatteryMonitor& monitor = m.start();
        // 100, 99, ... 80: twenty-one readings a minute apart.
        for (qint64 percent = 99; percent >= 80; --percent)
            m.discharge(percent);

        // The first reading and the twenty from the loop are one more than the history holds, so
        // 100 % has dropped out.
        QCOMPARE(monitor.drainHistory().size(), BatteryMonitor::maxHistorySize);
        QCOMPARE(monitor.drainHistory().first().percent, 99);
        QCOMPARE(monitor.drainHistory().last().percent, 80);
        // The window runs from the second reading: 19 % over 19 minutes.
        QCOMPARE(*monitor.drainRatePerMinute(), 1.0);

        // Readings that stay level lengthen the window without adding a drop.
        m.discharge(80, 1);
        // The window now runs from 98 % to the second 80 %: 18 % over 19 minutes. Had the old
        // start at 99 % been kept, the rate would be 19/20.
        QCOMPARE(monitor.drainHistory().first().percent, 98);
        QCOMPARE(*monitor.drainRatePerMinute(), 18.0 / 19.0);
    }

    void mainsPowerOrChargingEmptiesTheHistory_data()
    {
        QTest::addColumn<bool>("onACPower");
        QTest::addColumn<bool>("charging");
        QTest::newRow("plugged in") << true << false;
        QTest::newRow("charging on battery power") << false << true;
        QTest::newRow("plugged in and charging") << true << true;
    }

    // Each row starts from a history that yields a rate, so the empty history afterwards is due to
    // the new reading. Mains power or charging alone is enough, and the reading that clears the
    // history is not stored in it.
    void mainsPowerOrChargingEmptiesTheHistory()
    {
        QFETCH(bool, onACPower);
        QFETCH(bool, charging);
        Machine m;
        m.sources.setBattery(80, false, false);
        BatteryMonitor& monitor = m.start();
        m.discharge(79);
        m.discharge(78);
        QVERIFY(monitor.drainRatePerMinute());

        m.sources.setBattery(78, onACPower, charging);
        monitor.refreshState();
        QVERIFY(monitor.drainHistory().isEmpty());
        QCOMPARE(monitor.drainRatePerMinute(), std::nullopt);
        QCOMPARE(monitor.minutesUntilThreshold(10), std::nullopt);

        // Unplugged again: a rate needs two new readings and a drop of at least 1 %.
        m.discharge(78);
        QCOMPARE(monitor.drainRatePerMinute(), std::nullopt);
        m.discharge(78);
        QCOMPARE(monitor.drainRatePerMinute(), std::nullopt);
        m.discharge(77);
        QCOMPARE(*monitor.drainRatePerMinute(), 0.5);
    }

    void windowWithoutElapsedTimeHasNoRate()
    {
        Machine m;
        m.sources.setBattery(80, false, false);
        BatteryMonitor& monitor = m.start();
        // A drop of 10 % in no time would be an infinite rate.
        m.discharge(70, 0);
        QCOMPARE(monitor.drainRatePerMinute(), std::nullopt);
        // The wall clock was set back: the newest reading is older than the oldest.
        m.clock.setNow(m.clock.now() - 600.0);
        // With the clock ten minutes back, the window shows a drop of 20 % over -10 minutes.
        // Dividing would give a negative rate, so the result has to be absent.
        m.discharge(60, 0);
        QCOMPARE(monitor.drainRatePerMinute(), std::nullopt);
    }

    // Absent and 0 mean different things here: 59 seconds is a real estimate of less than a
    // minute, while a source value of exactly zero counts as no estimate.
    void estimateInWholeMinutes_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<std::optional<qint64>>("minutes");
        QTest::newRow("unknown") << PowerSources::kTimeRemainingUnknown << std::optional<qint64>();
        QTest::newRow("unlimited") << PowerSources::kTimeRemainingUnlimited << std::optional<qint64>();
        QTest::newRow("zero") << 0.0 << std::optional<qint64>();
        QTest::newRow("59 s") << 59.0 << std::optional<qint64>(0);
        QTest::newRow("60 s") << 60.0 << std::optional<qint64>(1);
        // Seconds are cut down to whole minutes, not rounded: 7199.9 / 60 is just under 120 and
        // gives 119.
        QTest::newRow("7199.9 s") << 7199.9 << std::optional<qint64>(119);
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << std::optional<qint64>();
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << std::optional<qint64>();
        // The value is finite but far outside qint64, where the conversion would be undefined
        // behaviour in C++. It must be turned away before the cast.
        QTest::newRow("beyond any integer") << 1.0e300 << std::optional<qint64>();
    }

    void estimateInWholeMinutes()
    {
        QFETCH(double, seconds);
        QFETCH(std::optional<qint64>, minutes);
        Machine m;
        m.sources.setBattery(50, false, false);
        m.sources.setTimeRemaining(seconds);
        // The reading made while the monitor is built is enough, so no notice or refresh is
        // needed.
        QCOMPARE(m.start().currentState().estimatedMinutesRemaining, minutes);
    }

    // The source's description comes from outside the program: every shape reads safely. The
    // monitor has read a laptop at 42 % first; `published` says whether the reading was published.
    void descriptionShapes_data()
    {
        QTest::addColumn<std::optional<QVariant>>("description");
        QTest::addColumn<bool>("published");
        QTest::addColumn<State>("expected");

        // Starts from a complete description at 55 %, off mains and charging, then applies changes
        // and removals. Each row thus shows the effect of the one key it touches.
        const auto battery = [](const QVariantMap& changes, const QStringList& removed = {}) {
            QVariantMap description = SimPowerSources::batteryDescription(55, false, true);
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                description.insert(it.key(), it.value());
            for (const QString& key : removed)
                description.remove(key);
            return std::optional<QVariant>(description);
        };
        const State charging55{55, false, true, true, std::nullopt};

        QTest::newRow("complete") << battery({}) << true << charging55;
        // The values used when nothing is known: 100 %, on mains, not charging. A dictionary still
        // proves that there is a battery, so hasBattery is true and the state is published.
        QTest::newRow("empty dictionary") << std::optional<QVariant>(QVariantMap()) << true << State{100, true, false, true, std::nullopt};
        QTest::newRow("capacity missing") << battery({}, {kCapacity}) << true << State{100, false, true, true, std::nullopt};
        // Only integers count as a capacity. 55.5 is not rounded and the text "55" is not
        // converted; both fall back to 100.
        QTest::newRow("capacity a fraction") << battery({{kCapacity, 55.5}}) << true << State{100, false, true, true, std::nullopt};
        QTest::newRow("capacity a text") << battery({{kCapacity, QStringLiteral("55")}}) << true << State{100, false, true, true, std::nullopt};
        QTest::newRow("capacity a Boolean") << battery({{kCapacity, true}}) << true << State{100, false, true, true, std::nullopt};
        QTest::newRow("capacity unsigned") << battery({{kCapacity, 61u}}) << true << State{61, false, true, true, std::nullopt};
        QTest::newRow("capacity beyond 100, not clamped") << battery({{kCapacity, qint64(104)}}) << true << State{104, false, true, true, std::nullopt};
        // The largest quint64 does not fit a qint64. It must give the fallback of 100, not wrap
        // round to a negative charge.
        QTest::newRow("capacity beyond any integer") << battery({{kCapacity, std::numeric_limits<quint64>::max()}}) << true << State{100, false, true, true, std::nullopt};
        // A source state that is missing or not a text counts as mains power, while the unfamiliar
        // text two rows below counts as off mains.
        QTest::newRow("source state missing") << battery({}, {kSourceState}) << true << State{55, true, true, true, std::nullopt};
        QTest::newRow("source state a number") << battery({{kSourceState, 1}}) << true << State{55, true, true, true, std::nullopt};
        QTest::newRow("source state another text") << battery({{kSourceState, QStringLiteral("UPS Power")}}) << true << charging55;
        QTest::newRow("charging missing") << battery({}, {kCharging}) << true << State{55, false, false, true, std::nullopt};
        QTest::newRow("charging a number") << battery({{kCharging, 1}}) << true << State{55, false, false, true, std::nullopt};
        // From here on the description is not a dictionary at all. Unlike a dictionary with bad
        // values, it gives no state: the laptop reading at 42 % stays.
        QTest::newRow("description missing") << std::optional<QVariant>() << false << kLaptop;
        QTest::newRow("description a list") << std::optional<QVariant>(QVariantList{1, 2}) << false << kLaptop;
        QTest::newRow("description a text") << std::optional<QVariant>(QStringLiteral("battery")) << false << kLaptop;
    }

    void descriptionShapes()
    {
        QFETCH(std::optional<QVariant>, description);
        QFETCH(bool, published);
        QFETCH(State, expected);
        Machine m;
        m.sources.setBattery(42, false, false);
        m.start();
        m.published.clear();
        if (description)
            m.sources.setBattery(*description);
        else
            m.sources.setList(QVariantList{QStringLiteral("a source nothing describes")});

        m.monitor->refreshState();
        QCOMPARE(m.monitor->currentState(), expected);
        // Counted before the second refresh, which would publish a readable description again.
        QCOMPARE(m.published.size(), published ? 1 : 0);
        // A description that cannot be read at all is bad input: logged, once.
        m.monitor->refreshState();
        QCOMPARE(m.errors().size(), published ? 0 : 1);
    }

    // A read that fails says nothing about the machine. Publishing it as a desktop on mains power
    // would lift the 10 % hard limit of a laptop, so the last state stands, the history too, and the
    // failure is logged once per run of failures.
    void failedReadKeepsTheLastState_data()
    {
        QTest::addColumn<bool>("infoMissing");
        QTest::addColumn<std::optional<QVariant>>("list");
        QTest::addColumn<QString>("reason");
        // The list is a valid empty one, which alone would mean a desktop. The reason shows that
        // missing information takes precedence over it.
        QTest::newRow("information missing") << true << std::optional<QVariant>(QVariantList()) << QStringLiteral("no power-source information");
        QTest::newRow("list missing") << false << std::optional<QVariant>() << QStringLiteral("no power-source list");
        QTest::newRow("list a dictionary") << false << std::optional<QVariant>(QVariantMap{{QStringLiteral("a"), 1}})
                                           << QStringLiteral("the power-source list is not a list");
        QTest::newRow("list a text") << false << std::optional<QVariant>(QStringLiteral("InternalBattery-0"))
                                     << QStringLiteral("the power-source list is not a list");
    }

    void failedReadKeepsTheLastState()
    {
        QFETCH(bool, infoMissing);
        QFETCH(std::optional<QVariant>, list);
        QFETCH(QString, reason);
        Machine m;
        m.sources.setBattery(43, false, false);
        m.start();
        // Gives the history a second sample and brings the state to kLaptop, so both can be seen
        // to survive the failures.
        m.discharge(42);
        m.published.clear();
        const QList<BatteryMonitor::DrainSample> history = m.monitor->drainHistory();

        m.sources.setInfoMissing(infoMissing);
        m.sources.setList(list);
        m.sources.notifyChanged();
        // A second failed notice in the same run must not add a second log line.
        m.sources.notifyChanged();
        QCOMPARE(m.monitor->currentState(), kLaptop);
        QVERIFY(m.published.isEmpty());
        QCOMPARE(m.monitor->drainHistory(), history);
        const QString failure = QStringLiteral("Could not read the power sources (%1) — keeping the last battery state").arg(reason);
        QCOMPARE(m.errors(), QStringList{failure});

        // Readable again: published and noted; the next run of failures is logged again.
        m.sources.setInfoMissing(false);
        // The call also replaces the broken list with a readable battery, so this one reading ends
        // the run of failures.
        m.discharge(41);
        QCOMPARE(m.published.size(), 1);
        QVERIFY(m.log.contains(QStringLiteral("Power sources readable again"), LogLevel::info));
        // The samples are 43, 42 and 41 %, a minute apart: 2 % over two minutes. The failed reads
        // left no samples between them.
        QCOMPARE(*m.monitor->drainRatePerMinute(), 1.0);
        m.sources.setInfoMissing(infoMissing);
        m.sources.setList(list);
        m.sources.notifyChanged();
        QCOMPARE(m.errors(), (QStringList{failure, failure}));
    }

    // An empty list is a real answer: a desktop. It is published, the battery history stays.
    void emptyListIsADesktop()
    {
        Machine m;
        m.sources.setBattery(43, false, false);
        m.start();
        m.discharge(42);
        m.sources.setNoPowerSource();
        m.sources.notifyChanged();
        QCOMPARE(m.published.last(), kNoBattery);
        // Both samples, 43 and 42 %, are still there, although the published state has no battery.
        // An empty list differs in this from mains power, which clears the history.
        QCOMPARE(m.monitor->drainHistory().size(), 2);
        QVERIFY(m.errors().isEmpty());
    }
};

QUELVAR_TEST(BatteryMonitorTest);
#include "BatteryMonitorTest.moc"
