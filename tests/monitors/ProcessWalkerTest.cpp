#include "foundation/MainThread.h"
#include "monitors/ProcessWalker.h"
#include "platform/sim/SimPlatform.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QThread>

#include <memory>

using namespace quelvar;

namespace {

struct Machine {
    SimPlatform sim;

    Machine()
    {
        sim.processes.addProcess({100, "render", QByteArray("/opt/render"), std::nullopt, ProcessList::SignalProbe::succeeded,
            ProcessList::CpuTime{501, 7}});
    }
    int tableReads() const { return sim.processes.callCount(SimProcessList::Call::records, 0); }
};

// Reads through `walker` inline and returns the snapshot's time and size.
std::pair<quint64, qsizetype> readNow(ProcessWalker& walker)
{
    std::pair<quint64, qsizetype> seen;
    walker.read<std::pair<quint64, qsizetype>>([](const ProcessSnapshot& snapshot) { return std::pair{snapshot.takenAt, snapshot.records.size()}; },
        nullptr, [&seen](std::pair<quint64, qsizetype> read) { seen = read; });
    return seen;
}

} // namespace

class ProcessWalkerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onePassServesTheReadersOfAMoment_data()
    {
        QTest::addColumn<double>("awake"); // seconds between the two reads, awake
        QTest::addColumn<double>("asleep"); // and asleep
        QTest::addColumn<int>("passes");

        QTest::newRow("same moment") << 0.0 << 0.0 << 1;
        QTest::newRow("within half a second") << 0.4 << 0.0 << 1;
        QTest::newRow("half a second later") << 0.5 << 0.0 << 2;
        // The suspending clock stood still, but the table is an hour old.
        QTest::newRow("across a sleep") << 0.0 << 3600.0 << 2;
    }

    void onePassServesTheReadersOfAMoment()
    {
        QFETCH(double, awake);
        QFETCH(double, asleep);
        QFETCH(int, passes);

        Machine m;
        ProcessWalker walker(m.sim.processes, m.sim.clock, ProcessWalker::Mode::inlined);
        QCOMPARE(m.tableReads(), 0); // nothing is read before a reader asks
        const auto first = readNow(walker);
        QCOMPARE(first.second, 1);
        m.sim.advance(awake);
        m.sim.clock.sleep(asleep);
        const auto second = readNow(walker);
        QCOMPARE(walker.passCount(), passes);
        QCOMPARE(m.tableReads(), passes);
        // A shared pass is the same pass, dated when it was made.
        QCOMPARE(second.first, passes == 1 ? first.first : first.first + quint64(awake * 1e9));
    }

    void backgroundPassRunsOffTheMainThread()
    {
        Machine m;
        ProcessWalker walker(m.sim.processes, m.sim.clock, ProcessWalker::Mode::background);
        QList<bool> onMainThread;
        QObject receiver;
        for (int reader = 0; reader < 2; ++reader) {
            walker.read<bool>([](const ProcessSnapshot&) { return MainThread::isCurrent(); }, &receiver,
                [&onMainThread](bool walkedOnMain) { onMainThread.append({walkedOnMain, MainThread::isCurrent()}); });
        }
        // Nothing is answered inside the call.
        QVERIFY(onMainThread.isEmpty());
        QVERIFY(test::waitUntil([&] { return onMainThread.size() == 4; }));
        QCOMPARE(onMainThread, (QList<bool>{false, true, false, true}));
        QCOMPARE(walker.passCount(), 1);
    }

    void answerForAReceiverThatIsGoneIsDropped()
    {
        Machine m;
        ProcessWalker walker(m.sim.processes, m.sim.clock, ProcessWalker::Mode::background);
        int dropped = 0;
        auto gone = std::make_unique<QObject>();
        walker.read<int>([](const ProcessSnapshot&) { return 1; }, gone.get(), [&dropped](int) { ++dropped; });
        gone.reset();
        // Answers come in the order asked, so once the next one is in, the first is settled.
        QObject receiver;
        bool answered = false;
        walker.read<int>([](const ProcessSnapshot&) { return 1; }, &receiver, [&answered](int) { answered = true; });
        QVERIFY(test::waitUntil([&] { return answered; }));
        QCOMPARE(dropped, 0);
    }
};

QUELVAR_TEST(ProcessWalkerTest);
#include "ProcessWalkerTest.moc"
