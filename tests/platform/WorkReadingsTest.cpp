/*
 * Checks the readers of processor ticks, processor time per process and network interfaces in two
 * ways. Prepared folders passed to the constructors allow exact values and broken input; readers
 * made without a folder read this machine, where only relations that hold on any machine are
 * compared. For the live processor tests the process first uses up a measured amount of processor
 * time between two readings, so that the counters have to move.
 */
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "platform/linux/ProcStatProcessorLoad.h"
#include "platform/linux/ProcfsProcessList.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <ctime>

#include <unistd.h>

using namespace quelvar;
using test::writeFile;

namespace {

// A stat record whose fields 4 to 13 are filler, with the given user and system ticks (fields 14
// and 15) followed by the usual rest.
QByteArray statLine(const QByteArray& comm, const QByteArray& userTicks, const QByteArray& systemTicks)
{
    QByteArray line = "300 (" + comm + ") R";
    // Each filler value equals its field number, so a reader that is off by one gets a wrong sum:
    // "render", 250 and 50 give "300 (render) R 4 5 ... 13 250 50 0 0 20 ...", and fields 13 and
    // 14 would add up to 263, not 300.
    for (int field = 4; field <= 13; ++field)
        line += " " + QByteArray::number(field);
    return line + " " + userTicks + " " + systemTicks + " 0 0 20 0 1 0 12345 4096 100\n";
}

// Processor time of all threads of this process; time spent waiting or sleeping does not count.
quint64 ownProcessorNanoseconds()
{
    timespec time{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return quint64(time.tv_sec) * 1'000'000'000 + quint64(time.tv_nsec);
}

// Keeps a processor busy until this process has used `milliseconds` of processor time, however
// loaded the machine is.
void burnProcessor(int milliseconds)
{
    // For 50 milliseconds the target is the present reading plus 50,000,000 ns.
    const quint64 until = ownProcessorNanoseconds() + quint64(milliseconds) * 1'000'000;
    volatile quint64 sink = 0;
    while (ownProcessorNanoseconds() < until)
        sink = sink + 1;
}

} // namespace

class WorkReadingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows with an error have an empty tick list, which the test takes as "no reading expected".
    // In the row beyond 32 bits, 4294967306 is 2^32 + 10 and 8589934593 is 2^33 + 1, so 10 and 1
    // remain.
    void processorTicksFromProcStat_data()
    {
        QTest::addColumn<QByteArray>("stat"); // empty: no file
        QTest::addColumn<int>("error");
        QTest::addColumn<QList<quint32>>("ticks"); // user, nice, system, idle

        // Only the first four numbers of the total line count; the later ones and the line of cpu0
        // must not change the result.
        QTest::newRow("plain") << QByteArray("cpu  10 20 30 40 50 60 70 0 0 0\ncpu0 5 10 15 20 0 0 0 0 0 0\nintr 1 2\n") << 0
                               << QList<quint32>{10, 20, 30, 40};
        // Counters beyond 32 bits keep their low 32 bits.
        QTest::newRow("beyond 32 bits") << QByteArray("cpu  4294967306 1 8589934593 3\n") << 0 << QList<quint32>{10, 1, 1, 3};
        QTest::newRow("no file") << QByteArray() << ENOENT << QList<quint32>{};
        QTest::newRow("too few numbers") << QByteArray("cpu  1 2 3\n") << EINVAL << QList<quint32>{};
        QTest::newRow("not a number") << QByteArray("cpu  1 2 x3 4\n") << EINVAL << QList<quint32>{};
        // The total has to be the first line: a valid one further down is not searched for.
        QTest::newRow("another line first") << QByteArray("intr 1 2 3 4 5\ncpu  1 2 3 4\n") << EINVAL << QList<quint32>{};
        // "cpu0" begins like the total's label but counts a single processor, so a mere prefix
        // match would be wrong.
        QTest::newRow("a processor's line") << QByteArray("cpu0 1 2 3 4\n") << EINVAL << QList<quint32>{};
    }

    void processorTicksFromProcStat()
    {
        QFETCH(QByteArray, stat);
        QFETCH(int, error);
        QFETCH(QList<quint32>, ticks);

        QTemporaryDir root;
        if (!stat.isEmpty())
            writeFile(root.filePath("stat"), stat);
        const auto reading = ProcStatProcessorLoad(QFile::encodeName(root.path())).ticks();
        QCOMPARE(reading.error, error);
        // Checked before the values, so a reading that should have failed is caught here and
        // ticks[0] to ticks[3] are not taken from an empty list.
        QCOMPARE(reading.ticks.has_value(), !ticks.isEmpty());
        if (reading.ticks)
            QCOMPARE(*reading.ticks, (ProcessorLoad::Ticks{ticks[0], ticks[1], ticks[2], ticks[3]}));
    }

    void processorTicksOfThisMachine()
    {
        const ProcStatProcessorLoad load;
        QVERIFY(load.activeProcessorCount() >= 1);
        const auto before = load.ticks();
        QVERIFY(before.ticks);
        burnProcessor(50);
        const auto after = load.ticks();
        QVERIFY(after.ticks);
        // Compares for a difference, not for growth, because counters cut to 32 bits can wrap to a
        // smaller value. User and system are added since the work may be booked under either.
        QVERIFY(after.ticks->user + after.ticks->system != before.ticks->user + before.ticks->system);
    }

    void processorTimeOfAProcess_data()
    {
        QTest::addColumn<QByteArray>("stat");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<quint64>("ticks");

        QTest::newRow("user and system") << statLine("render", "250", "50") << true << quint64(300);
        // The name itself holds ") (", so it ends at the last closing parenthesis; stopping at the
        // first would shift the fields after it.
        QTest::newRow("name with parentheses and spaces") << statLine("a) (b 1 2", "7", "0") << true << quint64(7);
        // The numbers after R fill fields 4 to 14, so the user ticks are there (11) but the system
        // ticks are missing; half a sum must not be reported.
        QTest::newRow("cut short") << QByteArray("300 (render) R 1 2 3 4 5 6 7 8 9 10 11") << false << quint64(0);
        QTest::newRow("not a number") << statLine("render", "25x", "50") << false << quint64(0);
        QTest::newRow("no name") << QByteArray("300 render R") << false << quint64(0);
    }

    void processorTimeOfAProcess()
    {
        QFETCH(QByteArray, stat);
        QFETCH(bool, readable);
        QFETCH(quint64, ticks);

        QTemporaryDir root;
        writeFile(root.filePath("stat"), "btime 1700000000\n");
        writeFile(root.filePath("300/stat"), stat);
        // Read when the stat file is root's, as it is when tests run as root.
        const QByteArray uid = QByteArray::number(::geteuid());
        // The four ids are the real, effective, saved and file system user; all are the same here.
        writeFile(root.filePath("300/status"), "Name:\trender\nPPid:\t1\nUid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid + "\n");
        const ProcfsProcessList processes(QFile::encodeName(root.path()));
        const auto time = processes.cpuTime(300);
        // Ticks become nanoseconds through the system's tick rate: 300 ticks at 100 per second are
        // 300 * 1,000,000,000 / 100 = 3,000,000,000 ns.
        QCOMPARE(time.has_value(), readable);
        if (readable)
            QCOMPARE(*time, (ProcessList::CpuTime{quint32(::geteuid()), ticks * 1'000'000'000 / quint64(::sysconf(_SC_CLK_TCK))}));
        // There is no folder for 301 or 0 under this root; the answer is no value, not a time of
        // zero.
        QCOMPARE(processes.cpuTime(301), std::nullopt);
        QCOMPARE(processes.cpuTime(0), std::nullopt);
    }

    void processorTimeOfThisProcess()
    {
        const ProcfsProcessList processes;
        const qint32 self = qint32(::getpid());
        const auto before = processes.cpuTime(self);
        QVERIFY(before);
        QCOMPARE(before->uid, quint32(::geteuid()));
        burnProcessor(100);
        const auto after = processes.cpuTime(self);
        QVERIFY(after);
        QVERIFY2(after->nanoseconds >= before->nanoseconds + 50'000'000, "100 ms of work shows as at least 50 ms (the kernel counts in clock ticks)");
    }

    void interfacesOfThisMachine()
    {
        // Loopback has no device behind it, so it is never a physical link.
        const QList<NetworkInterfaces::OutputCounter> counters = LinuxNetworkInterfaces().outputCounters();
        const auto loopback = std::find_if(counters.cbegin(), counters.cend(), [](const auto& c) { return c.name == QLatin1String("lo"); });
        // Has to come before the next line, which dereferences the iterator.
        QVERIFY(loopback != counters.cend());
        QVERIFY(!loopback->isPhysical);
        for (const NetworkInterfaces::OutputCounter& counter : counters)
            QCOMPARE(counter.isPhysical, QDir(QStringLiteral("/sys/class/net/%1/device").arg(counter.name)).exists());
    }

    void physicalLinksHaveADevice()
    {
        // A prepared interface folder in which loopback has a device behind it, as an adapter does.
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("lo/device")));
        const QList<NetworkInterfaces::OutputCounter> counters = LinuxNetworkInterfaces(QFile::encodeName(root.path())).outputCounters();
        // Other interfaces that are listed have no folder under this root, so only loopback may
        // count as physical.
        for (const NetworkInterfaces::OutputCounter& counter : counters)
            QCOMPARE(counter.isPhysical, counter.name == QLatin1String("lo"));
        // The loop above checks nothing when the list is empty; this makes sure that a physical
        // link was really seen.
        QVERIFY(std::any_of(counters.cbegin(), counters.cend(), [](const auto& c) { return c.isPhysical; }));
    }
};

QUELVAR_TEST(WorkReadingsTest);
#include "WorkReadingsTest.moc"
