/*
 * Checks when a ProcessMonitor switches its trigger on and off. Three rules can hold it on: a
 * running application with a watched bundle ID, a transient process ID until that process exits,
 * and a transient bundle ID while its application runs. Application launches and terminations act
 * on the monitor at once, whereas a process exit is delivered through the event loop, so those
 * tests drain posted events before looking. Machine collects the reported values, the log and the
 * number of application list changes. The list offered to pickers is tested last.
 */
#include "monitors/ProcessMonitor.h"
#include "platform/sim/SimProcessList.h"
#include "platform/sim/SimRunningApplications.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

namespace {

const QString kEditor = QStringLiteral("com.example.editor");
const QString kOn = QStringLiteral("Process trigger active=true");
const QString kOff = QStringLiteral("Process trigger active=false");

RunningApplication app(const std::optional<QString>& bundleID, const std::optional<QString>& name, qint32 pid,
    ActivationPolicy policy = ActivationPolicy::regular)
{
    return RunningApplication{bundleID, name, pid, policy, false};
}

struct Machine {
    SimRunningApplications applications;
    SimProcessList processes;
    // The same simulated list is passed for two parameters, so a test can look up both the signal
    // probes and the live exit watches on one object. The monitor is declared after its sources
    // and is therefore destroyed before them.
    ProcessMonitor monitor{applications, processes, processes};
    test::LogCapture log;
    QList<bool> changes;
    int runningAppsChanges = 0;

    Machine()
    {
        // Both handlers capture this, so a Machine must not be moved after construction.
        monitor.setOnChanged([this](bool active) { changes.append(active); });
        monitor.setOnRunningAppsChanged([this] { ++runningAppsChanges; });
    }

    void addProcess(qint32 pid, ProcessList::SignalProbe probe = ProcessList::SignalProbe::succeeded)
    {
        // The probe value is what the simulated list answers when the monitor tests whether this
        // process can be signalled.
        processes.addProcess({pid, "tool", std::nullopt, std::nullopt, probe});
    }
};

} // namespace

class ProcessMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void watchedApplicationTurnsTheTriggerOnWhileItRuns()
    {
        Machine m;
        m.monitor.setWatchedBundleIDs({kEditor, QStringLiteral("com.example.other")});
        QVERIFY(!m.monitor.isActive());

        m.applications.launch(app(QStringLiteral("com.example.mail"), "Mail", 10));
        QVERIFY(!m.monitor.isActive());
        m.applications.launch(app(kEditor, "Editor", 11));
        QVERIFY(m.monitor.isActive());
        // A second instance of the same application: when process 11 ends, 12 still matches, so
        // the trigger must stay on and no report is made until 12 ends too.
        m.applications.launch(app(kEditor, "Editor", 12));
        m.applications.terminate(11);
        QVERIFY(m.monitor.isActive());
        m.applications.terminate(12);
        QVERIFY(!m.monitor.isActive());

        QCOMPARE(m.changes, QList<bool>({true, false}));
        QCOMPARE(m.log.texts(QStringLiteral("ProcessMonitor")), QStringList({kOn, kOff}));
        // Every launch and termination, also those that change nothing.
        QCOMPARE(m.runningAppsChanges, 5);
    }

    void watchingAnApplicationThatRunsTurnsOnAtOnce()
    {
        Machine m;
        // Background and accessory applications count for the trigger, though the pickers
        // leave them out.
        m.applications.setApplications({app(kEditor, "Editor", 11, ActivationPolicy::prohibited)});
        // Setting the watched IDs evaluates the running applications right away in both
        // directions; no launch or termination is needed for the trigger to follow.
        m.monitor.setWatchedBundleIDs({kEditor});
        QVERIFY(m.monitor.isActive());
        m.monitor.setWatchedBundleIDs({});
        QVERIFY(!m.monitor.isActive());
        QCOMPARE(m.changes, QList<bool>({true, false}));
    }

    void applicationWithoutBundleIDMatchesNothing()
    {
        Machine m;
        m.applications.setApplications({app(std::nullopt, "Script", 20), app(QString(), "Tool", 21)});
        // Process 21 carries the same empty ID that is watched here, so a plain comparison would
        // match it. The empty transient ID must be dropped as well and not be kept as a watch.
        m.monitor.setWatchedBundleIDs({QString()});
        QVERIFY(!m.monitor.isActive());
        m.monitor.watchTransientBundleID(QString());
        QVERIFY(!m.monitor.isActive());
        QCOMPARE(m.monitor.transientBundleID(), std::nullopt);
    }

    void transientPIDKeepsTheTriggerOnUntilItsProcessExits()
    {
        Machine m;
        // The process has to be in the list before it is watched, since an ID whose probe fails is
        // dropped at once.
        m.addProcess(777);
        m.monitor.watchTransientPID(777);
        QVERIFY(m.monitor.isActive());
        QVERIFY(m.log.contains(QStringLiteral("Watching transient PID 777 until it exits"), LogLevel::info));

        m.processes.endProcess(777);
        QVERIFY(m.monitor.isActive()); // the exit arrives on a later turn of the event loop
        test::drainPostedEvents();
        QVERIFY(!m.monitor.isActive());
        // The exit clears the stored ID and releases the watch, so a later process with the same
        // number is not taken for this one.
        QCOMPARE(m.monitor.transientPID(), std::nullopt);
        QCOMPARE(m.processes.liveWatchCount(), 0);
        // The order counts: the reason is logged before the change of the trigger it causes, both
        // when it turns on and when it turns off.
        QCOMPARE(m.log.texts(QStringLiteral("ProcessMonitor")),
            QStringList({"Watching transient PID 777 until it exits", kOn, "Transient PID 777 exited", kOff}));
    }

    void unwatchablePIDIsDropped_data()
    {
        QTest::addColumn<qint32>("pid");
        QTest::addColumn<bool>("probed");
        QTest::newRow("zero") << 0 << false;
        QTest::newRow("negative") << -1 << false;
        // No process 999 was added, so its probe finds nothing, while 778 exists but refuses the
        // signal; both are probed once and then dropped.
        QTest::newRow("no such process") << 999 << true;
        QTest::newRow("another user's process") << 778 << true;
    }

    void unwatchablePIDIsDropped()
    {
        QFETCH(qint32, pid);
        QFETCH(bool, probed);
        Machine m;
        m.addProcess(778, ProcessList::SignalProbe::permissionDenied);
        m.monitor.watchTransientPID(pid);
        QVERIFY(!m.monitor.isActive());
        QCOMPARE(m.monitor.transientPID(), std::nullopt);
        QCOMPARE(m.processes.liveWatchCount(), 0);
        // Ids below 1 name process groups; they must never reach a signal.
        QCOMPARE(m.processes.callCount(SimProcessList::Call::probeSignal, pid), probed ? 1 : 0);
        // An ID that can't be watched is dropped without a log line.
        QVERIFY(m.log.texts().isEmpty());

        // The other rules still decide.
        m.applications.launch(app(kEditor, "Editor", 11));
        m.monitor.setWatchedBundleIDs({kEditor});
        // Watching a bad ID a second time must not switch off a trigger that the watched bundle ID
        // holds on.
        m.monitor.watchTransientPID(pid);
        QVERIFY(m.monitor.isActive());
    }

    void secondTransientPIDReplacesTheFirst()
    {
        Machine m;
        m.addProcess(701);
        m.addProcess(702);
        m.monitor.watchTransientPID(701);
        m.monitor.watchTransientPID(702);
        QCOMPARE(m.monitor.transientPID(), 702);
        // Only one watch is left, so the replacement has released the one on 701 and not just
        // forgotten its ID.
        QCOMPARE(m.processes.liveWatchCount(), 1);

        m.processes.endProcess(701);
        test::drainPostedEvents();
        // Calls the handler directly to stand for an exit already on its way when the watch was
        // replaced. It names 701 while 702 is stored, so it must be ignored.
        m.monitor.handleTransientPIDExit(701); // a late event of the first watch
        QVERIFY(m.monitor.isActive());
        QVERIFY(!m.log.contains(QStringLiteral("Transient PID 701 exited")));

        m.processes.endProcess(702);
        test::drainPostedEvents();
        QVERIFY(!m.monitor.isActive());
        // One true and one false: switching from 701 to 702 must not make the trigger go off and
        // on in between.
        QCOMPARE(m.changes, QList<bool>({true, false}));
    }

    void absentPIDEndsTheWatch()
    {
        Machine m;
        m.addProcess(703);
        m.monitor.watchTransientPID(703);
        // An absent ID means stop watching: the trigger goes off at once and the later exit of 703
        // leaves no log line.
        m.monitor.watchTransientPID(std::nullopt);
        QVERIFY(!m.monitor.isActive());
        QCOMPARE(m.processes.liveWatchCount(), 0);
        m.processes.endProcess(703);
        test::drainPostedEvents();
        QVERIFY(!m.log.contains(QStringLiteral("Transient PID 703 exited")));
    }

    void exitAfterTheMonitorIsGoneIsHarmless()
    {
        SimRunningApplications applications;
        SimProcessList processes;
        processes.addProcess({704, "tool", std::nullopt, std::nullopt, ProcessList::SignalProbe::succeeded});
        {
            ProcessMonitor monitor(applications, processes, processes);
            monitor.watchTransientPID(704);
        }
        // Destroying the monitor releases its exit watch. The exit and the launch that follow must
        // not reach it, so both of its sources are exercised after it is gone.
        QCOMPARE(processes.liveWatchCount(), 0);
        processes.endProcess(704);
        applications.launch(app(kEditor, "Editor", 11));
        test::drainPostedEvents();
    }

    void transientBundleIDLastsWhileItsApplicationRuns()
    {
        Machine m;
        const QString render = QStringLiteral("com.example.render");
        m.applications.launch(app(render, "Render", 50));
        m.monitor.watchTransientBundleID(render);
        QVERIFY(m.monitor.isActive());
        m.applications.terminate(50);
        QVERIFY(!m.monitor.isActive());
        // Unlike a watched bundle ID, a transient one is used up: it is cleared when its
        // application ends, and a later launch would not turn the trigger on again.
        QCOMPARE(m.monitor.transientBundleID(), std::nullopt);

        // No such application is running, so the ID is dropped at once instead of waiting for a
        // launch as a watched bundle ID does.
        m.monitor.watchTransientBundleID(QStringLiteral("com.example.absent"));
        QVERIFY(!m.monitor.isActive());
        QCOMPARE(m.monitor.transientBundleID(), std::nullopt);
        QCOMPARE(m.changes, QList<bool>({true, false}));
    }

    void listsRegularApplicationsOnceSortedByName()
    {
        Machine m;
        m.applications.setApplications({
            app(QStringLiteral("c"), "gamma", 3),
            app(QStringLiteral("a"), "alpha", 1),
            app(QStringLiteral("x"), "Agent", 7, ActivationPolicy::accessory),
            app(QStringLiteral("y"), "Daemon", 8, ActivationPolicy::prohibited),
            app(std::nullopt, "No identifier", 9),
            app(QStringLiteral("b"), "Beta", 2),
            app(QStringLiteral("a"), "alpha again", 4),
            app(QStringLiteral("s1"), "Same", 5),
            app(QStringLiteral("s2"), "same", 6),
            app(QStringLiteral("z"), std::nullopt, 10),
        });
        // Ten applications give six rows: the accessory one, the prohibited one, the one without
        // an identifier and the second "a" drop out, the first entry of an identifier being kept.
        // The order ignores case, so "Beta" stands between "alpha" and "gamma"; a missing name
        // becomes empty and sorts first, and for equal names s1 stays ahead of s2.
        const QList<RunningAppInfo> expected{
            {"z", "", 10},
            {"a", "alpha", 1},
            {"b", "Beta", 2},
            {"c", "gamma", 3},
            {"s1", "Same", 5},
            {"s2", "same", 6},
        };
        QCOMPARE(m.monitor.runningApplications(), expected);
    }
};

QUELVAR_TEST(ProcessMonitorTest);
#include "ProcessMonitorTest.moc"
