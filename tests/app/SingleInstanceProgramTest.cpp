#include "ProgramRun.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <memory>

using namespace quelvar;
using namespace quelvar::test;

// Real launches of the program for one user: one settings file, one running program.
class SingleInstanceProgramTest : public QObject {
    Q_OBJECT
private:
    std::optional<QTemporaryDir> m_home;

    QByteArray logFile() const { return readFile(m_home->filePath(QStringLiteral("state/mirtel/quelvar.log"))); }

private Q_SLOTS:
    void init() { m_home.emplace(); }

    // A second launch hands its address to the first and quits; the first carries it out. Also
    // from another session of the user, whose runtime folder is another or none at all: the
    // settings are the same, and two programs writing them would undo each other's changes.
    void aSecondLaunchHandsItsAddressOver_data()
    {
        QTest::addColumn<QString>("secondRuntime"); // relative to the home; "-" for none
        QTest::newRow("the same runtime folder") << QStringLiteral("runtime");
        QTest::newRow("another runtime folder") << QStringLiteral("other-session");
        QTest::newRow("no runtime folder") << QStringLiteral("-");
    }
    void aSecondLaunchHandsItsAddressOver()
    {
        QFETCH(QString, secondRuntime);
        ProgramRun first(m_home->path(), false);
        QVERIFY2(first.waitForOutput("Requests from the desktop"), first.output().constData());

        const QString runtime = secondRuntime == QLatin1String("-") ? QString() : m_home->filePath(secondRuntime);
        QDir().mkpath(runtime);
        ProgramRun second(m_home->path(), false, {QStringLiteral("mirtel://activate?duration=90")}, {}, {}, QStringLiteral(QUELVAR_PROGRAM),
                          {QStringLiteral("XDG_RUNTIME_DIR=") + runtime});
        QVERIFY2(second.exitsCleanly(), second.output().constData());
        second.waitForOutput("quitting");
        QVERIFY2(second.output().contains("Mirtel already runs as pid " + QByteArray::number(first.pid()) + " \xE2\x80\x94 quitting"),
                 second.output().constData());
        QVERIFY2(first.waitForOutput("AppState: ACTIVE"), first.output().constData());

        QCOMPARE(::kill(first.pid(), SIGTERM), 0);
        QVERIFY(first.exitsCleanly());
    }

    // Launches at the same moment: exactly one runs, the others give way.
    void simultaneousLaunchesLeaveOneRunning()
    {
        std::array<std::unique_ptr<ProgramRun>, 3> runs;
        for (auto& run : runs)
            run = std::make_unique<ProgramRun>(m_home->path(), false);
        for (auto& run : runs)
            QVERIFY(run->waitForOutput("started (pid"));
        // The ones that give way end on their own. Three sanitizer builds starting at once on a
        // loaded machine take their time: wait for the outcome, not for a guess of how long.
        const auto exited = [&runs] {
            return std::count_if(runs.begin(), runs.end(), [](const auto& run) { return run->hasExited(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(exited() >= 2, kTimeoutMs);
        for (auto& run : runs) {
            if (!run->hasExited())
                continue;
            QVERIFY2(run->exitsCleanly(), run->output().constData());
            run->waitForOutput("quitting");
            QVERIFY2(run->output().contains("already runs"), run->output().constData());
        }
        // The one left finishes starting and stays.
        const auto survivor = std::find_if(runs.begin(), runs.end(), [](const auto& run) { return !run->hasExited(); });
        QVERIFY(survivor != runs.end());
        QVERIFY2((*survivor)->waitForOutput("Requests from the desktop"), (*survivor)->output().constData());
        QVERIFY(!(*survivor)->hasExited());
        QCOMPARE(::kill((*survivor)->pid(), SIGTERM), 0);
        QVERIFY((*survivor)->exitsCleanly());
    }

    // An instance that died without its quit path leaves a lock that does not stop the next.
    void aKilledInstanceDoesNotBlockTheNext()
    {
        {
            ProgramRun first(m_home->path(), false);
            QVERIFY(first.waitForOutput("Requests from the desktop"));
            ::kill(first.pid(), SIGKILL);
            first.waitForExit();
        }
        ProgramRun next(m_home->path(), false);
        QVERIFY2(next.waitForOutput("Requests from the desktop"), next.output().constData());
        QVERIFY(!next.output().contains("already runs"));
        ::kill(next.pid(), SIGTERM);
        QVERIFY(next.exitsCleanly());
    }
};

QUELVAR_TEST(SingleInstanceProgramTest);
#include "SingleInstanceProgramTest.moc"
