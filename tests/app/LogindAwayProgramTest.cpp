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

bool hasActiveRecord(const QString& home)
{
    return UserDefaults(settingsFileIn(home)).contains(QString(SessionPersistence::activeTimestampKey));
}

} // namespace

// The real program with logind on a private system bus that goes away under a running session
// and comes back.
class LogindAwayProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theSessionWaitsForLogindAndItsLockComesBackAtOnce()
    {
        DBusMockBus systemBus;
        DBusMockBus sessionBus;
        QVERIFY(systemBus.startTemplate(QStringLiteral("logind"), kLogindService));
        QTemporaryDir home;
        writeSeenSettings(home.path());
        ProgramRun running(home.path(), true, {QStringLiteral("mirtel://activate?duration=3600")}, systemBus.address(),
                           sessionBus.address());
        QVERIFY2(running.waitForOutput("AppState: ACTIVE"), running.output().constData());
        QVERIFY(waitUntil([&] { return statusOf(sessionBus).awake; }, kTimeoutMs));
        const QString awakeText = statusOf(sessionBus).text;
        QCOMPARE(logindInhibitors(systemBus).size(), 1);

        systemBus.stopService(kLogindService);
        QVERIFY(waitUntil([&] { return statusOf(sessionBus).answered && !statusOf(sessionBus).awake; }, 10000));
        const Status away = statusOf(sessionBus);
        QVERIFY2(away.text != awakeText && away.text.contains(QStringLiteral("logind")), qPrintable(away.text));
        QVERIFY(hasActiveRecord(home.path()));

        QVERIFY(systemBus.startTemplate(QStringLiteral("logind"), kLogindService));
        QElapsedTimer sinceBack;
        sinceBack.start();
        QVERIFY2(waitUntil([&] { return logindInhibitors(systemBus).size() == 1; }, 20000), running.output().constData());
        // The heartbeat would have taken it only after up to 30 s.
        QVERIFY(sinceBack.elapsed() < 10000);
        QVERIFY(waitUntil([&] { return statusOf(sessionBus).awake; }, 10000));
        QCOMPARE(statusOf(sessionBus).text, awakeText);
        QVERIFY(hasActiveRecord(home.path()));

        QCOMPARE(::kill(running.pid(), SIGTERM), 0);
        QVERIFY2(running.exitsCleanly(), running.output().constData());
    }
};

QUELVAR_TEST(LogindAwayProgramTest);
#include "LogindAwayProgramTest.moc"
