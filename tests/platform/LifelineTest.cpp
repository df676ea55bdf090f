#include "platform/linux/ChildProcesses.h"
#include "platform/linux/LogindPowerManagerSwitches.h"
#include "platform/linux/PosixLifelineLauncher.h"
#include "services/DisableSleepWatchdog.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/ProcessScan.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>

#include <spawn.h>
#include <unistd.h>

using namespace quelvar;

// The disable-sleep watchdog with real shells. Its script here leaves traces in the test's folder
// instead of clearing the flag: the shell's pid when it starts, and the "fired" file when it reads
// end-of-file. Every test ends with no child of this process left and no lifeline shell running.
class LifelineTest : public QObject {
    Q_OBJECT
private:
    std::optional<QTemporaryDir> m_dir;
    QList<qint32> m_shells; // shells the current test learned of, which may not be our children

    QString path(const QString& name) const { return m_dir->filePath(name); }
    bool fired() const { return QFile::exists(path(QStringLiteral("fired"))); }
    bool firesWithin(int milliseconds) const
    {
        return test::waitUntil([this] { return fired(); }, milliseconds);
    }

    QString script() const
    {
        return QStringLiteral("echo $$ > '%1'; read _; : > '%2'").arg(path(QStringLiteral("shell")), path(QStringLiteral("fired")));
    }

    // The pid of the shell once it has started, or 0.
    qint32 waitForShell()
    {
        qint32 pid = 0;
        test::waitUntil([&] {
            const QByteArray text = test::readFile(path(QStringLiteral("shell")));
            pid = text.endsWith('\n') ? text.trimmed().toInt() : 0;
            return pid > 0;
        });
        if (pid > 0)
            m_shells.append(pid);
        return pid;
    }

    static bool isLive(qint32 pid)
    {
        const auto record = test::readProcess(pid);
        return record && record->state != 'Z';
    }

private Q_SLOTS:
    void init() { m_dir.emplace(); }

    void cleanup()
    {
        QList<test::ProcessRecord> left;
        const bool clean = test::waitUntil([&] {
            left = test::leftoverProcesses();
            for (const qint32 shell : std::as_const(m_shells)) {
                if (const auto record = test::readProcess(shell); record && record->state != 'Z')
                    left.append(*record);
            }
            return left.isEmpty();
        });
        m_shells.clear();
        QVERIFY2(clean, qPrintable(test::describe(left)));
    }

    void armingTwiceStartsOneShellInASessionOfItsOwn()
    {
        PosixLifelineLauncher launcher;
        DisableSleepWatchdog watchdog(launcher, script());
        test::LogCapture log;
        QVERIFY(watchdog.arm());
        const qint32 shell = waitForShell();
        QVERIFY(shell > 0);
        QVERIFY(watchdog.arm());
        QCOMPARE(log.texts(QStringLiteral("DavivUzadadu")), QStringList{QStringLiteral("disablesleep watchdog armed (pid %1)").arg(shell)});
        const auto children = test::leftoverProcesses();
        QCOMPARE(children.size(), 1);
        QCOMPARE(children[0].pid, shell);
        QCOMPARE(children[0].session, shell);
        watchdog.disarm();
    }

    void disarmingStopsTheShellWithoutFiring()
    {
        PosixLifelineLauncher launcher;
        DisableSleepWatchdog watchdog(launcher, script());
        watchdog.disarm(); // never armed: nothing to do
        QVERIFY(watchdog.arm());
        const qint32 shell = waitForShell();
        QVERIFY(shell > 0);
        watchdog.disarm();
        QVERIFY(!isLive(shell));
        QVERIFY(test::leftoverProcesses().isEmpty()); // stopped and reaped within disarm()
        QVERIFY(!firesWithin(300));
        watchdog.disarm();
    }

    void aShellThatEndedIsReplaced()
    {
        PosixLifelineLauncher launcher;
        DisableSleepWatchdog watchdog(launcher, script());
        QVERIFY(watchdog.arm());
        const qint32 first = waitForShell();
        QVERIFY(first > 0);
        ::kill(first, SIGKILL);
        QVERIFY(test::waitUntil([&] { return !isLive(first); }));
        QFile::remove(path(QStringLiteral("shell")));
        QVERIFY(watchdog.arm());
        const qint32 second = waitForShell();
        QVERIFY(second > 0 && second != first);
        QVERIFY(!fired());
        watchdog.disarm();
        QVERIFY(!firesWithin(200));
    }

    // The lifeline reaches the shell only: a child started elsewhere without any care for
    // descriptors does not hold it open, so letting go of the lifeline still fires at once.
    void destroyingAnArmedWatchdogFiresDespiteOtherChildren()
    {
        PosixLifelineLauncher launcher;
        auto watchdog = std::make_unique<DisableSleepWatchdog>(launcher, script());
        QVERIFY(watchdog->arm());
        QVERIFY(waitForShell() > 0);
        pid_t other = 0;
        char program[] = "/bin/sleep";
        char seconds[] = "30";
        char* argv[] = {program, seconds, nullptr};
        QCOMPARE(::posix_spawn(&other, program, nullptr, nullptr, argv, environ), 0);
        watchdog.reset();
        const bool firedInTime = firesWithin(1000);
        ::kill(other, SIGKILL);
        ChildProcesses::waitFor(other);
        QVERIFY(firedInTime);
    }

    // On Linux the flag is a logind inhibitor whose descriptor dies with the program: the
    // platform's watchdog has no lifeline to keep and starts no shell.
    void theLogindFlagNeedsNoShell()
    {
        // Not connected: arming makes no call.
        LogindPowerManagerSwitches switches(QDBusConnection(QStringLiteral("no bus")));
        PosixLifelineLauncher launcher;
        Platform platform;
        platform.lifelines = &launcher;
        platform.powerSwitches = &switches;
        DisableSleepWatchdog watchdog(platform);
        QVERIFY(watchdog.arm());
        QVERIFY(test::leftoverProcesses().isEmpty());
        watchdog.disarm();
    }

    void firesWhenTheProgramIsKilled_data()
    {
        QTest::addColumn<bool>("wholeGroup");
        QTest::newRow("the program") << false;
        QTest::newRow("its whole process group") << true;
    }

    void firesWhenTheProgramIsKilled()
    {
        QFETCH(bool, wholeGroup);
        const auto helper = ChildProcesses::spawn(QStringLiteral(QUELVAR_LIFELINE_HELPER), {script()}, -1, -1,
            ChildProcesses::Placement::ownProcessGroup);
        QVERIFY(helper.pid > 0);
        const qint32 shell = waitForShell();
        if (shell <= 0) {
            ::kill(helper.pid, SIGKILL);
            ChildProcesses::waitFor(helper.pid);
            QFAIL("the helper's shell never started");
        }
        QVERIFY(!fired());
        ::kill(wholeGroup ? -helper.pid : helper.pid, SIGKILL);
        ChildProcesses::waitFor(helper.pid);
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY2(firesWithin(1000), qPrintable(QStringLiteral("not fired after %1 ms").arg(elapsed.elapsed())));
    }
};

QUELVAR_TEST(LifelineTest);
#include "LifelineTest.moc"
