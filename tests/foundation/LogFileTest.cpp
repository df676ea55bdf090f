#include "foundation/Clock.h"
#include "foundation/LogFile.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quelvar;

namespace {

const Date kMoment = Date::fromQDateTime(QDateTime(QDate(2025, 3, 30), QTime(1, 30), Qt::UTC));

LogRecord record(const QString& text, LogLevel level = LogLevel::info, Date date = kMoment)
{
    return LogRecord{date, QStringLiteral("Test"), level, text};
}

} // namespace

class LogFileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { m_dir.reset(); }

    void appendsLinesInOrderWithLevelAndCategory()
    {
        const QString path = m_dir->filePath(QStringLiteral("state/mirtel/quelvar.log")); // folder missing
        {
            LogFile file(path);
            const ScopedLogSink installed(&file);
            const Logger log(QStringLiteral("LogFileTest"));
            log.info("Opened %{public}s", "settings");
            log.debug("Not kept: %d", 1);
            log.error("Failed with %d", 7);
        }
        const QStringList lines = QString::fromUtf8(test::readFile(path)).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3); // two lines and the end of the last
        const QRegularExpression first(QStringLiteral(
            R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z info LogFileTest: Opened settings$)"));
        QVERIFY2(first.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QVERIFY2(lines[1].endsWith(QStringLiteral("Z error LogFileTest: Failed with 7")), qPrintable(lines[1]));
        QCOMPARE(lines[2], QString());

        // A later run appends, and keeps debug lines when asked to.
        LogFile again(path, LogFile::kDefaultMaxBytes, true);
        again.write(record(QStringLiteral("Checked — fine"), LogLevel::debug));
        const QStringList tail = again.tail(10);
        QCOMPARE(tail.size(), 3);
        QCOMPARE(tail.mid(0, 2), lines.mid(0, 2));
        QCOMPARE(tail[2], QStringLiteral("2025-03-30T01:30:00.000Z debug Test: Checked — fine"));
    }

    void rotationKeepsOneOlderFileAndTailSpansBoth()
    {
        const auto line = [](int i) { return record(QStringLiteral("line %1").arg(i, 2, 10, QLatin1Char('0'))); };
        const qint64 lineBytes = LogFile::formatLine(line(0)).toUtf8().size() + 1;
        const QString path = m_dir->filePath(QStringLiteral("quelvar.log"));
        LogFile file(path, 6 * lineBytes + 10); // six lines per file
        for (int i = 0; i < 20; ++i)
            file.write(line(i));

        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"quelvar.log", "quelvar.log.1"}));
        QCOMPARE(QFileInfo(file.rotatedPath()).size(), 6 * lineBytes);
        QCOMPARE(QFileInfo(path).size(), 2 * lineBytes);
        QStringList expected;
        for (int i = 12; i < 20; ++i)
            expected.append(LogFile::formatLine(line(i)));
        QCOMPARE(file.tail(100), expected);
        QCOMPARE(file.tail(3), expected.mid(5));
        QCOMPARE(file.tail(0), QStringList());

        // A line longer than the limit is kept, alone in a new file.
        const LogRecord huge = record(QString(1000, QLatin1Char('x')));
        file.write(huge);
        QCOMPARE(file.tail(3), QStringList({expected[6], expected[7], LogFile::formatLine(huge)}));
        file.write(line(20));
        QCOMPARE(file.tail(2), QStringList({LogFile::formatLine(huge), LogFile::formatLine(line(20))}));
    }

    // The logger escapes every line it hands on, so a record is one line of the file.
    void lineBreaksInTextStayOnOneLine()
    {
        const QString path = m_dir->filePath(QStringLiteral("quelvar.log"));
        LogFile file(path);
        {
            const ScopedLogSink installed(&file);
            Logger(QStringLiteral("LogFileTest")).info("%s", "first\nsecond\r\nthird");
        }
        const QByteArray written = test::readFile(path);
        QVERIFY2(written.endsWith(" info LogFileTest: first\\nsecond\\r\\nthird\n"), written.constData());
        QCOMPARE(file.tail(5).size(), 1);
    }

    void unwritablePathDropsLinesWithOneWarning()
    {
        // A regular file where the folder should be: fails even for root.
        const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
        QVERIFY(QFile(blocker).open(QIODevice::WriteOnly));
        const QString path = blocker + QStringLiteral("/mirtel/quelvar.log");
        const QRegularExpression warning(QStringLiteral("^Log file unavailable"));
        QTest::ignoreMessage(QtWarningMsg, warning);
        QTest::failOnWarning(warning);

        LogFile file(path);
        {
            // Through the logger, so that reporting from inside the sink is shown not to re-enter it.
            const ScopedLogSink installed(&file);
            const Logger log(QStringLiteral("LogFileTest"));
            log.info("one");
            log.error("two");
        }
        QCOMPARE(file.tail(10), QStringList());
        QVERIFY(!QFile::exists(path));

        // Once the folder can be made, a later line gets through.
        QVERIFY(QFile::remove(blocker));
        const LogRecord later = record(QStringLiteral("back"), LogLevel::info, Clock::system().now() + 120);
        file.write(later);
        QCOMPARE(file.tail(10), QStringList({LogFile::formatLine(later)}));
    }

    // Opened as a file would be, a pipe without a reader blocks the first line forever, and one
    // with a reader takes the log away; a device is read back without end.
    void somethingOtherThanAFileInItsPlaceIsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a pipe") << QStringLiteral("pipe");
        QTest::newRow("a pipe with a reader") << QStringLiteral("read pipe");
        QTest::newRow("a link to an endless device") << QStringLiteral("device");
    }
    void somethingOtherThanAFileInItsPlaceIsLeftAlone()
    {
        QFETCH(QString, kind);
        const QString path = m_dir->filePath(QStringLiteral("quelvar.log"));
        std::optional<int> reader;
        if (kind == QLatin1String("device")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            if (kind == QLatin1String("read pipe"))
                reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
        const QRegularExpression warning(QStringLiteral("^Log file unavailable, lines are dropped: cannot open .*: not a regular file"));
        QTest::ignoreMessage(QtWarningMsg, warning);

        LogFile file(path);
        file.write(record(QStringLiteral("one")));
        file.write(record(QStringLiteral("two")));
        QCOMPARE(file.tail(10), QStringList());
        if (reader) {
            char byte = 0;
            QVERIFY(::read(*reader, &byte, 1) <= 0); // nothing came through
            ::close(*reader);
        }
        QVERIFY(QFileInfo(path).isSymLink() || QFileInfo(path).size() == 0);
    }

    // A link to the log's place is followed to a file that exists; a link to nothing is refused
    // rather than given a target, which could be anywhere (as root, anyone's file).
    void aLinkIsFollowedOnlyToAnExistingFile()
    {
        const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere.log"));
        const QString path = m_dir->filePath(QStringLiteral("quelvar.log"));
        QVERIFY(QFile::link(elsewhere, path));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Log file unavailable, lines are dropped: cannot open .*: a symbolic link to nothing$")));
        {
            LogFile file(path);
            file.write(record(QStringLiteral("dropped")));
        }
        QVERIFY(!QFileInfo::exists(elsewhere));
        QVERIFY(QFileInfo(path).isSymLink());

        test::writeFile(elsewhere, QByteArray());
        LogFile file(path);
        file.write(record(QStringLiteral("kept")));
        QVERIFY(test::readFile(elsewhere).endsWith("Test: kept\n"));
    }

    void defaultPathFollowsXdgStateHome_data()
    {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("expected");
        const QString fallback = QDir::homePath() + QStringLiteral("/.local/state/mirtel/quelvar.log");
        QTest::newRow("set") << QByteArray("/var/tmp/state") << QStringLiteral("/var/tmp/state/mirtel/quelvar.log");
        QTest::newRow("unset") << QByteArray() << fallback;
        QTest::newRow("relative is ignored") << QByteArray("state") << fallback;
    }

    void defaultPathFollowsXdgStateHome()
    {
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, expected);
        const test::ScopedEnvironmentVariable variable("XDG_STATE_HOME", stateHome);
        QCOMPARE(LogFile::defaultPath(), expected);
    }

private:
    std::optional<QTemporaryDir> m_dir; // a fresh folder for each test
};

QUELVAR_TEST(LogFileTest);
#include "LogFileTest.moc"
