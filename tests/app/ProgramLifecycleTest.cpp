#include "ProgramRun.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// Whether the process handles `signalNumber` itself (its bit in the caught-signals mask).
bool catches(pid_t pid, int signalNumber)
{
    for (const QByteArray& line : test::readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    }
    return false;
}

QString describe(const std::optional<int>& status)
{
    if (!status)
        return QStringLiteral("still running");
    if (WIFSIGNALED(*status))
        return QStringLiteral("ended by signal %1").arg(WTERMSIG(*status));
    return QStringLiteral("exited with %1").arg(WEXITSTATUS(*status));
}

} // namespace

// The program's own process: a request to end it takes the quit path, whatever happened to its
// output, and however early it comes.
class ProgramLifecycleTest : public QObject {
    Q_OBJECT
private:
    std::optional<QTemporaryDir> m_home;

    QByteArray logFile() const { return test::readFile(m_home->filePath(QStringLiteral("state/mirtel/quelvar.log"))); }

private Q_SLOTS:
    void init() { m_home.emplace(); }

    // The quit path logs, so an output nobody reads any more must not end the program on its way.
    void quitsCleanlyAfterItsOutputWentAway_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void quitsCleanlyAfterItsOutputWentAway()
    {
        QFETCH(int, signalNumber);
        ProgramRun program(m_home->path());
        QVERIFY(program.pid() > 0);
        QVERIFY2(program.waitForOutput("started (pid"), program.output().constData());

        program.closeOutput();
        QCOMPARE(::kill(program.pid(), signalNumber), 0);
        const std::optional<int> status = program.waitForExit();
        QVERIFY2(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0, qPrintable(describe(status)));
        QVERIFY(logFile().contains("Signal " + QByteArray::number(signalNumber) + " received"));
        QVERIFY(logFile().contains("Quelvar is terminating"));
    }

    // A request as early as the program can take one: while it is still starting.
    void quitsCleanlyWhenAskedWhileStarting()
    {
        ProgramRun program(m_home->path());
        QVERIFY(program.pid() > 0);
        QElapsedTimer timer;
        timer.start();
        while (!catches(program.pid(), SIGTERM) && !timer.hasExpired(kTimeoutMs)) {
        }
        QCOMPARE(::kill(program.pid(), SIGTERM), 0);

        const std::optional<int> status = program.waitForExit();
        QVERIFY2(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0, qPrintable(describe(status)));
        QVERIFY(logFile().contains("Signal 15 received"));
        QVERIFY(logFile().contains("Quelvar is terminating"));
    }
};

QUELVAR_TEST(ProgramLifecycleTest);
#include "ProgramLifecycleTest.moc"
