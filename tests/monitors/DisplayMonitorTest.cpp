/*
 * Drives a DisplayMonitor from simulated screens and checks that its change handler hears only of
 * moves between at most one screen and more than one. The screens are built first and outlive the
 * monitor, which is constructed on them. A test then changes the screens and compares the values
 * the handler collected with the expected list.
 */
#include "monitors/DisplayMonitor.h"
#include "platform/sim/SimScreens.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

class DisplayMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void screenCountChangesReportOnlyAcrossOne_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<QList<bool>>("reports");
        QTest::newRow("second screen attached") << 1 << 2 << QList<bool>{true};
        // Both 2 and 3 screens mean an external display, so the value stays true and nothing is
        // reported; 1 and 0 likewise both mean false.
        QTest::newRow("third screen attached") << 2 << 3 << QList<bool>{};
        QTest::newRow("down to one at once") << 3 << 1 << QList<bool>{false};
        QTest::newRow("rearranged, same count") << 2 << 2 << QList<bool>{};
        QTest::newRow("no screen at all") << 1 << 0 << QList<bool>{};
        QTest::newRow("from none to two") << 0 << 2 << QList<bool>{true};
    }

    void screenCountChangesReportOnlyAcrossOne()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(QList<bool>, reports);
        SimScreens screens;
        screens.setScreenCount(before);
        DisplayMonitor monitor(screens);
        QCOMPARE(monitor.hasExternalDisplay(), before > 1);
        QList<bool> seen;
        monitor.setOnChanged([&seen](bool value) { seen.append(value); });

        screens.setScreenCount(after);
        // Neither call alters the count, so a monitor that reported per notice instead of per
        // change of value would append extra entries.
        screens.rearrange();
        screens.rearrange();
        QCOMPARE(seen, reports);
        QCOMPARE(monitor.hasExternalDisplay(), after > 1);
    }

    void attachingAndDetachingOneAtATime()
    {
        SimScreens screens;
        DisplayMonitor monitor(screens);
        QList<bool> seen;
        monitor.setOnChanged([&seen](bool value) { seen.append(value); });
        screens.attach();
        screens.attach();
        screens.detach();
        screens.detach();
        // Four steps give two reports, because one attach and one detach leave the count on the
        // same side of the boundary.
        QCOMPARE(seen, QList<bool>({true, false}));
    }

    void noticesStopWithTheMonitor()
    {
        SimScreens screens;
        int calls = 0;
        {
            DisplayMonitor monitor(screens);
            monitor.setOnChanged([&calls](bool) { ++calls; });
        }
        // The counter outlives the monitor, so a notice still delivered after its destruction
        // would show here.
        screens.attach();
        QCOMPARE(calls, 0);
    }
};

QUELVAR_TEST(DisplayMonitorTest);
#include "DisplayMonitorTest.moc"
