#include "ProgramRun.h"
#include "SeenSettings.h"
#include "foundation/Clock.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/DBusServiceCall.h"
#include "services/SessionPersistence.h"
#include "support/DBusMockBus.h"
#include "support/SystemBusNames.h"
#include "support/TestRegistry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// Which service of the system bus owns its name and answers nothing while the program starts.
enum class Hung { nothing, logind, powerProfiles, upower };

// logind and power-profiles-daemon on a private system bus, one of them hung: it is busy with a
// call of the test's that lasts far longer than the program's start.
struct SystemServices {
    DBusMockBus bus;
    std::optional<QDBusPendingCall> hang;

    bool start(Hung hung)
    {
        if (!bus.startTemplate(QStringLiteral("logind"), kLogindService) || !bus.startTemplate(QStringLiteral("power_profiles_daemon"), kPowerProfiles)
            || !bus.startTemplate(QStringLiteral("upower"), kUPowerService))
            return false;
        struct Service {
            QString name;
            QString path;
            QString interface;
        };
        const Service service = hung == Hung::logind          ? Service{kLogindService, kLogindPath, kLogindManager}
                              : hung == Hung::powerProfiles ? Service{kPowerProfiles, kPowerProfilesPath, kPowerProfiles}
                                                            : Service{kUPowerService, kUPowerPath, kUPowerService};
        if (hung == Hung::nothing)
            return true;
        hang = bus.hang(service.name, service.path, service.interface, 30);
        return hang.has_value();
    }
};

// How the program answered status requests on its bus name: how many milliseconds after its start
// it first did (-1: never), and the longest it then took over the next seconds, past the limit of
// any call to a service that hangs.
struct Answers {
    qint64 first = -1;
    qint64 slowest = -1;
};

Answers answersOfAProgramStartedWith(const QString& home, const SystemServices& system)
{
    DBusMockBus sessionBus;
    QElapsedTimer sinceExec;
    sinceExec.start();
    ProgramRun running(home, true, {}, system.bus.address(), sessionBus.address());
    const QDBusMessage status = QDBusMessage::createMethodCall(QStringLiteral("com.mirtel.app"), QStringLiteral("/com/mirtel/app"),
                                                               QStringLiteral("com.mirtel.app.Intents"), QStringLiteral("GetStatus"));
    QDBusConnection connection = sessionBus.connection();
    Answers answers;
    // Before the name is owned the bus answers at once; a program that owns it but hangs lets the call run out.
    while (answers.first < 0 && !sinceExec.hasExpired(kTimeoutMs)) {
        if (connection.call(status, QDBus::Block, 100).type() == QDBusMessage::ReplyMessage)
            answers.first = sinceExec.elapsed();
        running.readAvailable();
        QTest::qWait(10);
    }
    QElapsedTimer since;
    since.start();
    while (answers.first >= 0 && !since.hasExpired(DBusServiceTimeout::kTimeoutMs + 1000)) {
        QElapsedTimer asked;
        asked.start();
        if (connection.call(status, QDBus::Block, kTimeoutMs).type() != QDBusMessage::ReplyMessage)
            return {answers.first, -1};
        answers.slowest = std::max(answers.slowest, asked.elapsed());
        running.readAvailable();
        QTest::qWait(50);
    }
    return answers;
}
// The record of a session that was running when the last run ended, which the launch restores.
void writeActiveSession(const QString& home)
{
    UserDefaults settings(settingsFileIn(home));
    const SystemClock clock;
    SessionPersistence::SavedSession session;
    session.timestamp = clock.now();
    session.reasons = {ActivationReason::manual};
    SessionPersistence(settings, clock)
        .save(session, QString(SessionPersistence::activeTimestampKey), QString(SessionPersistence::activeDurationKey),
              QString(SessionPersistence::activeReasonsKey), QString(SessionPersistence::activeProfileKey));
    settings.flush();
}

} // namespace

Q_DECLARE_METATYPE(Hung)

// The real program, started with a system service that owns its name and does not answer.
class HungServicesProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The launch asks such a service only without waiting, so the program owns its name and
    // answers as soon as with every service answering (compared with that launch on the same
    // machine, as a sanitizer build on a busy one takes its time to start either way), and goes
    // on answering within a second while the calls it made run out of time.
    void theProgramAnswersAtOnceWhileAServiceHangs_data()
    {
        QTest::addColumn<Hung>("hung");
        QTest::addColumn<bool>("profileLeftBehind");
        QTest::addColumn<bool>("sessionLeftRunning");
        QTest::newRow("logind") << Hung::logind << false << false;
        // The session restored at launch asks logind for its lock.
        QTest::newRow("logind, a session restored") << Hung::logind << false << true;
        // A profile an earlier run left in power-saver is put back from its record at start.
        QTest::newRow("power-profiles-daemon") << Hung::powerProfiles << true << false;
        QTest::newRow("UPower") << Hung::upower << false << false;
    }
    void theProgramAnswersAtOnceWhileAServiceHangs()
    {
        QFETCH(Hung, hung);
        QFETCH(bool, profileLeftBehind);
        QFETCH(bool, sessionLeftRunning);
        const auto launch = [&](Hung which) {
            QTemporaryDir home;
            writeSeenSettings(home.path());
            if (sessionLeftRunning)
                writeActiveSession(home.path());
            if (profileLeftBehind) {
                QDir().mkpath(home.filePath(QStringLiteral("state/mirtel")));
                QFile record(home.filePath(QStringLiteral("state/mirtel/power-profile-before")));
                if (!record.open(QIODevice::WriteOnly) || record.write("performance\n") < 0)
                    return Answers{};
            }
            SystemServices system;
            if (!system.start(which))
                return Answers{};
            return answersOfAProgramStartedWith(home.path(), system);
        };
        // Waiting for the hung service costs its whole limit (3 s, or 250 ms for UPower's first
        // reading) on every launch. A loaded machine delays one launch and not the other now and
        // then, so a pair that differs by more than the slack is measured once more: a wait shows in
        // both pairs, a burst of load seldom does.
        const auto answersAtOnce = [](const Answers& answering, const Answers& hanging) {
            return hanging.first >= 0 && hanging.slowest >= 0 && hanging.first < answering.first + 1000 && hanging.slowest < 1000;
        };
        Answers answering;
        Answers hanging;
        for (int pair = 0; pair < 2 && (pair == 0 || !answersAtOnce(answering, hanging)); ++pair) {
            answering = launch(Hung::nothing);
            QVERIFY2(answering.first >= 0, "the program did not answer with every service answering");
            hanging = launch(hung);
            qInfo("first answer %lld ms while a service hangs, %lld ms otherwise; slowest request %lld ms", hanging.first,
                  answering.first, hanging.slowest);
        }
        QVERIFY2(hanging.first >= 0 && hanging.slowest >= 0, "the program did not answer while a service hangs");
        QVERIFY2(hanging.first < answering.first + 1000,
                 qPrintable(QStringLiteral("%1 ms while a service hangs, %2 ms otherwise").arg(hanging.first).arg(answering.first)));
        QVERIFY2(hanging.slowest < 1000, qPrintable(QStringLiteral("a request took %1 ms while a service hangs").arg(hanging.slowest)));
    }
};

QUELVAR_TEST(HungServicesProgramTest);
#include "HungServicesProgramTest.moc"
