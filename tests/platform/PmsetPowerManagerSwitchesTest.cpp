/*
 * Runs the power manager's switches through a real process runner against shell scripts in a
 * temporary folder. Each script checks its arguments or stalls, so its exit status tells the test
 * what command line was built and how the outcome is handed back.
 */
#include "platform/linux/PosixBoundedProcess.h"
#include "services/DavivUzadaduService.h"
#include "services/PmsetPowerManagerSwitches.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quelvar;

namespace {

QString writeStub(const QTemporaryDir& folder, const QString& name, const QByteArray& body)
{
    // The owner's execute permission lets the script be started by its path; the folder must
    // outlive each run, as its destructor deletes the script.
    const QString path = folder.filePath(name);
    test::writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

// The sudo route with real child processes: stub scripts stand in for sudo and the power manager's
// tool, so nothing privileged runs.
class PmsetPowerManagerSwitchesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theReportIsReadFromTheTool()
    {
        QTemporaryDir folder;
        // Any first argument but -g exits with 2, so status 0 below also proves how the tool was
        // asked.
        const QString pmset = writeStub(folder, QStringLiteral("pmset"),
            "[ \"$1\" = -g ] || exit 2\nprintf 'System-wide power settings:\\n SleepDisabled\\t\\t1\\nCurrently in use:\\n standby 1\\n'\n");
        PosixBoundedProcess runner;
        // No sudo exists at this path, so the reading succeeds only if it starts the tool
        // directly.
        PmsetPowerManagerSwitches switches(runner, QStringLiteral("/nonexistent/sudo"), pmset);
        const auto report = switches.readSettings();
        QVERIFY(report);
        QCOMPARE(report->status, 0);
        QCOMPARE(DavivUzadaduService::parseSleepDisabled(report->output), std::optional<bool>(true));
    }

    void aSwitchPassesItsArgumentsAndItsStatus()
    {
        QTemporaryDir folder;
        // "$*" joins the arguments with spaces, so one comparison covers their number, order and
        // values. With -n, sudo fails instead of prompting for a password.
        const QString sudo = writeStub(folder, QStringLiteral("sudo"), "[ \"$*\" = '-n /usr/bin/pmset -b lowpowermode 0' ] && exit 0\nexit 1\n");
        PosixBoundedProcess runner;
        PmsetPowerManagerSwitches switches(runner, sudo);
        QCOMPARE(switches.set(QStringLiteral("-b"), QStringLiteral("lowpowermode"), false).status, std::optional<qint32>(0));
        // Switching on no longer matches the expected trailing 0, so the stub exits with 1, which
        // is still a status: the command ran.
        QCOMPARE(switches.set(QStringLiteral("-b"), QStringLiteral("lowpowermode"), true).status, std::optional<qint32>(1));
    }

    void aSwitchThatOutlastsItsTimeOutDidNotRun()
    {
        QTemporaryDir folder;
        // exec makes sleep replace the shell, so stopping the child stops the sleep itself.
        const QString sudo = writeStub(folder, QStringLiteral("sudo"), "exec sleep 30\n");
        PosixBoundedProcess runner;
        PmsetPowerManagerSwitches switches(runner, sudo, QString(PmsetPowerManagerSwitches::pmsetPath), {0.3, 0.3});
        QElapsedTimer elapsed;
        elapsed.start();
        const auto run = switches.set(QStringLiteral("-a"), QStringLiteral("disablesleep"), false);
        // Far above the 0.3 s limit to allow for a slow machine, yet far below the 30 s sleep.
        QVERIFY(elapsed.elapsed() < 5000);
        QVERIFY(!run.status);
        QVERIFY(run.error.contains(QStringLiteral("did not finish within 0.3 s")));
    }
};

QUELVAR_TEST(PmsetPowerManagerSwitchesTest);
#include "PmsetPowerManagerSwitchesTest.moc"
