/*
 * Runs shell scripts through the process runner and checks what comes back: status and decoded
 * output on success, no result plus a log line when a limit is passed or the launch fails. Most
 * tests go through runScript(). Scripts that leave processes behind are wrapped by inFolder(),
 * which writes the leader's id to a file; leaderGroup() reads it back and registers the group, and
 * cleanup() waits for the registered groups to empty. The runner, the folder and the group list
 * are shared by the test functions, so leaderGroup() has to be called before another script
 * overwrites the file.
 */
#include "platform/linux/PosixBoundedProcess.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/ProcessScan.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace quelvar;

namespace {

// The expected log lines spell this path out, so changing it here alone breaks them.
const QString kShell = QStringLiteral("/bin/sh");

} // namespace

// The runner with real children of /bin/sh. Every test ends with no child of this process left,
// reaped or not, and no live member of a process group a test started.
class BoundedProcessTest : public QObject {
    Q_OBJECT
private:
    PosixBoundedProcess m_runner;
    QTemporaryDir m_dir;
    QList<qint32> m_groups; // process groups the current test learned of

    std::optional<BoundedProcess::Result> runScript(const QString& script, double timeout = 10.0)
    {
        return m_runner.run(kShell, {QStringLiteral("-c"), script}, timeout);
    }

    // The script runs in the test's folder and records its process id, which is also the id of
    // its process group.
    QString inFolder(const QString& script) const
    {
        // A failed cd exits with 99 before anything is written to the wrong folder. Both
        // placeholders are filled in one pass, so a %1 inside the script stays as it is. The
        // single quotes allow spaces in the path, but not a quote.
        return QStringLiteral("cd '%1' || exit 99; echo $$ > leader; %2").arg(m_dir.path(), script);
    }

    qint32 leaderGroup()
    {
        // Text that is not a number gives 0, which is registered all the same, so callers check
        // for a positive id.
        const qint32 group = test::readFile(m_dir.filePath(QStringLiteral("leader"))).trimmed().toInt();
        m_groups.append(group);
        return group;
    }

private Q_SLOTS:
    void cleanup()
    {
        QList<test::ProcessRecord> left;
        // Polled, because run() can return while the group is still being ended. The last scan
        // stays in `left` for the failure message.
        const bool clean = test::waitUntil([&] {
            left = test::leftoverProcesses(m_groups);
            return left.isEmpty();
        });
        // Cleared before the check: a failed QVERIFY2 returns at once and would carry these groups
        // into the next test.
        m_groups.clear();
        QVERIFY2(clean, qPrintable(test::describe(left)));
    }

    void reportsStatusAndOutput_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::newRow("exit code") << "echo out; exit 3" << 3 << "out\n";
        // Death by a signal gives the bare signal number, 9 for SIGKILL, not the 128 + 9 = 137 a
        // shell would report. The status alone does not tell it from `exit 9`.
        QTest::newRow("killed by a signal") << "echo before; kill -KILL $$" << 9 << "before\n";
        QTest::newRow("standard error discarded") << "echo out; echo err >&2" << 0 << "out\n";
        QTest::newRow("input and error are the null device")
            << "if read line; then echo got; else echo empty; fi; readlink /proc/$$/fd/0 /proc/$$/fd/2" << 0
            << "empty\n/dev/null\n/dev/null\n";
        // printf turns octal 377 into the byte 0xFF, which never occurs in UTF-8, so one
        // replacement character stands in its place.
        QTest::newRow("invalid UTF-8 replaced") << "printf 'a\\377b'" << 0 << QStringLiteral("a\uFFFDb");
    }

    void reportsStatusAndOutput()
    {
        QFETCH(QString, script);
        QFETCH(int, status);
        QFETCH(QString, output);
        test::LogCapture log;
        const auto result = runScript(script);
        QVERIFY(result);
        QCOMPARE(result->status, status);
        QCOMPARE(result->output, output);
        // An exit code of 3 or a death by signal is a result like any other and leaves no log
        // line.
        QVERIFY(log.texts().isEmpty());
    }

    void outputCeiling_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("returned");
        // The ceiling is inclusive: output of exactly this size is returned whole, and one more
        // byte loses all of it.
        QTest::newRow("exactly the ceiling") << int(BoundedProcess::outputCeiling) << true;
        QTest::newRow("one byte more") << int(BoundedProcess::outputCeiling + 1) << false;
    }

    void outputCeiling()
    {
        QFETCH(int, size);
        QFETCH(bool, returned);
        test::LogCapture log;
        // Each zero byte becomes an x, which is one byte in UTF-8 and one QChar, so the size of
        // the decoded string equals the byte count.
        const auto result = runScript(QStringLiteral("head -c %1 /dev/zero | tr '\\0' x").arg(size));
        const QString overflow = QStringLiteral("/bin/sh wrote past the 1048576 byte ceiling — discarding rather than parsing what fit");
        if (returned) {
            QVERIFY(result);
            QCOMPARE(result->output.size(), size);
            QVERIFY(result->output.startsWith(QLatin1String("xxxx")));
            QVERIFY(!log.contains(overflow));
        } else {
            QCOMPARE(result, std::nullopt);
            QVERIFY(log.contains(overflow, LogLevel::error));
        }
    }

    void launchFailure_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("no-such-tool")) << "No such file or directory";
        QTest::newRow("not executable") << m_dir.filePath(QStringLiteral("plain-file")) << "Permission denied";
    }

    void launchFailure()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        // The data row only names this path. Without the file the launch would fail with the
        // missing-file reason instead.
        test::writeFile(m_dir.filePath(QStringLiteral("plain-file")), "echo never\n");
        test::LogCapture log;
        QCOMPARE(m_runner.run(path, {}, 5.0), std::nullopt);
        QCOMPARE(log.texts(QStringLiteral("BoundedProcess")), QStringList{QStringLiteral("%1 failed to launch: %2").arg(path, reason)});
    }

    void descriptorsOpenedElsewhereAreNotInherited()
    {
        // Opened without close-on-exec, as a library elsewhere in the program might.
        const int stray = ::open("/dev/null", O_RDONLY);
        // Descriptors 0 to 2 are the child's own standard streams, so a stray one among them would
        // prove nothing. This also catches a failed open, which gives -1.
        QVERIFY(stray > 2);
        const auto result = runScript(QStringLiteral("if [ -e /proc/$$/fd/%1 ]; then echo inherited; else echo closed; fi").arg(stray));
        ::close(stray);
        // Checked after the close, since a failed QVERIFY returns and would leave the descriptor
        // open.
        QVERIFY(result);
        QCOMPARE(result->output, QStringLiteral("closed\n"));
    }

    // The child creates `ready` only after setting its trap, and the leader sets its own after
    // seeing that file, so both traps stand before `started` is printed. The sleeps run in the
    // background because a shell interrupts `wait` for a trap but would let a foreground sleep
    // finish first.
    void timeoutEndsTheWholeGroup()
    {
        test::LogCapture log;
        // A shell and a background child of its own, both waiting far past the time-out; each
        // notes the terminate signal, which only the group-wide SIGTERM delivers.
        const QString script = inFolder(QStringLiteral(
            "sh -c 'trap \"echo child >> marks; exit 0\" TERM; : > ready; sleep 30 & wait' & "
            "while [ ! -e ready ]; do sleep 0.05; done; "
            "trap 'echo leader >> marks; exit 0' TERM; echo started; sleep 30 & wait"));
        const double timeout = 1.5;
        QElapsedTimer elapsed;
        elapsed.start();
        const auto result = runScript(script, timeout);
        const qint64 returnedAt = elapsed.elapsed();
        QCOMPARE(result, std::nullopt);
        QVERIFY2(returnedAt >= 1400 && returnedAt < 3500, qPrintable(QString::number(returnedAt)));
        QVERIFY(log.contains(QStringLiteral("/bin/sh exceeded 1.500000 s — terminating"), LogLevel::error));

        const qint32 group = leaderGroup();
        QVERIFY(group > 0);
        const QString marks = m_dir.filePath(QStringLiteral("marks"));
        // The two shells write their marks on their own time, possibly after run() has returned,
        // so either order is accepted.
        QVERIFY(test::waitUntil([&] {
            const QByteArray text = test::readFile(marks);
            return text.contains("child") && text.contains("leader");
        }));

        const QString killLine = QStringLiteral("/bin/sh SIGTERM grace over — sending SIGKILL to process group %1").arg(group);
        // The wait is longer than the range checked below, so a kill that comes a little late
        // fails with its measured time rather than as a missing line.
        QVERIFY(test::waitUntil([&] { return log.contains(killLine, LogLevel::error); }, 8000));
        const qint64 killedAfter = elapsed.elapsed() - returnedAt;
        QVERIFY2(killedAfter >= 1500 && killedAfter < 5000, qPrintable(QString::number(killedAfter)));
    }

    void grandchildHoldingTheOutputEndsTheGroup()
    {
        test::LogCapture log;
        QElapsedTimer elapsed;
        elapsed.start();
        // The background sleep inherits the output pipe and keeps it open after the shell exits,
        // so end of file does not come. The upper bound of 6 s, below the 10 s time-out, shows
        // that a shorter limit applies once the leader is gone.
        const auto result = runScript(inFolder(QStringLiteral("sleep 30 & echo left")), 10.0);
        QCOMPARE(result, std::nullopt);
        QVERIFY2(elapsed.elapsed() >= 900 && elapsed.elapsed() < 6000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(log.contains(QStringLiteral("/bin/sh exited but its output never reached EOF — discarding a partial read"), LogLevel::error));
        QVERIFY(leaderGroup() > 0); // the sleeping grandchild is in the group that cleanup() checks
    }
};

QUELVAR_TEST(BoundedProcessTest);
#include "BoundedProcessTest.moc"
