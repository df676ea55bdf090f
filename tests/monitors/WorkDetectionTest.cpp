#include "monitors/WorkDetection.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

namespace {

using Times = QHash<qint32, quint64>;
// The interfaces' byte counters of one reading, as a table's column: a list, since a QHash column
// has Qt compare two hashes in code that the optimiser of a release build takes for a possible null
// dereference (a false alarm inside Qt's hash, which -Werror turns into a failed build).
using Counters = QList<std::pair<QString, quint32>>;

QHash<QString, quint32> byInterface(const Counters& counters)
{
    return {counters.cbegin(), counters.cend()};
}

constexpr quint64 kSecond = 1'000'000'000;

} // namespace

class WorkDetectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void machineBusyGate_data()
    {
        QTest::addColumn<quint32>("busyBefore");
        QTest::addColumn<quint32>("totalBefore");
        QTest::addColumn<quint32>("busyAfter");
        QTest::addColumn<quint32>("totalAfter");
        QTest::addColumn<int>("cores");
        QTest::addColumn<bool>("busy");

        QTest::newRow("half of one core") << 0u << 0u << 50u << 100u << 1 << true;
        QTest::newRow("under half of one core") << 0u << 0u << 49u << 100u << 1 << false;
        // 0.6 core of eight is enough on its own.
        QTest::newRow("0.6 core of 8") << 0u << 0u << 60u << 800u << 8 << true;
        QTest::newRow("0.4 core of 8") << 0u << 0u << 40u << 800u << 8 << false;
        QTest::newRow("no time passed") << 10u << 100u << 10u << 100u << 4 << false;
        // Both counters wrapped past 2^32 between the readings.
        QTest::newRow("wrapped counters") << 0xFFFF'FFF0u << 0xFFFF'FFC0u << 0x0000'0040u << 0x0000'0024u << 1 << true;
    }

    void machineBusyGate()
    {
        QFETCH(quint32, busyBefore);
        QFETCH(quint32, totalBefore);
        QFETCH(quint32, busyAfter);
        QFETCH(quint32, totalAfter);
        QFETCH(int, cores);
        QFETCH(bool, busy);
        QCOMPARE(WorkDetection::machineBusy({busyBefore, totalBefore}, {busyAfter, totalAfter}, cores), busy);
    }

    void ticksSumWrapAround()
    {
        const auto ticks = WorkDetection::CPUTicks::from({0xFFFF'FFFFu, 2, 3, 0xFFFF'FFF0u});
        QCOMPARE(ticks.busy, 4u);
        QCOMPARE(ticks.total, 0xFFFF'FFF4u);
    }

    void heavyProcessesUseHalfACore()
    {
        const Times before{{10, 0}, {11, 5 * kSecond}, {12, 100}, {13, 9 * kSecond}, {14, 0}};
        const Times after{
            {10, 6 * kSecond / 10}, // 60 % of a core over one second
            {11, 5 * kSecond + kSecond / 2}, // exactly half a core
            {12, 100 + kSecond / 2 - 1}, // just under half
            {13, 1 * kSecond}, // went backwards: the pid was reused
            {20, 5 * kSecond}, // new since the earlier reading
        };
        QCOMPARE(WorkDetection::cpuHeavyPIDs(before, after, kSecond), (QSet<qint32>{10, 11}));
        QCOMPARE(WorkDetection::cpuHeavyPIDs(before, after, 0), QSet<qint32>());
    }

    void uploadRate_data()
    {
        QTest::addColumn<Counters>("before");
        QTest::addColumn<Counters>("after");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("rate");

        const QString en0 = QStringLiteral("en0");
        const QString en1 = QStringLiteral("en1");
        QTest::newRow("sums interfaces over the interval")
            << Counters{{en0, 1000}, {en1, 50}} << Counters{{en0, 3000}, {en1, 250}} << 2.0 << 1100.0;
        QTest::newRow("a wrap past 2^32 adds its true increase")
            << Counters{{en0, 0xFFFF'FF00u}} << Counters{{en0, 0x100u}} << 1.0 << 512.0;
        // The interface was created again (a replugged adapter): its counter restarted from 0, so
        // what it shows is what it sent, not almost 4 GiB.
        QTest::newRow("a reset counts from zero") << Counters{{en0, 5'000'000}} << Counters{{en0, 3000}} << 1.0 << 3000.0;
        QTest::newRow("a drop from exactly 2^31 is a reset")
            << Counters{{en0, 0x8000'0000u}} << Counters{{en0, 100}} << 1.0 << 100.0;
        QTest::newRow("an interface first seen later adds nothing")
            << Counters{{en0, 100}} << Counters{{en0, 100}, {en1, 9'000'000}} << 1.0 << 0.0;
        QTest::newRow("an interface gone adds nothing") << Counters{{en0, 100}, {en1, 5}} << Counters{{en1, 5}} << 1.0 << 0.0;
        QTest::newRow("no time passed") << Counters{{en0, 0}} << Counters{{en0, 1000}} << 0.0 << 0.0;
        QTest::newRow("time went back") << Counters{{en0, 0}} << Counters{{en0, 1000}} << -1.0 << 0.0;
    }

    void uploadRate()
    {
        QFETCH(Counters, before);
        QFETCH(Counters, after);
        QFETCH(double, elapsed);
        QFETCH(double, rate);
        QCOMPARE(WorkDetection::uploadRate(byInterface(before), byInterface(after), elapsed), rate);
    }

    void workingProcessesLeaveOutTheSystemAndThisProgram()
    {
        const QHash<qint32, WorkDetection::Identification> known{
            {100, {QStringLiteral("backupd"), QStringLiteral("/usr/libexec/backupd")}},
            {101, {QStringLiteral("Music"), QStringLiteral("/System/Applications/Music.app/Contents/MacOS/Music")}},
            {102, {QStringLiteral("Photos"), QStringLiteral("/System/Volumes/Preboot/Cryptexes/App/System/Applications/Photos.app/P")}},
            {103, {QStringLiteral("kernel_task"), QStringLiteral("/System/Library/kernel")}},
            {104, {QStringLiteral("launchd"), QStringLiteral("/sbin/launchd")}},
            {105, {QStringLiteral("no path"), QString()}},
            {106, {QStringLiteral("cron"), QStringLiteral("/usr/sbin/cron")}},
            {107, {QStringLiteral("render"), QStringLiteral("/opt/tools/render")}},
            {108, {QStringLiteral("Helper"), QStringLiteral("/Library/Apple/helper")}},
            {42, {QStringLiteral("Quelvar"), QStringLiteral("/opt/quelvar/bin/quelvar")}},
        };
        QList<qint32> asked;
        const auto identify = [&](qint32 pid) -> std::optional<WorkDetection::Identification> {
            asked.append(pid);
            const auto it = known.constFind(pid);
            return it == known.cend() ? std::nullopt : std::optional(*it);
        };

        const auto processes = WorkDetection::workingProcesses(
            {100, 101, 102, 103, 104, 105, 42, 0, -3, 999}, {106, 107, 108, 101}, 42, identify);
        QCOMPARE(processes,
            (QList<WorkingProcess>{
                {101, QStringLiteral("Music"), known[101].path},
                {102, QStringLiteral("Photos"), known[102].path},
                {107, QStringLiteral("render"), known[107].path},
            }));
        // This program and ids the kernel reserves are not even looked up; the union asks once.
        QVERIFY(!asked.contains(42) && !asked.contains(0) && !asked.contains(-3));
        QCOMPARE(asked.count(101), 1);
    }

    void workingProcessesSortByNameWithoutCase()
    {
        const auto identify = [](qint32 pid) -> std::optional<WorkDetection::Identification> {
            static const QHash<qint32, QString> names{{1, "beta"}, {2, "Alpha"}, {3, "alpha"}, {4, "Gamma"}, {5, "ALPHA"}};
            return WorkDetection::Identification{names[pid], QStringLiteral("/opt/") + names[pid]};
        };
        QList<qint32> order;
        for (const WorkingProcess& process : WorkDetection::workingProcesses({4, 5, 1}, {3, 2}, 0, identify))
            order.append(process.pid);
        // Names equal without case keep pid order.
        QCOMPARE(order, (QList<qint32>{2, 3, 5, 1, 4}));
    }
};

QUELVAR_TEST(WorkDetectionTest);
#include "WorkDetectionTest.moc"
