#include "ProgramRun.h"
#include "SeenSettings.h"
#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "foundation/UserDefaults.h"
#include "models/TrustedNetwork.h"
#include "platform/linux/DBusServiceCall.h"
#include "services/SessionPersistence.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/LogindInhibitorList.h"
#include "support/ScreenSaverMock.h"
#include "support/SystemBusNames.h"
#include "support/TestRegistry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <csignal>
#include <optional>
#include <vector>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// Which services of the system bus own their names and answer nothing while the program starts.
enum class Hung { nothing, logind, powerProfiles, upower, everything };

// A service as the program calls it: its name, object and interface.
struct Service {
    QString name;
    QString path;
    QString interface;
};

const Service logind{kLogindService, kLogindPath, kLogindManager};
const Service powerProfiles{kPowerProfiles, kPowerProfilesPath, kPowerProfiles};
const Service upower{kUPowerService, kUPowerPath, kUPowerService};
const Service networkManager{QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("/org/freedesktop/NetworkManager"),
                             QStringLiteral("org.freedesktop.NetworkManager")};
const Service notifications{QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                            QStringLiteral("org.freedesktop.Notifications")};

// Services on one private bus that can be hung: each is then busy with a call of the test's that
// lasts far longer than what the program does meanwhile, and answers nothing.
struct HangingBus {
    DBusMockBus bus;
    std::vector<QDBusPendingCall> hangs;

    bool hang(const std::vector<Service>& services)
    {
        for (const Service& service : services) {
            const std::optional<QDBusPendingCall> call = bus.hang(service.name, service.path, service.interface, 60);
            if (!call)
                return false;
            hangs.push_back(*call);
        }
        return true;
    }
};

// logind, power-profiles-daemon and UPower on a private system bus, those of `hung` hung.
struct SystemServices : HangingBus {
    bool start(Hung hung)
    {
        if (!bus.startTemplate(QStringLiteral("logind"), kLogindService) || !bus.startTemplate(QStringLiteral("power_profiles_daemon"), kPowerProfiles)
            || !bus.startTemplate(QStringLiteral("upower"), kUPowerService))
            return false;
        switch (hung) {
        case Hung::nothing:
            return true;
        case Hung::logind:
            return hang({logind});
        case Hung::powerProfiles:
            return hang({powerProfiles});
        case Hung::upower:
            return hang({upower});
        case Hung::everything:
            return hang({logind, powerProfiles, upower});
        }
        return false;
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

// Where the program keeps the profile to go back to while it has set power-saver.
QString profileRecordIn(const QString& home)
{
    return home + QStringLiteral("/state/mirtel/power-profile-before");
}

// A power-profiles-daemon without holds, as older ones are, at `profile`: the program sets
// power-saver itself and records the profile before.
bool startProfilesWithoutHolds(DBusMockBus& bus, const QString& profile)
{
    return bus.startTemplate(QStringLiteral(QUELVAR_SOURCE_DIR "/tests/platform/mocks/power_profiles_daemon_holds.py"), kPowerProfiles,
                             {{QStringLiteral("ActiveProfile"), profile}, {QStringLiteral("HoldProfile"), false}});
}

QString activeProfile(DBusMockBus& bus)
{
    const QDBusMessage reply = bus.call(kPowerProfiles, kPowerProfilesPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {kPowerProfiles, QStringLiteral("ActiveProfile")});
    return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
}

// Moves logind's lid and announces it; `how` "AddProperties" gives logind a lid to begin with.
bool setLidClosed(DBusMockBus& bus, bool closed, const QString& how = QStringLiteral("UpdateProperties"))
{
    return bus.mock(kLogindService, kLogindPath, how, {kLogindManager, QVariantMap{{QStringLiteral("LidClosed"), closed}}}).type()
        == QDBusMessage::ReplyMessage;
}

// NetworkManager with its Wi-Fi device connected to `ssid`.
bool startNetworkManagerOn(DBusMockBus& bus, const QString& ssid)
{
    const QString root = QStringLiteral("/org/freedesktop");
    const auto control = [&](const QString& method, const QVariantList& arguments) {
        return bus.mock(networkManager.name, root, method, arguments).arguments().value(0).toString();
    };
    if (!bus.startTemplate(QStringLiteral("networkmanager"), networkManager.name))
        return false;
    const int activated = 100;
    const QString device = control(QStringLiteral("AddWiFiDevice"), {QStringLiteral("wlan0"), QStringLiteral("wlan0"), activated});
    const QString accessPoint = control(QStringLiteral("AddAccessPoint"), {device, QStringLiteral("office"), ssid, QStringLiteral("00:11:22:33:44:55"),
                                                                           2u, 2437u, 54000u, QVariant::fromValue<uchar>(80), 0u});
    // The template leaves out the device's active access point.
    const QDBusVariant active(QVariant::fromValue(QDBusObjectPath(accessPoint)));
    return !device.isEmpty() && !accessPoint.isEmpty()
        && bus.mock(networkManager.name, device, QStringLiteral("AddProperty"),
                    {QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless"), QStringLiteral("ActiveAccessPoint"), QVariant::fromValue(active)})
               .type() == QDBusMessage::ReplyMessage;
}

// logind with a lid, open until `setLidClosed`.
bool startLogindWithALid(DBusMockBus& bus)
{
    return bus.startTemplate(QStringLiteral("logind"), kLogindService) && setLidClosed(bus, false, QStringLiteral("AddProperties"));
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
        QTest::newRow("every system service, a session restored") << Hung::everything << true << true;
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

    // A session holding all it can (logind's idle lock and lid-switch block, the screen saver's
    // inhibit for the display, power-saver set with its record, a notice shown), then every
    // service the program talks to hangs at once, and the program is told to quit. The quit waits
    // only where a wait is bounded: at most 400 ms for power-saver to be switched back and 500 ms
    // for the notices to be closed (250 ms for ids still to come, 250 ms for the closes), 900 ms
    // in all. Locks and inhibits go without a wait, and the screen saver's 200 ms for an Inhibit
    // still unanswered belongs to the adapter's end, which the quit skips (the process ends
    // with its connections). The bound leaves a sanitizer build on a busy core its slack. What
    // the quit could not put back the next start puts back: the daemon, restarted, kept
    // power-saver, and the record says what was there before.
    void aQuitWithEveryServiceHungEndsWithinItsBounds()
    {
        QTemporaryDir home;
        writeSeenSettings(home.path());
        {
            UserDefaults settings(settingsFileIn(home.path()));
            settings.setBool(QStringLiteral("keepAwakeWithLidClosed"), true);
            settings.setBool(QStringLiteral("autoEnableLowPowerModeOnLidClose"), true);
            settings.setBool(QStringLiteral("preventDisplaySleep"), true);
            // Power-saver comes on at a lid close while the session runs for a trusted network.
            settings.setBool(QStringLiteral("trustedNetworkActivationEnabled"), true);
            settings.setData(QStringLiteral("trustedNetworks"),
                             Json::encodeChecked(QList<TrustedNetwork>{{QUuid::createUuid(), QStringLiteral("Office"), Date()}}));
            settings.flush();
        }
        const QString performance = QStringLiteral("performance");
        const QString powerSaver = QStringLiteral("power-saver");
        HangingBus system;
        QVERIFY(startLogindWithALid(system.bus));
        QVERIFY(startProfilesWithoutHolds(system.bus, performance));
        QVERIFY(system.bus.startTemplate(QStringLiteral("upower"), kUPowerService));
        QVERIFY(startNetworkManagerOn(system.bus, QStringLiteral("Office")));
        HangingBus session;
        QVERIFY(ScreenSaverMock::start(session.bus));
        QVERIFY(session.bus.startTemplate(QStringLiteral("notification_daemon"), notifications.name));
        // The second link is one the program does not know: it says so in a notice.
        ProgramRun running(home.path(), true, {QStringLiteral("mirtel://activate?duration=3600"), QStringLiteral("mirtel://no-such-command")},
                           system.bus.address(), session.bus.address());
        const auto holdsEverything = [&] {
            const QStringList locks = logindInhibitors(system.bus);
            return locks.size() == 2 && locks.filter(QStringLiteral("handle-lid-switch")).size() == 1
                && ScreenSaverMock::heldInhibits(session.bus).size() == 1
                && !session.bus.methodCalls(notifications.name, notifications.path, QStringLiteral("Notify")).isEmpty();
        };
        QVERIFY2(waitUntil(holdsEverything, kTimeoutMs), running.outputSoFar().constData());
        QVERIFY(setLidClosed(system.bus, true));
        const QString record = profileRecordIn(home.path());
        QVERIFY2(waitUntil([&] { return activeProfile(system.bus) == powerSaver && QFile::exists(record); }, kTimeoutMs),
                 running.outputSoFar().constData());

        QVERIFY(system.hang({logind, powerProfiles, upower, networkManager}));
        QVERIFY(session.hang({{ScreenSaverMock::kService, ScreenSaverMock::kPath, ScreenSaverMock::kService}, notifications}));
        QElapsedTimer quitting;
        quitting.start();
        QCOMPARE(::kill(running.pid(), SIGTERM), 0);
        QVERIFY2(running.exitsCleanly(), running.output().constData());
        const qint64 quitMs = quitting.elapsed();
        qInfo("quit in %lld ms with every service hung", quitMs);
        QVERIFY2(quitMs < 1500, qPrintable(QStringLiteral("quit in %1 ms:\n").arg(quitMs) + QString::fromUtf8(running.output())));
        QVERIFY(hasActiveRecord(home.path()));
        QVERIFY(QFile::exists(record));

        system.bus.stopService(kPowerProfiles);
        QVERIFY(startProfilesWithoutHolds(system.bus, powerSaver));
        ProgramRun next(home.path(), true, {}, system.bus.address(), session.bus.address());
        QVERIFY2(waitUntil([&] { return activeProfile(system.bus) == performance && !QFile::exists(record); }, kTimeoutMs),
                 next.outputSoFar().constData());
        QCOMPARE(::kill(next.pid(), SIGTERM), 0);
        QVERIFY2(next.exitsCleanly(), next.output().constData());
    }
};

QUELVAR_TEST(HungServicesProgramTest);
#include "HungServicesProgramTest.moc"
