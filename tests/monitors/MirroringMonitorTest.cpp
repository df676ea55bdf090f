/*
 * Checks how a MirroringMonitor turns display reconfiguration callbacks into reports of mirroring
 * going on or off. Most tests follow one path: Desk::setMirrored() changes the simulated state
 * silently, reconfigure() delivers a callback, and test::drainPostedEvents() runs the check that
 * the callback posted. Without that last step no report can arrive, which several tests use to
 * show that the check is deferred. The limit on the displays looked at is tested on a monitor of
 * its own.
 */
#include "monitors/MirroringMonitor.h"
#include "platform/sim/SimDisplayConfiguration.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <memory>
#include <thread>

using namespace quelvar;

namespace {

using SimDisplay = SimDisplayConfiguration::Display;
constexpr quint32 kBegin = DisplayConfiguration::kBeginConfigurationFlag;
constexpr quint32 kMirror = DisplayConfiguration::kMirrorFlag;

// A built-in display (1) and a projector (2).
struct Desk {
    SimDisplayConfiguration displays;
    std::unique_ptr<MirroringMonitor> monitor;
    QList<bool> reports;

    explicit Desk(bool mirrored = false)
    {
        // The state has to be in place before the monitor is made, because the constructor takes
        // its starting value from it without a report.
        setMirrored(mirrored);
        monitor = std::make_unique<MirroringMonitor>(displays);
        monitor->setOnChanged([this](bool value) { reports.append(value); });
    }

    void setMirrored(bool mirrored) { displays.setDisplays({{1, mirrored}, {2, mirrored}}); }
};

} // namespace

class MirroringMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void creationTakesTheValueWithoutReporting()
    {
        Desk desk(true);
        QVERIFY(desk.monitor->isMirroring());
        QCOMPARE(desk.displays.registrationCount(), 1);
        test::drainPostedEvents();
        QVERIFY(desk.reports.isEmpty());
    }

    void mirroringIsReportedAfterTheChangeNotAtItsNotice()
    {
        Desk desk;
        desk.setMirrored(true);
        // The displays already read as mirrored at this point, so a check made on a begin notice
        // would report true too early. The second notice carries the mirror flag as well, and the
        // begin flag must still win.
        desk.displays.reconfigure(1, kBegin);
        desk.displays.reconfigure(2, kBegin | kMirror);
        test::drainPostedEvents();
        QVERIFY(desk.reports.isEmpty());

        desk.displays.reconfigure(1, kMirror);
        QVERIFY(desk.reports.isEmpty()); // the check runs on a later turn of the main loop
        test::drainPostedEvents();
        QCOMPARE(desk.reports, QList<bool>{true});
    }

    void burstOfCallbacksReportsOnce()
    {
        Desk desk;
        desk.setMirrored(true);
        // The expression alternates between displays 2 and 1, giving six callbacks before the
        // event loop turns once. Together they must lead to a single report.
        for (quint32 display = 1; display <= 6; ++display)
            desk.displays.reconfigure(display % 2 + 1, kMirror | DisplayConfiguration::kSetModeFlag);
        test::drainPostedEvents();
        QCOMPARE(desk.reports, QList<bool>{true});

        // An arrangement change that leaves mirroring as it is reports nothing.
        desk.displays.reconfigure(2, DisplayConfiguration::kMovedFlag);
        test::drainPostedEvents();
        desk.setMirrored(false);
        desk.displays.reconfigure(2, DisplayConfiguration::kUnMirrorFlag);
        test::drainPostedEvents();
        QCOMPARE(desk.reports, QList<bool>({true, false}));
    }

    void onlyTheFirstSixteenOnlineDisplaysCount_data()
    {
        QTest::addColumn<int>("mirroredPosition");
        QTest::addColumn<bool>("expected");
        QTest::newRow("first") << 1 << true;
        QTest::newRow("sixteenth") << 16 << true;
        // The seventeenth display is the only mirrored one in its row, yet the answer is false
        // because it lies beyond the sixteen asked for.
        QTest::newRow("seventeenth") << 17 << false;
    }

    void onlyTheFirstSixteenOnlineDisplaysCount()
    {
        QFETCH(int, mirroredPosition);
        QFETCH(bool, expected);
        QList<SimDisplay> wall;
        // Ids run from 101 to 120, so an id can't be mistaken for a position in the list.
        for (int position = 1; position <= 20; ++position)
            wall.append({static_cast<quint32>(100 + position), position == mirroredPosition});
        SimDisplayConfiguration displays;
        displays.setDisplays(wall);
        MirroringMonitor monitor(displays);
        QCOMPARE(monitor.isMirroring(), expected);
        QCOMPARE(displays.lastRequestedMaximum(), std::optional<quint32>(16));
        // The walk stops at the first display in a mirror set.
        QCOMPARE(displays.mirrorQueries().size(), expected ? mirroredPosition : 16);
    }

    void callbackFromAnotherThreadChecksOnTheMainThread()
    {
        Desk desk;
        desk.setMirrored(true);
        std::thread server([&desk] { desk.displays.reconfigure(1, kMirror); });
        // Joining first makes sure the callback has returned, so the empty list below shows that
        // it only posted the check and did not report from its own thread.
        server.join();
        QVERIFY(desk.reports.isEmpty());
        test::drainPostedEvents();
        QCOMPARE(desk.reports, QList<bool>{true});
    }

    void callbacksEndWithTheMonitor()
    {
        Desk desk;
        desk.setMirrored(true);
        desk.displays.reconfigure(1, kMirror); // a check is pending when the monitor goes
        desk.monitor.reset();
        QCOMPARE(desk.displays.registrationCount(), 0);
        test::drainPostedEvents();
        // The first drain covers the check left pending by the destroyed monitor; this call covers
        // a callback that comes after its registration is gone.
        desk.displays.reconfigure(1, kMirror);
        test::drainPostedEvents();
        QVERIFY(desk.reports.isEmpty());
        // A call without a monitor is ignored.
        MirroringMonitor::displayCallback(1, kMirror, nullptr);
    }
};

QUELVAR_TEST(MirroringMonitorTest);
#include "MirroringMonitorTest.moc"
