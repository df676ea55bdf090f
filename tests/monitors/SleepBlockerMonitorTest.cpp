/*
 * Checks how a SleepBlockerMonitor turns the system's table of power assertions into a list of the
 * other processes that keep the machine awake. The table comes either from assertions added one by
 * one or, to try odd shapes, as a raw value; currentBlockers() then reads it, filters it, sorts it
 * by process ID and adds what the process list knows of each holder. Further tests cover the
 * limits on holders and records, the name shown for a holder, the tidying of assertion texts and
 * reads from several threads. The monitor reads the table anew when asked, so a test only has to
 * prepare it before the call.
 */
#include "foundation/Clock.h"
#include "monitors/SleepBlockerMonitor.h"
#include "platform/sim/SimPowerAssertions.h"
#include "platform/sim/SimProcessIdentity.h"
#include "platform/sim/SimProcessList.h"
#include "support/LogCapture.h"
#include "support/SleepBlockerSummary.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <thread>

using namespace quelvar;

namespace {

const QString kSystem = QStringLiteral("PreventSystemSleep");
const QString kIdle = QStringLiteral("PreventUserIdleSystemSleep");
const QString kNoIdle = QStringLiteral("NoIdleSleepAssertion");
const QString kDisplay = QStringLiteral("NoDisplaySleepAssertion");
// Written out in full, since the tests count exact matches of this line in the log.
const QString kCapLine = QStringLiteral("assertion table hit the 50 holder cap — the list below is truncated");

// An argument left out stays an invalid QVariant and its key is not inserted. This keeps a missing
// name or level apart from one that is present with the wrong type.
QVariantMap record(const QString& type, const QVariant& name = {}, const QVariant& level = {})
{
    QVariantMap result{{QStringLiteral("AssertType"), type}};
    if (name.isValid())
        result.insert(QStringLiteral("AssertName"), name);
    if (level.isValid())
        result.insert(QStringLiteral("AssertLevel"), level);
    return result;
}

// The order of the members matters: the assertions are built from the process ID and the clock,
// and the monitor from the three simulated sources, so each has to be declared after what it uses.
struct Machine {
    ManualClock clock;
    SimProcessIdentity identity; // pid 4242, uid 501
    SimPowerAssertions assertions{identity.pid(), clock};
    SimProcessList processes;
    SleepBlockerMonitor monitor{assertions, processes, identity};

    // Replaces the whole table as it stands, so a test can hand over key and value types that
    // adding single assertions would not produce.
    void setTable(const AssertionTable& table) { assertions.setRawTable(QVariant::fromValue(table)); }
    void addProcess(qint32 pid, const QByteArray& name = "tool")
    {
        // The uid 501 is also that of the simulated identity, so these processes belong to the
        // user the monitor runs as.
        processes.addProcess({pid, name, "/usr/bin/" + name, ProcessList::KernelInfo{501, name, 1'700'000'000'000'000}});
    }
};

} // namespace

class SleepBlockerMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsOtherProcessesWithWhatTheKernelKnows()
    {
        Machine m;
        SimPowerAssertions::AssertionId own = 0;
        QCOMPARE(m.assertions.createAssertion(kSystem, 255, QStringLiteral("Mirtel prevents sleep"), own), 0);
        // Added to the table under this process's ID without being created through the call above.
        // Both must be missing from the result, so entries are left out by process ID and not by
        // who created them.
        m.assertions.addAssertion(m.identity.pid(), kIdle, QStringLiteral("own, added by hand"));
        // Added before the ones of process 200 to show that the result is sorted by process ID.
        m.assertions.addAssertion(300, kIdle, QStringLiteral("Playing audio"));
        m.assertions.addAssertion(200, kNoIdle, QStringLiteral("Backup"));
        // Keeps only the display awake, so it is left out while the other two assertions of the
        // same process stay.
        m.assertions.addAssertion(200, kDisplay, QStringLiteral("Presenting"));
        m.assertions.addAssertion(200, kSystem, QStringLiteral("Backup\tfinishing"));
        m.assertions.addAssertion(400, kSystem, QStringLiteral("Gone already"));
        m.processes.addProcess({200, "backupd", std::nullopt, ProcessList::KernelInfo{501, "backupd", 1'700'000'000'123'456}});
        // Another user's process whose command name holds a control byte, a bad byte and a NUL.
        m.processes.addProcess({300, QByteArray(), std::nullopt, ProcessList::KernelInfo{0, QByteArray("core\x01" "audio\xff\0junk", 16), 42}});

        // Process 300 shows how a raw command name is read: it ends at the NUL, so "junk" is gone,
        // the control byte is dropped, and the byte that is not valid UTF-8 becomes U+FFFD. The
        // flag after the assertion name is true where the process has the same uid as the monitor,
        // 501, and false for uid 0 or an unknown process. The last value is the command name limit
        // of the simulated table.
        const QList<SleepBlocker> expected{
            {200, QStringLiteral("backupd"), kNoIdle, QStringLiteral("Backup"), true, QStringLiteral("backupd"), 1'700'000'000'123'456, 16},
            {200, QStringLiteral("backupd"), kSystem, QStringLiteral("Backupfinishing"), true, QStringLiteral("backupd"), 1'700'000'000'123'456, 16},
            {300, QString(), kIdle, QStringLiteral("Playing audio"), false, QStringLiteral("coreaudio\uFFFD"), 42, 16},
            // Listed although its kernel record is gone.
            {400, QString(), kSystem, QStringLiteral("Gone already"), false, QString(), 0, 16},
        };
        const QList<SleepBlocker> blockers = m.monitor.currentBlockers();
        QCOMPARE(blockers, expected);
        QCOMPARE(m.monitor.currentBlockers(), blockers);
        // With no process name the command name is shown, and with neither of them the process ID.
        QCOMPARE(blockers.at(2).displayName(), QStringLiteral("coreaudio\uFFFD"));
        QCOMPARE(blockers.at(3).displayName(), QStringLiteral("PID 400"));
    }

    void filtersRecords_data()
    {
        QTest::addColumn<QVariantList>("records");
        QTest::addColumn<QStringList>("expected");

        const QVariantList none;
        QTest::newRow("level on") << QVariantList{record(kSystem, "a", 255)} << QStringList{"10 PreventSystemSleep a"};
        QTest::newRow("level off") << QVariantList{record(kSystem, "a", 0)} << QStringList{};
        QTest::newRow("no level") << QVariantList{record(kSystem, "a")} << QStringList{"10 PreventSystemSleep a"};
        // A level that is not a number counts as no level, so the record is listed; converting the
        // text would give 0 and wrongly switch it off.
        QTest::newRow("level as text") << QVariantList{record(kSystem, "a", "0")} << QStringList{"10 PreventSystemSleep a"};
        QTest::newRow("level as double") << QVariantList{record(kIdle, "a", 255.0)} << QStringList{"10 PreventUserIdleSystemSleep a"};
        // The low 32 bits of 0x1000000FF are 0xFF, that is 255, so the level reads as on.
        QTest::newRow("level read as 32 bits") << QVariantList{record(kIdle, "a", qint64(0x1000000FF))} << QStringList{"10 PreventUserIdleSystemSleep a"};
        QTest::newRow("display sleep") << QVariantList{record(kDisplay, "a")} << QStringList{};
        QTest::newRow("other type") << QVariantList{record("UserIsActive", "a")} << QStringList{};
        QTest::newRow("type not text") << QVariantList{QVariantMap{{"AssertType", 3}}} << QStringList{};
        QTest::newRow("no type") << QVariantList{QVariantMap{{"AssertName", "a"}}} << QStringList{};
        QTest::newRow("no name") << QVariantList{record(kNoIdle)} << QStringList{"10 NoIdleSleepAssertion"};
        // A name of the wrong type is treated like a missing one: the holder is still listed, only
        // without a name. A type that is not text, in contrast, drops the record.
        QTest::newRow("name not text") << QVariantList{record(kNoIdle, 7)} << QStringList{"10 NoIdleSleepAssertion"};
        // An empty record is passed over and does not end the reading of the ones after it.
        QTest::newRow("empty record") << QVariantList{QVariantMap{}, record(kNoIdle, "b")} << QStringList{"10 NoIdleSleepAssertion b"};
        QTest::newRow("no records") << none << QStringList{};
        // Sorting applies to processes only; the records of one process keep the order of the
        // table.
        QTest::newRow("table order kept")
            << QVariantList{record(kSystem, "z"), record(kIdle, "a"), record(kSystem, "m")}
            << QStringList{"10 PreventSystemSleep z", "10 PreventUserIdleSystemSleep a", "10 PreventSystemSleep m"};
    }

    void filtersRecords()
    {
        QFETCH(QVariantList, records);
        QFETCH(QStringList, expected);
        Machine m;
        m.addProcess(10);
        m.setTable({{qint64(10), records}});
        QCOMPARE(test::sleepBlockerSummary(m.monitor.currentBlockers()), expected);
    }

    void acceptsOtherFormsOfNumbersAndDictionaries()
    {
        Machine m;
        m.addProcess(10);
        m.addProcess(11);
        // A hash instead of a map, which the monitor must accept as a dictionary too.
        QVariantHash hashed{{"AssertType", kSystem}, {"AssertName", "hashed"}};
        // The key 10.9 is cut to 10; rounding would make it 11 and merge or confuse it with the
        // other entry. The entries are also given out of order, and the result has to be sorted.
        m.setTable({{11u, QVariantList{hashed}}, {10.9, QVariantList{record(kIdle, "double key")}}});
        QCOMPARE(test::sleepBlockerSummary(m.monitor.currentBlockers()),
            QStringList({"10 PreventUserIdleSystemSleep double key", "11 PreventSystemSleep hashed"}));
    }

    void capsHolderProcesses_data()
    {
        // One character per process, in pid order from 1: 'h' holds an assertion, 'n' holds only a
        // display-sleep one, 'e' has no records, 'o' is this process (its pid sorts last).
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("listed");
        QTest::addColumn<bool>("capLogged");

        const QString fifty = QString(50, u'h');
        // The cap is noted once 50 holders are listed and another process of someone else follows,
        // whatever that one holds.
        QTest::newRow("51 holders") << fifty + "h" << 50 << true;
        QTest::newRow("50 holders end the table") << fifty << 50 << false;
        // The last process would add nothing to the list, but it comes after the cap is full and
        // so the line is still logged.
        QTest::newRow("50 holders then one that holds nothing") << fifty + "n" << 50 << true;
        // This process is skipped before the cap is considered, so although its entry comes last
        // the table does not count as truncated.
        QTest::newRow("50 holders then this process") << fifty + "o" << 50 << false;
        // The processes without a matching record take no place: the holders are 3 to 27 and 30 to
        // 54, exactly 50, and the table ends with the last of them.
        QTest::newRow("non-holders do not count") << "ne" + QString(25, u'h') + "nn" + QString(25, u'h') << 50 << false;
    }

    void capsHolderProcesses()
    {
        QFETCH(QString, layout);
        QFETCH(int, listed);
        QFETCH(bool, capLogged);
        Machine m;
        AssertionTable table;
        QList<qint32> holders;
        for (qsizetype i = layout.size() - 1; i >= 0; --i) { // reversed: the monitor sorts
            // The process ID is the position plus one, except for 'o', which gets the identity's
            // own 4242 and so sorts behind at most 51 others.
            const qint32 pid = layout.at(i) == u'o' ? qint32(m.identity.pid()) : qint32(i + 1);
            m.addProcess(pid);
            const QChar kind = layout.at(i);
            QVariantList records;
            if (kind == u'h' || kind == u'o')
                records = {record(kSystem, "x")};
            else if (kind == u'n')
                records = {record(kDisplay, "x")};
            // The loop runs from the back, so prepending leaves the holders in rising order, ready
            // for comparison with the sorted result.
            if (kind == u'h')
                holders.prepend(pid);
            table.append({qint64(pid), records});
        }
        m.setTable(table);
        test::LogCapture log;

        const QList<SleepBlocker> blockers = m.monitor.currentBlockers();
        QList<qint32> pids;
        for (const SleepBlocker& b : blockers)
            pids.append(b.pid);
        QCOMPARE(pids, holders.mid(0, listed));
        QCOMPARE(log.count(kCapLine), capLogged ? 1 : 0);
        QCOMPARE(log.contains(kCapLine, LogLevel::error), capLogged);
        // The first holder past the cap, 51 in the row with 51 holders, must not even be looked
        // up.
        if (holders.size() > listed)
            QCOMPARE(m.processes.callCount(SimProcessList::Call::processName, holders.at(listed)), 0);
    }

    void listsTenRecordsAProcessAndLooksItUpOnce()
    {
        Machine m;
        m.addProcess(10);
        m.addProcess(11);
        QVariantList many;
        QStringList expected;
        // Each round adds a record that is skipped and one that counts, so r10 is the twentieth
        // record. A limit on the records examined instead of the ones listed would stop after r5.
        for (int i = 1; i <= 12; ++i) {
            many.append(record(kDisplay, "skipped"));
            many.append(record(kSystem, QStringLiteral("r%1").arg(i)));
            if (i <= 10)
                expected.append(QStringLiteral("10 PreventSystemSleep r%1").arg(i));
        }
        m.setTable({{10, many}, {11, QVariantList{record(kDisplay, "only display")}}});

        QCOMPARE(test::sleepBlockerSummary(m.monitor.currentBlockers()), expected);
        // Ten rows share a single lookup of the process, made per holder and not per record.
        QCOMPARE(m.processes.callCount(SimProcessList::Call::processName, 10), 1);
        QCOMPARE(m.processes.callCount(SimProcessList::Call::kernelInfo, 10), 1);
        // Process 11 has no matching record, so the lookups are saved altogether.
        QCOMPARE(m.processes.callCount(SimProcessList::Call::processName, 11), 0);
        QCOMPARE(m.processes.callCount(SimProcessList::Call::kernelInfo, 11), 0);
    }

    void readsWrongShapesAsUnreadable_data()
    {
        QTest::addColumn<QVariant>("table");
        QTest::addColumn<bool>("failCall");
        QTest::addColumn<QString>("logLine");

        const QVariantList good{record(kSystem, "a")};
        // The call itself succeeds in the rows with a wrong shape, so the result code in the line
        // is 0, and only the row with a failing call shows another number.
        const QString shape = QStringLiteral("IOPMCopyAssertionsByProcess failed: 0");
        // The code 0xE00002C7 set in the test reads as -536870201 in a signed 32-bit number.
        QTest::newRow("call fails") << QVariant() << true << "IOPMCopyAssertionsByProcess failed: -536870201";
        QTest::newRow("null result") << QVariant() << false << shape;
        QTest::newRow("not a dictionary") << QVariant(good) << false << shape;
        QTest::newRow("dictionary with text keys") << QVariant(QVariantMap{{"10", good}}) << false << shape;
        // Here the process ID is text. Numbers of several types are accepted as keys, but text
        // that looks like a number is not.
        QTest::newRow("key not a number") << QVariant::fromValue(AssertionTable{{QString("10"), good}}) << false << shape;
        QTest::newRow("value not a list") << QVariant::fromValue(AssertionTable{{10, record(kSystem)}}) << false << shape;
        QTest::newRow("record not a dictionary") << QVariant::fromValue(AssertionTable{{10, QVariantList{kSystem}}}) << false << shape;
        // A single record of the wrong kind makes the whole table unreadable: the valid entry of
        // process 10 and the valid first record of 11 are not listed either.
        QTest::newRow("one bad entry among good ones")
            << QVariant::fromValue(AssertionTable{{10, good}, {11, QVariantList{good, 3}}}) << false << shape;
    }

    void readsWrongShapesAsUnreadable()
    {
        QFETCH(QVariant, table);
        QFETCH(bool, failCall);
        QFETCH(QString, logLine);
        Machine m;
        m.addProcess(10);
        // An invalid QVariant in the data means that the call succeeds but returns no table, which
        // differs from a call that fails.
        if (failCall)
            m.assertions.failNext(SimPowerAssertions::Call::copyByProcess, qint32(0xE00002C7));
        else
            m.assertions.setRawTable(table.isValid() ? std::optional<QVariant>(table) : std::nullopt);
        test::LogCapture log;

        // An unreadable table gives an empty list and one error line. The caller can't tell it
        // from a table without blockers by the list alone.
        QVERIFY(m.monitor.currentBlockers().isEmpty());
        QCOMPARE(log.texts(QStringLiteral("SleepBlockers")), QStringList{logLine});
        QVERIFY(log.contains(logLine, LogLevel::error));
    }

    void namesTheHolder_data()
    {
        QTest::addColumn<QString>("processName");
        QTest::addColumn<QString>("commName");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("assertionName");
        QTest::addColumn<QString>("expected");

        // Linux keeps 15 bytes of a command name: "com.example.backupd" runs as "com.example.bac".
        const QString comm15 = QStringLiteral("com.example.bac");
        // A known process name wins, even though the command name is at its limit and could be
        // widened.
        QTest::newRow("process name") << "Backup" << comm15 << qsizetype(15) << "com.example.backupd job" << "Backup";
        QTest::newRow("nothing names it") << "" << "" << qsizetype(15) << "anything" << "PID 42";
        // The command name fills all 15 bytes and so may have been cut. The first word of the
        // assertion name starts with it and is longer, so that word is taken as the full name.
        QTest::newRow("cut command name widened") << "" << comm15 << qsizetype(15) << "com.example.backupd nightly" << "com.example.backupd";
        QTest::newRow("widened to the whole name") << "" << comm15 << qsizetype(15) << "com.example.backupd" << "com.example.backupd";
        // With 14 bytes this name is below the limit and therefore complete, so the longer word in
        // the assertion name is not used.
        QTest::newRow("shorter than the limit") << "" << "com.example.ba" << qsizetype(15) << "com.example.backupd nightly" << "com.example.ba";
        // The first word equals the command name and has nothing to add to it.
        QTest::newRow("first word no longer") << "" << comm15 << qsizetype(15) << "com.example.bac up" << comm15;
        // Only the first word is looked at; the matching name further on does not count.
        QTest::newRow("assertion names something else") << "" << comm15 << qsizetype(15) << "Nightly com.example.backupd" << comm15;
        // Eleven characters, four of them two bytes long, make 15 bytes. Counting characters would
        // take this name for a complete one.
        QTest::newRow("15 bytes in fewer characters") << "" << "žluťoučkýku" << qsizetype(15) << "žluťoučkýkuňský kůň" << "žluťoučkýkuňský";
        // A table that keeps 16 bytes (the simulated one) cuts later.
        QTest::newRow("16 bytes of 16") << "" << "com.example.back" << qsizetype(16) << "com.example.backupd nightly" << "com.example.backupd";
        // The same 15 bytes that were widened above are below this table's limit, so the name is
        // complete.
        QTest::newRow("15 bytes of 16") << "" << comm15 << qsizetype(16) << "com.example.backupd nightly" << comm15;
        // A limit of 0 means that nobody knows whether the name was cut, so it is shown as it is.
        QTest::newRow("limit not known") << "" << comm15 << qsizetype(0) << "com.example.backupd nightly" << comm15;
    }

    void namesTheHolder()
    {
        QFETCH(QString, processName);
        QFETCH(QString, commName);
        QFETCH(qsizetype, limit);
        QFETCH(QString, assertionName);
        QFETCH(QString, expected);
        // Guards the data rows themselves: a name longer than the limit could not occur and would
        // test nothing.
        QVERIFY2(limit == 0 || commName.toUtf8().size() <= limit, "no kernel keeps a longer command name");
        SleepBlocker blocker{42, processName, kSystem, assertionName, false, commName, 0, limit};
        QCOMPARE(blocker.displayName(), expected);
    }

    // The limit a blocker is judged by is the process table's.
    void holdersCarryTheTablesCommandNameLimit_data()
    {
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("expected");
        // Both rows use the same 15-byte command name; only the limit set on the process table
        // decides whether it counts as cut.
        QTest::newRow("a table that keeps 15 bytes") << qsizetype(15) << "com.example.backupd";
        QTest::newRow("a table that keeps 16 bytes") << qsizetype(16) << "com.example.bac";
    }

    void holdersCarryTheTablesCommandNameLimit()
    {
        QFETCH(qsizetype, limit);
        QFETCH(QString, expected);
        Machine m;
        m.processes.setCommandNameLimit(limit);
        // No executable to name it (another user's process), only the kernel's command name.
        m.processes.addProcess({10, QByteArray(), std::nullopt, ProcessList::KernelInfo{0, "com.example.bac", 42}});
        m.assertions.addAssertion(10, kSystem, QStringLiteral("com.example.backupd nightly"));

        const QList<SleepBlocker> blockers = m.monitor.currentBlockers();
        QCOMPARE(blockers.size(), 1);
        // The limit is copied into each blocker, because displayName() has only the blocker to go
        // by and no access to the process table.
        QCOMPARE(blockers.first().commNameLimit, limit);
        QCOMPARE(blockers.first().displayName(), expected);
    }

    void sanitizes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        const QString ellipsis(QChar(0x2026));
        const QString emoji = QStringLiteral("\U0001F600"); // a surrogate pair
        const QString accented = QStringLiteral("e\u0301"); // two scalars, one character
        QTest::newRow("plain") << "Playing audio" << "Playing audio";
        // Control characters are removed and not replaced by a space, so the words on either side
        // of the tab join; the ordinary space before "done" stays.
        QTest::newRow("tab and newline") << "Render\tjob\r\n done" << "Renderjob done";
        QTest::newRow("format characters") << "a\u200Db\u200Ec\uFEFF" << "abc";
        QTest::newRow("line and paragraph separators") << "a\u2028b\u2029c" << "abc";
        // Half a pair is not a character by itself and is dropped, while the whole pairs in the
        // rows below are kept.
        QTest::newRow("half a surrogate pair") << QString("a") + QChar(0xD800) + "b" << "ab";
        QTest::newRow("200 characters") << QString(200, u'x') << QString(200, u'x');
        // One character too many costs that character and adds an ellipsis, so the result is 201
        // characters long.
        QTest::newRow("201 characters") << QString(201, u'x') << QString(200, u'x') + ellipsis;
        QTest::newRow("250 characters") << QString(250, u'x') << QString(200, u'x') + ellipsis;
        // Characters are removed before the length is measured: 202 become 200, and no ellipsis is
        // added.
        QTest::newRow("200 after removal") << QString(200, u'x') + "\n\n" << QString(200, u'x');
        // Each of these takes two UTF-16 units, so the kept part is 400 units long. Counting units
        // would leave only 100 of them.
        QTest::newRow("surrogate pairs") << emoji.repeated(250) << emoji.repeated(200) + ellipsis;
        QTest::newRow("200 surrogate pairs") << emoji.repeated(200) << emoji.repeated(200);
        // Here a character is made of two scalars, so 200 of them are 400 scalars. The cut falls
        // between whole characters and never separates a letter from its accent.
        QTest::newRow("clusters") << accented.repeated(201) << accented.repeated(200) + ellipsis;
        QTest::newRow("200 clusters") << accented.repeated(200) << accented.repeated(200);
    }

    void sanitizes()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(SleepBlockerMonitor::sanitize(text), expected);
    }

    void readsFromSeveralThreadsAtOnce()
    {
        Machine m;
        for (qint32 pid = 1; pid <= 20; ++pid) {
            m.addProcess(pid, "holder" + QByteArray::number(pid));
            // The name is longer than the 200 characters kept, so each read also goes through the
            // shortening. Twenty holders with one record each stay below both limits.
            m.assertions.addAssertion(pid, kSystem, QString(300, u'n'));
        }
        const QList<SleepBlocker> expected = m.monitor.currentBlockers();
        QCOMPARE(expected.size(), 20);
        // The threads only count differences and the check is made after they have joined, since a
        // failing QCOMPARE returns just from the function it stands in, here the lambda. The
        // counter is atomic because four threads may raise it at once.
        std::atomic<int> mismatches = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                // Four threads with 25 reads each make 100 reads of one unchanged table, and each
                // must equal the list read beforehand on a single thread.
                for (int i = 0; i < 25; ++i) {
                    if (m.monitor.currentBlockers() != expected)
                        ++mismatches;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(mismatches.load(), 0);
    }
};

QUELVAR_TEST(SleepBlockerMonitorTest);
#include "SleepBlockerMonitorTest.moc"
