#include "platform/linux/LinuxProcessIdentity.h"
#include "platform/linux/TerminationSignals.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace quelvar;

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
        QSignalSpy spy(&termination, &TerminationSignals::terminationRequested);
        ::raise(signalNumber);
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.takeFirst().at(0).toInt(), signalNumber);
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
