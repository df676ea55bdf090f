#include "ProgramRun.h"
#include "SeenSettings.h"
#include "foundation/UserDefaults.h"
#include "services/SessionPersistence.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/LogindInhibitorList.h"
#include "support/SystemBusNames.h"
#include "support/TestRegistry.h"

#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// The program's answer to the desktop's status request: kept awake, and the text.
struct Status {
    bool answered = false;
    bool awake = false;
    QString text;
};

Status statusOf(DBusMockBus& sessionBus)
{
    const QDBusMessage reply = sessionBus.call(QStringLiteral("com.mirtel.app"), QStringLiteral("/com/mirtel/app"),
                                               QStringLiteral("com.mirtel.app.Intents"), QStringLiteral("GetStatus"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {};
    return {true, reply.arguments().value(0).toBool(), reply.arguments().value(1).toString()};
}

// logind on a private system bus, a session bus on which the program answers for its status, and
// a home in which the tour was seen.
struct Desktop {
    DBusMockBus systemBus;
    DBusMockBus sessionBus;
    QTemporaryDir home;

    Desktop() { writeSeenSettings(home.path()); }
    bool startLogind() { return systemBus.startTemplate(QStringLiteral("logind"), kLogindService); }
    // A logind that refuses every lock from its first moment on the bus.
    bool startRefusingLogind()
    {
        return systemBus.startTemplate(QStringLiteral(QUELVAR_SOURCE_DIR "/tests/app/mocks/logind_refusing_locks.py"), kLogindService);
    }
    // The program, asked for an hour's session.
    std::unique_ptr<ProgramRun> runWithASession()
    {
        return std::make_unique<ProgramRun>(home.path(), true, QStringList{QStringLiteral("mirtel://activate?duration=3600")},
                                            systemBus.address(), sessionBus.address());
    }
};

} // namespace

// The real program with logind on a private system bus that goes away under a running session
// and comes back.
class LogindAwayProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theSessionWaitsForLogindAndItsLockComesBackAtOnce()
    {
        Desktop desktop;
        DBusMockBus& systemBus = desktop.systemBus;
        DBusMockBus& sessionBus = desktop.sessionBus;
        const QTemporaryDir& home = desktop.home;
        QVERIFY(desktop.startLogind());
        const std::unique_ptr<ProgramRun> program = desktop.runWithASession();
        ProgramRun& running = *program;
        QVERIFY2(running.waitForOutput("AppState: ACTIVE"), running.output().constData());
        QVERIFY(waitUntil([&] { return statusOf(sessionBus).awake; }, kTimeoutMs));
        const QString awakeText = statusOf(sessionBus).text;
        const auto holdsOneLock = [&] { return logindInhibitors(systemBus).size() == 1; };
        QVERIFY(waitUntil(holdsOneLock, kTimeoutMs));
        QVERIFY(holdsThroughout(holdsOneLock));

        systemBus.stopService(kLogindService);
        QVERIFY(waitUntil([&] { return statusOf(sessionBus).answered && !statusOf(sessionBus).awake; }, 10000));
        const Status away = statusOf(sessionBus);
        QVERIFY2(away.text != awakeText && away.text.contains(QStringLiteral("logind")), qPrintable(away.text));
        QVERIFY(hasActiveRecord(home.path()));

        QVERIFY(desktop.startLogind());
        QElapsedTimer sinceBack;
        sinceBack.start();
        QVERIFY2(waitUntil(holdsOneLock, 20000), running.outputSoFar().constData());
        // The heartbeat would have taken it only after up to 30 s.
        QVERIFY(sinceBack.elapsed() < 10000);
        QVERIFY(holdsThroughout(holdsOneLock));
        QVERIFY(waitUntil([&] { return statusOf(sessionBus).awake; }, 10000));
        QCOMPARE(statusOf(sessionBus).text, awakeText);
        QVERIFY(hasActiveRecord(home.path()));

        QCOMPARE(::kill(running.pid(), SIGTERM), 0);
        QVERIFY2(running.exitsCleanly(), running.output().constData());
    }

    // A session that keeps the machine awake with the lid closed ends when the logind that comes
    // back refuses its lock, and takes its lid-switch block with it: a logind that returns later
    // is not given the block again, so a closed lid sleeps the machine as the status says.
    void aSessionEndedByARefusingLogindLeavesNoLidSwitchBlock()
    {
        Desktop desktop;
        DBusMockBus& systemBus = desktop.systemBus;
        DBusMockBus& sessionBus = desktop.sessionBus;
        const QTemporaryDir& home = desktop.home;
        QVERIFY(desktop.startLogind());
        {
            UserDefaults settings(settingsFileIn(home.path()));
            settings.setBool(QStringLiteral("keepAwakeWithLidClosed"), true);
            settings.flush();
        }
        const std::unique_ptr<ProgramRun> program = desktop.runWithASession();
        ProgramRun& running = *program;
        const auto holdsLidSwitch = [&] {
            return logindInhibitors(systemBus).filter(QStringLiteral("handle-lid-switch")).size() == 1;
        };
        QVERIFY2(waitUntil([&] { return statusOf(sessionBus).awake && holdsLidSwitch(); }, kTimeoutMs), running.outputSoFar().constData());

        systemBus.stopService(kLogindService);
        QVERIFY(waitUntil([&] { return statusOf(sessionBus).answered && !statusOf(sessionBus).awake; }, 10000));
        QVERIFY(desktop.startRefusingLogind());
        // The session's end clears its record, which a session waiting for logind keeps.
        QVERIFY2(waitUntil([&] { return !hasActiveRecord(home.path()); }, 10000), running.outputSoFar().constData());

        systemBus.stopService(kLogindService);
        QVERIFY(desktop.startLogind());
        // A block taken again comes within milliseconds of logind's return.
        QVERIFY2(!waitUntil(holdsLidSwitch, 3000), running.outputSoFar().constData());
        QVERIFY(logindInhibitors(systemBus).isEmpty());
        const Status off = statusOf(sessionBus);
        QVERIFY(off.answered && !off.awake);

        QCOMPARE(::kill(running.pid(), SIGTERM), 0);
        QVERIFY2(running.exitsCleanly(), running.output().constData());
    }
};

QUELVAR_TEST(LogindAwayProgramTest);
#include "LogindAwayProgramTest.moc"
