/*
 * Checks how log lines are rendered from a format and typed arguments, and which outputs then
 * receive them. The format cases are rendered while the data table is built, so their test body
 * only compares two strings. The other tests send lines through Logger and read them back from
 * sinks, a log file, a process buffer and Qt's message handler. A ScopedLogSink is declared after
 * the sink it points to, so it goes out of scope while that sink still exists.
 */
#include "foundation/ForeignText.h"
#include "foundation/LogFile.h"
#include "foundation/Logger.h"
#include "foundation/ProcessLogBuffer.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

using namespace quelvar;

namespace {

// A sink that keeps what it receives and, unlike LogCapture, does not ask for debug lines.
class InfoOnlySink final : public LogSink {
public:
    void write(const LogRecord& record) override { records.append(record); }
    QList<LogRecord> records;
};

// An argument that counts how often it is turned into text, to see whether a line was rendered.
struct CountedArgument {
    // Points outside the struct because the conversion is const and the argument may be copied on
    // its way; every copy then adds to the same counter.
    int* conversions;
    operator QString() const
    {
        ++*conversions;
        return QStringLiteral("value");
    }
};

// What reaches Qt's message handler while it is installed.
QStringList qtMessages;

// Has to be a plain function, since qInstallMessageHandler takes a function pointer and a
// capturing lambda does not convert to one. That is why the messages go to a global list.
void keepQtMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    qtMessages.append(message);
}

} // namespace

class LoggerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rendersFormat_data()
    {
        QTest::addColumn<QString>("rendered");
        QTest::addColumn<QString>("expected");

        QTest::newRow("%{public}s") << renderLogFormat("Opened %{public}s", {"settings"}) << "Opened settings";
        QTest::newRow("%{private}s") << renderLogFormat("User %{private}s", {QStringLiteral("ana")}) << "User ana";
        QTest::newRow("%s") << renderLogFormat("[%s]", {std::string("x y")}) << "[x y]";
        QTest::newRow("%@") << renderLogFormat("Key %@ missing", {"menu.title"}) << "Key menu.title missing";
        QTest::newRow("%d") << renderLogFormat("%d items", {-3}) << "-3 items";
        QTest::newRow("%ld") << renderLogFormat("%ld", {-42L}) << "-42";
        QTest::newRow("%lld") << renderLogFormat("%lld", {9000000000LL}) << "9000000000";
        QTest::newRow("%u") << renderLogFormat("ID: %u", {4000000000U}) << "ID: 4000000000";
        // This is 2^64 - 1, which would come out as -1 if the value passed through a signed 64-bit
        // type.
        QTest::newRow("%lu") << renderLogFormat("%lu", {18446744073709551615UL}) << "18446744073709551615";
        // The specifier ends at "ld", so the "s" behind it is ordinary text and 30 becomes "30s".
        QTest::newRow("%{public}ld") << renderLogFormat("every %{public}lds", {30}) << "every 30s";
        QTest::newRow("%{bool}d true") << renderLogFormat("on=%{bool}d", {true}) << "on=true";
        QTest::newRow("%{bool}d false") << renderLogFormat("on=%{bool}d", {false}) << "on=false";
        // The bool marker decides the wording, not the argument's type: the integers 1 and 0 also
        // become true and false.
        QTest::newRow("%{bool,public}d of an integer") << renderLogFormat("%{bool,public}d/%{bool,public}d", {1, 0})
                                                       << "true/false";
        QTest::newRow("%f") << renderLogFormat("%f", {1.5}) << "1.500000";
        QTest::newRow("%{public}f") << renderLogFormat("%{public}f", {0.25f}) << "0.250000";
        QTest::newRow("%.1f") << renderLogFormat("%.1f%%", {3.14159}) << "3.1%";
        QTest::newRow("%%") << renderLogFormat("100%% of %d%%", {5}) << "100% of 5%";
        QTest::newRow("missing argument") << renderLogFormat("%s and %d", {"a"}) << "a and <missing>";
        QTest::newRow("extra argument") << renderLogFormat("%s", {"a", "b"}) << "a";
        // Neither %x nor %q uses up an argument; both stay in the text, and the single argument is
        // still there for %s.
        QTest::newRow("unknown specifier keeps its argument") << renderLogFormat("%x %q %s", {"a"}) << "%x %q a";
        QTest::newRow("trailing lone %") << renderLogFormat("at 50%", {1}) << "at 50%";
        QTest::newRow("unclosed marker") << renderLogFormat("%{public s", {"a"}) << "%{public s";
        QTest::newRow("UTF-8 text") << renderLogFormat("Sleep — %s — done", {"now"}) << "Sleep — now — done";
        // What follows the % is the first byte of a multi-byte dash. The % and the whole dash must
        // survive, and %d must still find its 3.
        QTest::newRow("% before UTF-8") << renderLogFormat("5%—%d", {3}) << "5%—3";
        // The text is 130 * 1024 = 133120 characters over the limit, so its cut form ends in
        // "(133120 more)". The second argument has exactly the permitted length and must come
        // through whole, which also shows that the limit counts for each argument and not for the
        // line.
        const QString huge(ForeignText::kLogArgumentLength + 130 * 1024, u'x');
        QTest::newRow("a huge text is cut") << renderLogFormat("URL: %{public}s, %s", {huge, QString(ForeignText::kLogArgumentLength, u'y')})
                                            << QStringLiteral("URL: %1 \u2026 (%2 more), %3")
                                                   .arg(QString(ForeignText::kLogArgumentLength, u'x'))
                                                   .arg(130 * 1024)
                                                   .arg(QString(ForeignText::kLogArgumentLength, u'y'));
    }

    void rendersFormat()
    {
        QFETCH(QString, rendered);
        QFETCH(QString, expected);
        QCOMPARE(rendered, expected);
    }

    // Text from outside, private or not, is one escaped line wherever the line goes.
    void foreignTextIsOneEscapedLineInEveryOutput()
    {
        QTemporaryDir folder;
        LogFile file(folder.filePath(QStringLiteral("quelvar.log")));
        ProcessLogBuffer buffer;
        test::LogCapture capture;
        {
            // The inner block ends before the checks, so both sinks are uninstalled by then and no
            // later line can reach the file or the buffer.
            const ScopedLogSink toFile(&file);
            const ScopedLogSink toBuffer(&buffer);
            // The list is global and may hold messages from an earlier use of the handler.
            qtMessages.clear();
            const QtMessageHandler previous = qInstallMessageHandler(keepQtMessage);
            // The text contains a NUL, at which a plain pointer conversion would stop, so its
            // length of 20 UTF-16 units is given: 17 up to and including the carriage return, then
            // the NUL, U+202E and "C".
            Logger(QStringLiteral("LoggerTest"))
                .error("Profile '%{public}s' not found in URL: %{private}s", QStringView(u"A\x1b[31mRED\nforged\r\0\u202EC", 20).toString(),
                       "mirtel://x\\y\x1b");
            qInstallMessageHandler(previous);
        }
        // Newline and carriage return get their short escapes, other control characters two hex
        // digits, and the direction override four. A backslash is doubled, so that a real one can
        // be told from the start of an escape.
        const QString line = QStringLiteral("Profile 'A\\x1b[31mRED\\nforged\\r\\x00\\u202eC' not found in URL: mirtel://x\\\\y\\x1b");
        QCOMPARE(capture.texts(QStringLiteral("LoggerTest")), QStringList{line});
        QCOMPARE(qtMessages, QStringList{line});
        QCOMPARE(buffer.lines().size(), 1);
        // Only the end is compared because the line begins with the time of writing, which differs
        // from run to run.
        QVERIFY2(buffer.lines().constFirst().endsWith(QStringLiteral("[LoggerTest] ") + line), qPrintable(buffer.lines().constFirst()));
        const QByteArray written = test::readFile(file.path());
        // The one newline is the line's own terminator; a second would mean that the foreign text
        // had started a line of its own.
        QCOMPARE(written.count('\n'), 1);
        QVERIFY2(written.endsWith("error LoggerTest: " + line.toUtf8() + '\n'), written.constData());
    }

    void linesReachSinksWithCategoryAndLevel()
    {
        test::LogCapture capture;
        const Logger log(QStringLiteral("LoggerTest"));
        log.info("Opened %{public}s", "settings");
        log.error("Failed with %d", 7);

        const QList<LogRecord> records = capture.records();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].category, QStringLiteral("LoggerTest"));
        QCOMPARE(records[0].level, LogLevel::info);
        QCOMPARE(records[0].text, QStringLiteral("Opened settings"));
        QCOMPARE(records[1].category, QStringLiteral("LoggerTest"));
        QCOMPARE(records[1].level, LogLevel::error);
        QCOMPARE(records[1].text, QStringLiteral("Failed with 7"));
    }

    void debugLinesGoOnlyWhereWanted()
    {
        const Logger log(QStringLiteral("LoggerTest"));
        // The category is built with debug output off, so finding it on means that logging rules
        // enabled it. Qt's output would then want the debug line, and the count of zero
        // conversions below could not hold.
        if (QLoggingCategory("com.mirtel.LoggerTest", QtInfoMsg).isDebugEnabled())
            QSKIP("debug output is enabled by QT_LOGGING_RULES");

        InfoOnlySink infoOnly;
        const ScopedLogSink installed(&infoOnly);
        int conversions = 0;
        const CountedArgument argument{&conversions};

        log.debug("Checked %s", argument);
        QCOMPARE(conversions, 0); // nobody wants debug lines: not even rendered
        log.info("Shown %s", argument);
        QCOMPARE(infoOnly.records.size(), 1);

        // From here on one sink wants debug lines. The same call is now rendered, but the line
        // must still bypass the sink that did not ask for it.
        test::LogCapture capture;
        log.debug("Checked %s", argument);
        QVERIFY(capture.contains(QStringLiteral("Checked value"), LogLevel::debug));
        QCOMPARE(infoOnly.records.size(), 1);
        QCOMPARE(infoOnly.records[0].level, LogLevel::info);
    }
};

QUELVAR_TEST(LoggerTest);
#include "LoggerTest.moc"
