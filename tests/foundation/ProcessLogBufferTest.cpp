/*
 * Checks that the buffer keeps a limited number of formatted lines, dropping the oldest, and that
 * it can be read while another thread writes.
 */
#include "foundation/ProcessLogBuffer.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <thread>

using namespace quelvar;

class ProcessLogBufferTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsTheNewestLinesOfThisRun()
    {
        // With room for two lines, the third write pushes out "one".
        ProcessLogBuffer buffer(2);
        const Date date = Date::fromQDateTime(QDateTime(QDate(2026, 12, 6), QTime(13, 47, 28), Qt::UTC));
        buffer.write({date, QStringLiteral("AppState"), LogLevel::info, QStringLiteral("one")});
        buffer.write({date, QStringLiteral("BugReport"), LogLevel::error, QStringLiteral("two")});
        // Dates count in seconds, so adding 1.0 turns 13:47:28 into 13:47:29.
        buffer.write({date + 1.0, QStringLiteral("Updater"), LogLevel::debug, QStringLiteral("three")});
        QCOMPARE(buffer.lines(), (QStringList{QStringLiteral("2026-12-06 13:47:28 +0000 [BugReport] two"),
                                              QStringLiteral("2026-12-06 13:47:29 +0000 [Updater] three")}));
    }

    // The report reads the buffer on its own thread while the program goes on logging.
    void readsWhileRecordsArrive()
    {
        ProcessLogBuffer buffer(100);
        std::thread writer([&] {
            for (int i = 0; i < 2000; ++i)
                buffer.write({Date(0), QStringLiteral("Test"), LogLevel::info, QString::number(i)});
        });
        // The largest of 200 snapshots taken during the writing shows whether the limit of 100 was
        // ever exceeded, even briefly.
        qsizetype largest = 0;
        for (int i = 0; i < 200; ++i)
            largest = std::max(largest, buffer.lines().size());
        // Only after the join is the last record, 1999, sure to be in the buffer. Date(0) prints
        // as the start of 2001, the zero point of these dates.
        writer.join();
        QVERIFY(largest <= 100);
        QCOMPARE(buffer.lines().last(), QStringLiteral("2001-01-01 00:00:00 +0000 [Test] 1999"));
    }
};

QUELVAR_TEST(ProcessLogBufferTest);
#include "ProcessLogBufferTest.moc"
