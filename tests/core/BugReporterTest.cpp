/*
 * Checks the label and value pairs that BugReporter::diagnosticsState builds from a real AppState
 * and the readings passed to it. The idle case compares the whole list and so fixes the labels and
 * their order; the busy case relies on that order and picks values by index.
 */
#include "core/BugReporter.h"
#include "core/WorkTriggerStatus.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

using Lines = QList<std::pair<QString, QString>>;

// The report's "Live state" lines, read from the real state object.
class BugReporterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsAnIdleDesktop()
    {
        AppStateFixture fixture;
        AppState& state = fixture.build();
        // The last argument says there is no battery, so the line reads none and the 100 does not
        // show up.
        fixture.setBattery(100, true, false);
        // Empty readings are allowed: the two lid lines that depend on them then say unknown
        // instead of no.
        QCOMPARE(BugReporter::diagnosticsState(state, {}),
                 (Lines{{"isActive", "no"},
                        {"activeReasons", ""},
                        {"workStatus", "WorkTriggerStatus(phase: off, sample: WorkSample(processes: [], uploadBytesPerSecond: nil))"},
                        {"isLidClosed", "no"},
                        {"lid closing sleeps", "unknown"},
                        {"sleep disabled with the lid closed", "unknown"},
                        {"battery", "none"},
                        {"DavivUzadadu installed", "no"},
                        {"may put the machine to sleep", "granted"}}));
    }

    void readsABusyLaptop()
    {
        AppStateFixture fixture;
        AppState& state = fixture.build();
        fixture.davivUzadadu->installed = true;
        fixture.setBattery(87, false);
        fixture.setLidClosed(true);
        // The quotes in the process name must come out escaped in the report, and the upload rate
        // unrounded.
        fixture.setWorkStatus({WorkPhase::working(), WorkSample{{WorkingProcess{42, QStringLiteral("cc \"1\""), QStringLiteral("/usr/bin/cc")}}, 1536.5}});
        fixture.startManualSession(Duration::indefinite());
        fixture.sim.rootPowerDomain.setProperty(QStringLiteral("SleepDisabled"), true);
        BugReporter::Readings readings{[] { return false; }, &fixture.sim.rootPowerDomain};
        const Lines lines = BugReporter::diagnosticsState(state, readings);
        // value() returns an empty pair for an index past the end, so a missing line fails the
        // comparison instead of stopping the program.
        QCOMPARE(lines.value(0), (std::pair<QString, QString>{"isActive", "yes"}));
        QVERIFY(lines.value(1).second.contains(QStringLiteral("manual")));
        QCOMPARE(lines.value(2).second, QStringLiteral("WorkTriggerStatus(phase: working, sample: WorkSample(processes: "
                                                       "[WorkingProcess(pid: 42, name: \"cc \\\"1\\\"\", path: \"/usr/bin/cc\")], "
                                                       "uploadBytesPerSecond: 1536.5))"));
        QCOMPARE(lines.value(3).second, QStringLiteral("yes"));
        QCOMPARE(lines.value(4).second, QStringLiteral("no"));
        QCOMPARE(lines.value(5).second, QStringLiteral("yes"));
        QCOMPARE(lines.value(6).second, QStringLiteral("87%, AC no"));
        QCOMPARE(lines.value(7).second, QStringLiteral("yes"));
    }
};

QUELVAR_TEST(BugReporterTest);
#include "BugReporterTest.moc"
