/*
 * Sends a throwing callback through each route by which callbacks are run: timers, work posted to
 * the main thread, observers and a queue's worker. Every row pairs it with a harmless callback, or
 * a later tick of the same timer, that sets a flag; seeing the flag proves that dispatching went
 * on. The log is then read, and each throw must have left exactly one error line that matches the
 * row's pattern.
 */
#include "foundation/Clock.h"
#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"
#include "foundation/QtScheduler.h"
#include "foundation/SerialQueue.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <memory>
#include <stdexcept>

using namespace quelvar;

namespace {

enum class Dispatcher { timer, repeatingTimer, dateTimer, post, postWithContext, observer, queue };

// Throws what the row asks for: a standard exception or something that is not one.
std::function<void()> thrower(bool standard)
{
    // The flag is captured by value, so the callable stays valid after this function returns.
    return [standard] {
        if (standard)
            throw std::runtime_error("boom");
        // An int doesn't derive from std::exception, so a handler for that type alone would let it
        // escape.
        throw 42;
    };
}

} // namespace

Q_DECLARE_METATYPE(Dispatcher)

// Every place that runs someone else's callback from the event loop (or a worker) catches what it
// throws, logs it with where the callback came from, and carries on.
class GuardedCallTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void throwingCallbackIsLoggedAndTheLoopGoesOn_data()
    {
        QTest::addColumn<Dispatcher>("dispatcher");
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("line"); // a pattern for the one error line

        const QString boom = QStringLiteral(" threw: boom");
        const QString unknown = QStringLiteral(" threw an unknown exception");
        // The scheduler and the centre are new in each row, which is why the number is 1. The
        // parentheses are escaped because the line is used as a regular expression.
        QTest::newRow("one-shot timer") << Dispatcher::timer << true << "^Timer 1 \\(once\\)" + boom + "$";
        QTest::newRow("repeating timer") << Dispatcher::repeatingTimer << false << "^Timer 1 \\(every 0.005 s\\)" + unknown + "$";
        QTest::newRow("timer at a date") << Dispatcher::dateTimer << true << "^Timer 1 \\(at 20\\d\\d-.*Z\\)" + boom + "$";
        // The place named is the caller's source file; the line number is left open so that edits
        // to this test don't break the pattern.
        QTest::newRow("posted work") << Dispatcher::post << true
                                     << "^Work posted to the main thread from GuardedCallTest.cpp:\\d+" + boom + "$";
        QTest::newRow("posted work with a context") << Dispatcher::postWithContext << false
                                                    << "^Work posted to the main thread from GuardedCallTest.cpp:\\d+" + unknown + "$";
        QTest::newRow("observer") << Dispatcher::observer << true << "^Observer 1 of com.mirtel.test" + boom + "$";
        QTest::newRow("queue work") << Dispatcher::queue << false << "^Work on queue com.mirtel.test.guard" + unknown + "$";
    }
    void throwingCallbackIsLoggedAndTheLoopGoesOn()
    {
        QFETCH(Dispatcher, dispatcher);
        QFETCH(bool, standard);
        QFETCH(QString, line);

        test::LogCapture log;
        QtScheduler scheduler(Clock::system());
        NotificationCenter center;
        QObject context;
        auto queue = std::make_unique<SerialQueue>(QStringLiteral("com.mirtel.test.guard"));
        // Queue work runs on the worker thread.
        std::atomic<int> thrown = 0;
        // Atomic for the same reason as the counter: the queue row sets it on the worker while
        // this thread polls it.
        std::atomic<bool> after = false;
        // Counts before it throws, since nothing after the action would run. The callable is built
        // once and held in the closure.
        const std::function<void()> throwing = [&, action = thrower(standard)] {
            ++thrown;
            action();
        };

        switch (dispatcher) {
        case Dispatcher::timer:
            scheduler.scheduleOnce(0.001, throwing);
            // Due 19 ms after the throwing timer, so it fires only if the scheduler outlived the
            // exception.
            scheduler.scheduleOnce(0.02, [&] { after = true; });
            break;
        case Dispatcher::repeatingTimer:
            // It keeps its schedule after throwing.
            scheduler.scheduleRepeating(0.005, [&] {
                // One timer plays both parts: ticks one and two throw, and the third finds the
                // count at 2 and sets the flag. Later ticks don't throw either, so the count and
                // the log stay level.
                if (thrown == 2)
                    after = true;
                else
                    throwing();
            });
            break;
        case Dispatcher::dateTimer:
            // The date has already come when the timer is set, so it is due at once.
            scheduler.scheduleAt(Clock::system().now(), throwing);
            scheduler.scheduleOnce(0.02, [&] { after = true; });
            break;
        case Dispatcher::post:
            MainThread::post(throwing);
            MainThread::post([&] { after = true; });
            break;
        case Dispatcher::postWithContext:
            MainThread::post(&context, throwing);
            MainThread::post(&context, [&] { after = true; });
            break;
        case Dispatcher::observer:
            // A single post has to reach both observers, although one of them throws.
            center.addObserver(QStringLiteral("com.mirtel.test"), [&](const Notification&) { throwing(); });
            center.addObserver(QStringLiteral("com.mirtel.test"), [&](const Notification&) { after = true; });
            center.post(QStringLiteral("com.mirtel.test"));
            break;
        case Dispatcher::queue:
            queue->async(throwing);
            queue->async([&] { after = true; });
            break;
        }

        QVERIFY(test::waitUntil([&] { return after.load(); }, 2000));
        // Destroys the queue before the counter and the log are read for the final comparison.
        queue.reset();
        QVERIFY(thrown.load() >= 1);
        QStringList errors;
        for (const LogRecord& record : log.records()) {
            if (record.level == LogLevel::error)
                errors.append(record.text);
        }
        // Equality catches both a throw that was swallowed silently and one that was logged twice.
        // The repeating timer, for instance, must give 2 lines for its 2 throws.
        QCOMPARE(errors.size(), thrown.load());
        const QRegularExpression pattern(line);
        for (const QString& error : errors)
            QVERIFY2(pattern.match(error).hasMatch(), qPrintable(error));
    }
};

QUELVAR_TEST(GuardedCallTest);
#include "GuardedCallTest.moc"
