/*
 * Pins the text and collection rules of the diagnostics report on fixed inputs and a fixed clock,
 * so that expected strings can be written out in full. The data runs from collectCommands, which
 * fills a DiagnosticsInput from command results, to build, which turns that input into sections of
 * text. The helpers filterSleepWakeLog, describeValue and processLogSection are also tested on
 * their own. No real process is run: a fake runner answers the commands, and the tests share no
 * state beyond the constant kNow.
 */
#include "platform/sim/SimBoundedProcess.h"
#include "services/DiagnosticsReport.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

// Test tables carry their cells by meta type, and these three types serve as columns in the _data
// slots below.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<quelvar::BoundedProcess::Result>)
Q_DECLARE_METATYPE(quelvar::UserDefaults::Value)

namespace {

// 2026-12-06 13:47:28 UTC.
const Date kNow = Date::fromQDateTime(QDateTime(QDate(2026, 12, 6), QTime(13, 47, 28), Qt::UTC));

// Always yields a set optional, whatever the status. A command that gave no result at all is an
// unset optional instead, as in the "nothing at all" row.
std::optional<BoundedProcess::Result> exited(qint32 status, const QString& output)
{
    return BoundedProcess::Result{status, output};
}

// The tools answer from the simulated runner; the two shell pipelines, whose scripts are the
// report's own business, answer by their argument count.
class Runner final : public BoundedProcess {
public:
    // The simulated runner is held by reference and must outlive this object. The two logs are
    // owned here and given again on each matching call.
    Runner(SimBoundedProcess& sim, std::optional<Result> powerLog, std::optional<Result> ownLog)
        : m_sim(sim)
        , m_powerLog(std::move(powerLog))
        , m_ownLog(std::move(ownLog))
    {
    }
    std::optional<Result> run(const QString& path, const QStringList& arguments, double timeout) override
    {
        // Recorded before the branch, so that shell calls and tool calls are both counted.
        timeouts.append(timeout);
        if (path != QLatin1StringView("/bin/sh"))
            return m_sim.run(path, arguments, timeout);
        // Two arguments select the power log and any other count selects the own log, so a change
        // to how the report passes arguments to its scripts can hand back the wrong text here.
        return arguments.size() == 2 ? m_powerLog : m_ownLog;
    }
    QList<double> timeouts;

private:
    SimBoundedProcess& m_sim;
    std::optional<Result> m_powerLog, m_ownLog;
};

} // namespace

class DiagnosticsReportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Cut-off 2026-12-05 13:47:28 UTC, i.e. 14:47:28 +0100.
    void keepsTheLastDayOfThePowerLog_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("kept");
        // The stamp 14:47:27 +0100 is one second before the cut-off and goes, while 14:47:28
        // equals it and stays, so the comparison is inclusive. Lines without a stamp share the
        // fate of the last stamped line, blank ones included. The header has no stamp before it
        // and is dropped.
        QTest::newRow("preamble dropped, continuation follows its stamp")
            << QStringLiteral("Time stamp  Domain  Message\n"
                              "2026-12-05 14:47:27 +0100 Sleep  too old\n"
                              "  continued old\n"
                              "2026-12-05 14:47:28 +0100 Wake   at the cut-off\n"
                              "  continued new\n"
                              "\n"
                              "2026-12-06 09:00:00 +0000 Sleep  recent\n")
            << QStringLiteral("2026-12-05 14:47:28 +0100 Wake   at the cut-off\n  continued new\n\n2026-12-06 09:00:00 +0000 Sleep  recent\n");
        // The result ends without a newline although one followed "follows" in the input: newlines
        // separate the kept lines and do not terminate them.
        QTest::newRow("a dropped stamp drops what follows")
            << QStringLiteral("2026-12-06 09:00:00 +0000 kept\nfollows\n2026-12-01 09:00:00 +0000 old\nfollows old")
            << QStringLiteral("2026-12-06 09:00:00 +0000 kept\nfollows");
        // A full stamp takes 25 characters: 10 for the date, 8 for the time, 5 for the offset and
        // two spaces. One character short, the line counts as a continuation, and with no kept
        // stamp before it nothing remains.
        QTest::newRow("24 characters is no stamp") << QStringLiteral("2026-12-06 09:00:00 +000") << QString();
        // Month 13 and an offset starting with x both fail to parse. Both lines follow a kept
        // stamp, so they are kept rather than lost.
        QTest::newRow("a malformed stamp is a continuation")
            << QStringLiteral("2026-12-06 09:00:00 +0000 a\n2026-13-01 09:00:00 +0000 b\n2026-12-06 09:00:00 x0000 c")
            << QStringLiteral("2026-12-06 09:00:00 +0000 a\n2026-13-01 09:00:00 +0000 b\n2026-12-06 09:00:00 x0000 c");
        QTest::newRow("empty") << QString() << QString();
    }
    void keepsTheLastDayOfThePowerLog()
    {
        QFETCH(QString, log);
        QFETCH(QString, kept);
        // The subtraction is in seconds: 13:47:28 UTC on 6 December becomes the same time on 5
        // December.
        QCOMPARE(DiagnosticsReport::filterSleepWakeLog(log, kNow - 86400.0), kept);
    }

    void laysTheReportOut()
    {
        DiagnosticsInput input;
        input.appVersion = QStringLiteral("1.4");
        input.appBuild = QStringLiteral("77");
        input.machine = {{QStringLiteral("Distribution"), QStringLiteral("Debian GNU/Linux 12 (bookworm)")},
                         {QStringLiteral("Kernel"), QStringLiteral("Linux 6.1.0")}, {QStringLiteral("Model"), QStringLiteral("?")}};
        // Inserted as b, then a, while the expected text lists a first, which shows that settings
        // come out ordered by key. The true value prints as 1.
        input.defaults.insert(QStringLiteral("b"), UserDefaults::Value::fromBool(true));
        input.defaults.insert(QStringLiteral("a"), UserDefaults::Value::fromInteger(15));
        input.state = {{QStringLiteral("isActive"), QStringLiteral("no")}, {QStringLiteral("activeReasons"), QString()}};
        input.logindSettings = QStringLiteral("HandleLidSwitch=suspend");
        // Set, but with no text, so its section reads "(empty)". The sleepWakeLog field is never
        // assigned, and its section reads "(unavailable …)" instead.
        input.inhibitors = QStringLiteral("");
        input.mirtelLog = QStringLiteral("line\n");
        // The whole text is compared, so spacing counts too: each heading has a blank line before
        // it, and a state entry without a value keeps the space after its colon. The logind text
        // gains a final newline, whereas the log, which already ends in one, does not get a
        // second.
        QCOMPARE(DiagnosticsReport::build(input, kNow),
                 QStringLiteral("Mirtel diagnostics — 2026-12-06T13:47:28Z\n"
                                "\n== Version ==\n"
                                "Mirtel: 1.4 (77)\n"
                                "Distribution: Debian GNU/Linux 12 (bookworm)\n"
                                "Kernel: Linux 6.1.0\n"
                                "Model: ?\n"
                                "\n== Settings (com.mirtel.app) ==\n"
                                "a = 15\n"
                                "b = 1\n"
                                "\n== Live state ==\n"
                                "isActive: no\n"
                                "activeReasons: \n"
                                "\n== logind settings (loginctl show-session) ==\n"
                                "HandleLidSwitch=suspend\n"
                                "\n== Held inhibitors (systemd-inhibit --list) ==\n"
                                "(empty)\n"
                                "\n== This boot's sleep and wake lines (journal, 24 h) ==\n"
                                "(unavailable — the command failed or timed out)\n"
                                "\n== Mirtel log (subsystem com.mirtel, 24 h) ==\n"
                                "line\n"));
    }

    void anEmptyDomainReadsUnavailable()
    {
        // The settings are a plain map with no unset state, so an empty map is what stands for a
        // failed read. It must not print "(empty)".
        const QString report = DiagnosticsReport::build(DiagnosticsInput(), kNow);
        QVERIFY(report.contains(QStringLiteral("== Settings (com.mirtel.app) ==\n(unavailable — the command failed or timed out)\n\n== Live state ==\n")));
    }

    void describesSettingsValues_data()
    {
        QTest::addColumn<UserDefaults::Value>("value");
        QTest::addColumn<QString>("text");
        // Strings are printed bare, without quotes or escapes, even when they contain the
        // separator used between key and value.
        QTest::newRow("string") << UserDefaults::Value::fromString(QStringLiteral("a = b")) << QStringLiteral("a = b");
        QTest::newRow("false") << UserDefaults::Value::fromBool(false) << QStringLiteral("0");
        QTest::newRow("negative integer") << UserDefaults::Value::fromInteger(-3) << QStringLiteral("-3");
        QTest::newRow("double") << UserDefaults::Value::fromDouble(0.25) << QStringLiteral("0.25");
        QTest::newRow("float") << UserDefaults::Value::fromFloat(0.5f) << QStringLiteral("0.5");
        // Bytes that decode as UTF-8 are shown as text, accented letters included; the next two
        // rows fall back to a byte count.
        QTest::newRow("JSON data") << UserDefaults::Value::fromData("[{\"name\":\"Běh\"}]") << QStringLiteral("[{\"name\":\"Běh\"}]");
        QTest::newRow("invalid UTF-8") << UserDefaults::Value::fromData(QByteArray("ab\xff\xfe", 4)) << QStringLiteral("<4 bytes>");
        // The byte C3 opens a two-byte sequence, so alone it is incomplete and the value is
        // counted, not shown with a replacement character.
        QTest::newRow("truncated sequence") << UserDefaults::Value::fromData(QByteArray("\xc3", 1)) << QStringLiteral("<1 bytes>");
        // Lists become compact JSON, which keeps the item borders clear: the quotes inside the
        // second item are escaped.
        QTest::newRow("string list") << UserDefaults::Value::fromStringArray({QStringLiteral("Home"), QStringLiteral("Work \"5G\"")})
                                     << QStringLiteral("[\"Home\",\"Work \\\"5G\\\"\"]");
        QTest::newRow("date") << UserDefaults::Value::fromDate(kNow) << QStringLiteral("2026-12-06 13:47:28 +0000");
    }
    void describesSettingsValues()
    {
        QFETCH(UserDefaults::Value, value);
        QFETCH(QString, text);
        QCOMPARE(DiagnosticsReport::describeValue(value), text);
    }

    void collectsTheCommandsAndFallsBackForTheLog_data()
    {
        QTest::addColumn<std::optional<BoundedProcess::Result>>("ownLog");
        QTest::addColumn<std::optional<QString>>("fallback");
        QTest::addColumn<std::optional<QString>>("mirtelLog");
        // Built by the real function, so these rows test which log is chosen and not how the
        // fallback is worded.
        const std::optional<QString> fallback = DiagnosticsReport::processLogSection({QStringLiteral("a"), QStringLiteral("b")});
        // Exit status 0 with visible text wins over the fallback and is passed on untrimmed. The
        // next two rows show that whitespace alone, or a non-zero status even with text, gives way
        // to it.
        QTest::newRow("own log") << exited(0, QStringLiteral("x\n")) << fallback << std::optional<QString>(QStringLiteral("x\n"));
        QTest::newRow("blank own log") << exited(0, QStringLiteral(" \n\t\n")) << fallback << fallback;
        QTest::newRow("failed own log") << exited(2, QStringLiteral("x")) << fallback << fallback;
        // With neither a result nor a fallback the field stays unset, which build reports as
        // unavailable.
        QTest::newRow("nothing at all") << std::optional<BoundedProcess::Result>() << std::optional<QString>() << std::optional<QString>();
    }
    void collectsTheCommandsAndFallsBackForTheLog()
    {
        QFETCH(std::optional<BoundedProcess::Result>, ownLog);
        QFETCH(std::optional<QString>, fallback);
        QFETCH(std::optional<QString>, mirtelLog);
        SimBoundedProcess runner;
        runner.setResult(QStringLiteral("/usr/bin/loginctl"), {QStringLiteral("--no-pager"), QStringLiteral("show-session")},
                         exited(0, QStringLiteral("IdleAction=ignore")));
        // A failing tool's output is not shown.
        runner.setResult(QStringLiteral("/usr/bin/systemd-inhibit"), {QStringLiteral("--list"), QStringLiteral("--no-pager")},
                         exited(1, QStringLiteral("Failed to connect")));
        DiagnosticsInput input;
        Runner fake(runner, exited(0, QStringLiteral("2026-11-01 10:00:00 +0000 Sleep old\n")), ownLog);

        // The fallback is passed as a callable, not a value. It captures a local by reference,
        // which is enough here because the results are read straight after the call.
        DiagnosticsReport::collectCommands(input, fake, [&] { return fallback; }, kNow, QStringLiteral("/state/quelvar.log"));
        QCOMPARE(input.logindSettings, std::optional<QString>(QStringLiteral("IdleAction=ignore")));
        QCOMPARE(input.inhibitors, std::nullopt);
        // Every line older than a day: the section reads "(empty)".
        QCOMPARE(input.sleepWakeLog, std::optional<QString>(QString()));
        QCOMPARE(input.mirtelLog, mirtelLog);
        // Four commands, loginctl, systemd-inhibit and the two shell pipelines, each with a limit
        // of 20.0. Adding a command or changing one limit breaks this comparison.
        QCOMPARE(fake.timeouts, QList<double>(4, 20.0));
    }

    void theFallbackLogSaysItCoversThisRunOnly()
    {
        // With no lines the notice still stands, ending in a newline. With lines, they are joined
        // by newlines and the last one gets none.
        QCOMPARE(DiagnosticsReport::processLogSection({}), QStringLiteral("(the log store is unreadable — this launch only)\n"));
        QCOMPARE(DiagnosticsReport::processLogSection({QStringLiteral("a"), QStringLiteral("b")}),
                 QStringLiteral("(the log store is unreadable — this launch only)\na\nb"));
    }
};

// The Q_OBJECT class is defined in a source file, so the code moc generates for it has to be
// included after the class.
QUELVAR_TEST(DiagnosticsReportTest);
#include "DiagnosticsReportTest.moc"
