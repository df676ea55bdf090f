/*
 * Drives the watchdog through arm, disarm and destruction, then reads the launcher's child records
 * and the captured log to see what happened. Arming keeps at most one live shell waiting on its
 * lifeline. Disarming ends that shell without effect, whereas destroying an armed watchdog lets it
 * run its command. The launcher or simulated platform is declared before the watchdog in each
 * test, so it outlives the watchdog and its records can still be read afterwards.
 */
#include "platform/sim/SimLifelineLauncher.h"
#include "platform/sim/SimPlatform.h"
#include "services/DisableSleepWatchdog.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <memory>

using namespace quelvar;

// The watchdog's decisions on simulated lifeline children: what it starts, when it starts anew,
// and that stopping always comes before letting go of the lifeline. The real shells are in
// tests/platform/LifelineTest.
class DisableSleepWatchdogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void armStartsTheShellThatClearsTheFlag()
    {
        SimLifelineLauncher launcher;
        DisableSleepWatchdog watchdog(launcher);
        test::LogCapture log;
        QVERIFY(watchdog.arm());
        // Arming again while the shell lives succeeds without starting another: one child and one
        // log line are expected below.
        QVERIFY(watchdog.arm());
        const auto children = launcher.children();
        QCOMPARE(children.size(), 1);
        QCOMPARE(children[0].path, QStringLiteral("/bin/sh"));
        // The shell blocks in read until a line or the end of its input arrives. At end of input
        // read fails, so the semicolon matters: with && the command would be skipped. The -n
        // option makes sudo fail rather than prompt for a password.
        QCOMPARE(children[0].arguments,
            QStringList({"-c", "read _; exec /usr/bin/sudo -n /usr/bin/pmset -a disablesleep 0"}));
        QCOMPARE(log.texts(QStringLiteral("DavivUzadadu")), QStringList{QStringLiteral("disablesleep watchdog armed (pid 7000)")});
        QVERIFY(log.contains(QStringLiteral("disablesleep watchdog armed (pid 7000)"), LogLevel::info));
    }

    void disarmStopsTheShellBeforeLettingGoOfTheLifeline()
    {
        SimLifelineLauncher launcher;
        DisableSleepWatchdog watchdog(launcher);
        // Disarming before any arm is allowed and starts nothing.
        watchdog.disarm();
        QVERIFY(launcher.children().isEmpty());
        QVERIFY(watchdog.arm());
        watchdog.disarm();
        const auto child = launcher.children().at(0);
        QVERIFY(child.stopped);
        QVERIFY(child.lifelineClosed);
        // This is what proves the order. Had the lifeline closed while the shell was still
        // running, the shell would have acted.
        QVERIFY(!child.acted);
        QVERIFY(watchdog.arm());
        // The launcher keeps records of ended children, so the count is 2 although only the second
        // shell is live.
        QCOMPARE(launcher.children().size(), 2);
    }

    void aShellThatEndedOnItsOwnIsReplaced()
    {
        SimLifelineLauncher launcher;
        DisableSleepWatchdog watchdog(launcher);
        QVERIFY(watchdog.arm());
        // The shell ends without the watchdog being told, so the next arm has to notice that its
        // child is gone instead of trusting that it armed earlier.
        launcher.endChild(0);
        QVERIFY(watchdog.arm());
        const auto children = launcher.children();
        QCOMPARE(children.size(), 2);
        QVERIFY(!children[0].acted);
        QVERIFY(children[1].running);
    }

    void launchFailureIsLoggedAndLeavesItDisarmed()
    {
        SimLifelineLauncher launcher;
        DisableSleepWatchdog watchdog(launcher);
        test::LogCapture log;
        launcher.setLaunchError(QStringLiteral("Resource temporarily unavailable"));
        QVERIFY(!watchdog.arm());
        QVERIFY(log.contains(QStringLiteral("disablesleep watchdog failed to start: Resource temporarily unavailable"), LogLevel::error));
        // Disarming after a failed launch must be harmless, and the same object must arm normally
        // once the error is lifted. The count of 1 shows that the failed attempt left no child.
        watchdog.disarm();
        launcher.setLaunchError({});
        QVERIFY(watchdog.arm());
        QCOMPARE(launcher.children().size(), 1);
    }

    // Built for a platform, the watchdog asks the platform's switches whether their flag needs
    // a lifeline at all; where it does not, it says so once, at debug level.
    void thePlatformsFlagDecidesWhetherALifelineIsNeeded_data()
    {
        QTest::addColumn<bool>("endsWithProgram");
        QTest::addColumn<int>("shells");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<LogLevel>("level");
        // Of the three arm calls in the test, the second finds a live shell and does nothing, and
        // the third follows a disarm, hence two shells with pids 7000 and 7001.
        QTest::newRow("flag outlives the program")
            << false << 2
            << QStringList{QStringLiteral("disablesleep watchdog armed (pid 7000)"),
                           QStringLiteral("disablesleep watchdog armed (pid 7001)")}
            << LogLevel::info;
        // No shell is started, and the three arm calls leave a single line between them.
        QTest::newRow("flag ends with the program")
            << true << 0
            << QStringList{QStringLiteral("disablesleep watchdog not needed: the system clears the flag when the program ends")}
            << LogLevel::debug;
    }

    void thePlatformsFlagDecidesWhetherALifelineIsNeeded()
    {
        QFETCH(bool, endsWithProgram);
        QFETCH(int, shells);
        QFETCH(QStringList, lines);
        QFETCH(LogLevel, level);
        SimPlatform sim;
        sim.powerSwitches.setSleepDisableEndsWithProgram(endsWithProgram);
        test::LogCapture log;
        auto watchdog = std::make_unique<DisableSleepWatchdog>(sim.platform());

        // Arming returns true even when no lifeline is needed, so callers need not tell the two
        // cases apart.
        QVERIFY(watchdog->arm());
        QVERIFY(watchdog->arm());
        watchdog->disarm();
        QVERIFY(watchdog->arm());
        // Destroyed while armed and before the log is read, so the comparison below also shows
        // that destruction adds no line in this category.
        watchdog.reset();

        const auto children = sim.lifelines.children();
        QCOMPARE(children.size(), shells);
        for (const auto& child : children)
            QCOMPARE(child.arguments, QStringList({"-c", QString(DisableSleepWatchdog::clearFlagCommand)}));
        QCOMPARE(log.texts(QStringLiteral("DavivUzadadu")), lines);
        for (const QString& line : std::as_const(lines))
            QVERIFY(log.contains(line, level));
    }

    void destroyingAnArmedWatchdogLetsTheShellAct()
    {
        SimLifelineLauncher launcher;
        // Held by pointer so that it can be destroyed in mid-test while the launcher lives on.
        auto watchdog = std::make_unique<DisableSleepWatchdog>(launcher);
        QVERIFY(watchdog->arm());
        watchdog.reset();
        // The opposite of disarm: the lifeline goes while the shell still runs, so the flag gets
        // cleared when the program goes away without disarming.
        QVERIFY(launcher.children().at(0).acted);
    }
};

QUELVAR_TEST(DisableSleepWatchdogTest);
#include "DisableSleepWatchdogTest.moc"
