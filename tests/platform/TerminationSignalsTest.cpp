/*
 * Raises real signals in the test process and checks that they come out as Qt signals on the event
 * loop, that they wait until delivery is started, and that the handlers found before are put back
 * afterwards. Signal handlers belong to the whole process, so the tests share them: scoped objects
 * restore them on leaving, also when a failed check returns early. The identity test at the end
 * stands apart and compares with what the system itself reports.
 */
#include "platform/linux/LinuxProcessIdentity.h"
#include "platform/linux/TerminationSignals.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

#include <array>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace quelvar;

namespace {

constexpr std::array kTerminationSignals{SIGTERM, SIGINT, SIGHUP};

// The handler of `signalNumber` as the process has it now.
void (*handlerOf(int signalNumber))(int)
{
    // With a null new action sigaction only reads, so asking leaves the handler under test in
    // place.
    struct sigaction action {};
    ::sigaction(signalNumber, nullptr, &action);
    return action.sa_handler;
}

// Gives each termination signal `handler` while it lives, and the default handling afterwards.
class ScopedHandlers {
public:
    explicit ScopedHandlers(void (*handler)(int))
    {
        for (int signalNumber : kTerminationSignals)
            std::signal(signalNumber, handler);
    }
    // Sets the default rather than what was there before, so these must not be nested: the inner
    // one would end the outer one's effect.
    ~ScopedHandlers()
    {
        for (int signalNumber : kTerminationSignals)
            std::signal(signalNumber, SIG_DFL);
    }
    ScopedHandlers(const ScopedHandlers&) = delete;
    ScopedHandlers& operator=(const ScopedHandlers&) = delete;
};

} // namespace

class TerminationSignalsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deliversEachSignalOnTheEventLoop_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void deliversEachSignalOnTheEventLoop()
    {
        QFETCH(int, signalNumber);
        TerminationSignals termination;
        // Without an active instance the raise below would meet the handling found before, which
        // by default ends the process; a failure here returns first.
        QVERIFY(termination.isActive());
        termination.startDelivering();
        QSignalSpy spy(&termination, &TerminationSignals::terminationRequested);
        ::raise(signalNumber);
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.takeFirst().at(0).toInt(), signalNumber);
    }

    // The program installs the handlers before its application object exists.
    void keepsRequestsUntilItDelivers()
    {
        TerminationSignals termination;
        // Connected before delivery starts, since a spy records only what is emitted after it is
        // made.
        QSignalSpy spy(&termination, &TerminationSignals::terminationRequested);
        ::raise(SIGHUP);
        ::raise(SIGTERM);
        // Lets pending events run, so that the count of 0 means the requests are held back and not
        // just late.
        test::drainPostedEvents();
        QCOMPARE(spy.count(), 0);

        termination.startDelivering();
        QVERIFY(test::waitUntil([&] { return spy.count() == 2; }, 2000));
        QCOMPARE(spy.at(0).at(0).toInt(), SIGHUP);
        QCOMPARE(spy.at(1).at(0).toInt(), SIGTERM);
    }

    // Starts from ignored signals, because a destructor that merely set the default handling would
    // then fail the last check.
    void putsBackTheHandlersItReplaced()
    {
        const ScopedHandlers ignored(SIG_IGN);
        {
            TerminationSignals termination;
            for (int signalNumber : kTerminationSignals)
                QVERIFY(handlerOf(signalNumber) != SIG_IGN);
        }
        for (int signalNumber : kTerminationSignals)
            QVERIFY(handlerOf(signalNumber) == SIG_IGN);
    }

    void onlyOneInstanceIsActive()
    {
        TerminationSignals first;
        first.startDelivering();
        QSignalSpy firstSpy(&first, &TerminationSignals::terminationRequested);
        {
            test::LogCapture log;
            TerminationSignals second;
            second.startDelivering();
            QSignalSpy secondSpy(&second, &TerminationSignals::terminationRequested);
            QVERIFY(!second.isActive());
            QVERIFY(log.contains(QStringLiteral("Termination signals are already handled by another instance; this one does "
                                                "nothing"),
                LogLevel::error));
            ::raise(SIGTERM);
            QVERIFY(firstSpy.wait(2000));
            QCOMPARE(secondSpy.count(), 0);
        }
        // The inactive one took nothing with it.
        ::raise(SIGINT);
        QVERIFY(firstSpy.wait(2000));
        // The spy still holds the SIGTERM from above as its first entry, so the new one is read
        // from the end.
        QCOMPARE(firstSpy.last().at(0).toInt(), SIGINT);
    }

    void aPipeThatCannotBeMadeIsLoggedAndChangesNothing()
    {
        const ScopedHandlers ignored(SIG_IGN);
        rlimit limit {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        test::LogCapture log;
        // An optional lets the object be made while the limit is 0 and destroyed before the
        // working instance is made.
        std::optional<TerminationSignals> termination;
        {
            // No descriptor can be opened while the limit is 0.
            rlimit none = limit;
            // Only the soft limit is lowered; the hard limit stays, so a process without
            // privileges may raise it again.
            none.rlim_cur = 0;
            QCOMPARE(::setrlimit(RLIMIT_NOFILE, &none), 0);
            termination.emplace();
            // Restored before any further check, as a failing check returns and would leave the
            // process unable to open files.
            QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        }
        QVERIFY(!termination->isActive());
        QCOMPARE(log.startingWith(QStringLiteral("Cannot make the pipe for termination signals (")).size(), 1);
        for (int signalNumber : kTerminationSignals)
            QVERIFY(handlerOf(signalNumber) == SIG_IGN);

        // It does not hold the place of an instance that works.
        termination.reset();
        TerminationSignals working;
        QVERIFY(working.isActive());
    }

    void linuxIdentityIsThisProcess()
    {
        LinuxProcessIdentity identity;
        QCOMPARE(identity.pid(), qint64(::getpid()));
        QCOMPARE(identity.userId(), quint32(::getuid()));
        QCOMPARE(identity.executablePath(), QCoreApplication::applicationFilePath());
    }
};

QUELVAR_TEST(TerminationSignalsTest);
#include "TerminationSignalsTest.moc"
