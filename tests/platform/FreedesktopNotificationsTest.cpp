#include "platform/linux/FreedesktopNotifications.h"
#include "platform/sim/SimPlatform.h"
#include "services/NotificationService.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestRegistry.h"
#include "support/XvfbDisplay.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

using namespace quelvar;

namespace {

const QString service = QString::fromLatin1(FreedesktopNotifications::kService);
const QString path = QString::fromLatin1(FreedesktopNotifications::kPath);
const QString interface = QString::fromLatin1(FreedesktopNotifications::kInterface);

// One Notify call as the server received it.
struct NotifyCall {
    QString application;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

QStringList stringList(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QStringList>(value.value<QDBusArgument>());
    return value.toStringList();
}

QVariantMap variantMap(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// The arguments of each call of `method` the server received.
QList<QVariantList> methodCalls(test::DBusMockBus& bus, const QString& method)
{
    return bus.methodCalls(service, path, method);
}

// The ids the server was asked to close, in order.
QList<uint> closedIds(test::DBusMockBus& bus)
{
    QList<uint> ids;
    for (const QVariantList& arguments : methodCalls(bus, QStringLiteral("CloseNotification")))
        ids.append(arguments.value(0).toUInt());
    return ids;
}

QList<NotifyCall> notifyCalls(test::DBusMockBus& bus)
{
    QList<NotifyCall> calls;
    for (const QVariantList& arguments : methodCalls(bus, QStringLiteral("Notify"))) {
        calls.append({arguments.value(0).toString(), arguments.value(1).toUInt(), arguments.value(2).toString(),
                      arguments.value(3).toString(), arguments.value(4).toString(), stringList(arguments.value(5)),
                      variantMap(arguments.value(6))});
    }
    return calls;
}

struct Authorization {
    bool answered = false;
    bool granted = false;
    std::optional<QString> error;
};

// Asks for permission and waits for the answer.
Authorization authorize(FreedesktopNotifications& notifications)
{
    Authorization answer;
    notifications.requestAuthorization([&](bool granted, const std::optional<QString>& error) {
        answer = {true, granted, error};
    });
    test::waitUntil([&] { return answer.answered; });
    return answer;
}

const QList<NotificationCategory> categories{
    {QStringLiteral("GUARDIAN_REMINDER"),
     {{QStringLiteral("GUARDIAN_CONTINUE"), QStringLiteral("Keep Awake"), NotificationAction::Option::none},
      {QStringLiteral("GUARDIAN_DEACTIVATE"), QStringLiteral("Stop"), NotificationAction::Option::destructive}}},
};

NotificationRequest request(const QString& identifier, const QString& body, const QString& category = {})
{
    return {identifier, QStringLiteral("Quelvar"), body, category, true};
}

// A notification server on a private bus and the adapter on it, with permission.
struct Served {
    test::DBusMockBus bus;
    std::unique_ptr<FreedesktopNotifications> notifications;

    bool start(const QVariantMap& parameters = {})
    {
        if (!bus.startTemplate(QStringLiteral("notification_daemon"), service, parameters))
            return false;
        notifications = std::make_unique<FreedesktopNotifications>(bus.connection(), QStringLiteral("Quelvar"));
        notifications->setNotificationCategories(categories);
        return authorize(*notifications).granted;
    }
    // Sends one request and waits for its completion; the delivery error, if any.
    std::optional<QString> deliver(const NotificationRequest& request)
    {
        std::optional<std::optional<QString>> result;
        notifications->add(request, [&](const std::optional<QString>& error) { result = error; });
        if (!test::waitUntil([&] { return result.has_value(); }))
            return QStringLiteral("no completion");
        return *result;
    }
};

// Data folders of the test's own, the program's icon installed in `installedIn` ("user", "system"
// or neither), so the notices name what the test put there.
struct IconFolders {
    QTemporaryDir user;
    QTemporaryDir system;
    test::ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", user.path().toUtf8()};
    test::ScopedEnvironmentVariable dataDirs{"XDG_DATA_DIRS", system.path().toUtf8()};
    QString installed; // the icon's path; empty when not installed

    explicit IconFolders(const QString& installedIn = QStringLiteral("user"))
    {
        if (installedIn != QLatin1StringView("user") && installedIn != QLatin1StringView("system"))
            return;
        const QString folder = (installedIn == QLatin1StringView("user") ? user : system).filePath(QStringLiteral("icons/hicolor/scalable/apps"));
        QDir().mkpath(folder);
        installed = folder + QStringLiteral("/quelvar.svg");
        if (!QFile::copy(QStringLiteral(QUELVAR_PROGRAM_ICON), installed))
            installed.clear();
    }
};

// The program's notification service on the adapter, on the test's bus, set up.
struct ProgramNotices {
    explicit ProgramNotices(test::DBusMockBus& bus)
        : adapter(bus.connection(), QStringLiteral("Quelvar"))
        , notices(platform())
    {
        notices.setup();
    }

    FreedesktopNotifications adapter;
    SimPlatform sim;
    NotificationService notices;

private:
    Platform platform()
    {
        Platform platform = sim.platform();
        platform.notifications = &adapter;
        return platform;
    }
};

// A notification server the test starts and stops on its bus: dbusmock's, or the real dunst on a
// display of its own, reading Debian's default configuration.
struct NoticeServer {
    NoticeServer(test::DBusMockBus& onBus, bool dunstServer) : bus(onBus), real(dunstServer) {}

    test::DBusMockBus& bus;
    bool real = false;
    // Dunst's configuration in place of Debian's default, when not empty.
    QByteArray configuration;
    std::unique_ptr<test::XvfbDisplay> display;
    QTemporaryDir home;
    QProcess dunst;
    QByteArray dunstOutput;

    bool start()
    {
        if (!real)
            return bus.startTemplate(QStringLiteral("notification_daemon"), service);
        if (!display)
            display = std::make_unique<test::XvfbDisplay>();
        if (!display->isValid())
            return false;
        QProcessEnvironment environment = bus.processEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display->name());
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        dunst.setProcessEnvironment(environment);
        dunst.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{QStringLiteral("-verbosity"), QStringLiteral("info")};
        if (!configuration.isEmpty()) {
            QFile file(home.filePath(QStringLiteral("dunstrc")));
            if (!file.open(QIODevice::WriteOnly) || file.write(configuration) != configuration.size())
                return false;
            arguments << QStringLiteral("-config") << file.fileName();
        }
        dunst.start(QStringLiteral("dunst"), arguments);
        return dunst.waitForStarted() && owned(true);
    }
    void stop()
    {
        if (!real) {
            bus.stopService(service);
            return;
        }
        dunst.terminate();
        dunst.waitForFinished();
        dunstOutput += dunst.readAll();
        owned(false);
    }
    // How many notices the running server has been given.
    int received()
    {
        if (!real)
            return int(notifyCalls(bus).size());
        return onScreen() + length("historyLength");
    }
    // How many notices dunst shows or is about to show.
    int onScreen() { return length("displayedLength") + length("waitingLength"); }
    // How many notices dunst keeps as closed.
    int closed() { return length("historyLength"); }
    // What dunst wrote while it ran, once it has stopped.
    QString output() const { return QString::fromUtf8(dunstOutput); }

private:
    int length(const char* property)
    {
        const auto reply = bus.call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {QStringLiteral("org.dunstproject.cmd0"), QString::fromLatin1(property)});
        return int(reply.arguments().value(0).value<QDBusVariant>().variant().toUInt());
    }
    bool owned(bool present)
    {
        return test::waitUntil([&] {
            const auto reply = bus.connection().interface()->isServiceRegistered(service);
            return reply.isValid() && reply.value() == present;
        }, 15000);
    }
};

} // namespace

// The notification adapter against dbusmock's notification server on a private bus.
class FreedesktopNotificationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void permissionIsAServerThatAnswers()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.isValid());
        FreedesktopNotifications notifications(bus.connection(), QStringLiteral("Quelvar"));
        auto answer = authorize(notifications);
        QVERIFY(answer.answered);
        QVERIFY(!answer.granted);
        QVERIFY(answer.error && answer.error->startsWith(QStringLiteral("no notification server answers: ")));

        QVERIFY(bus.startTemplate(QStringLiteral("notification_daemon"), service));
        answer = authorize(notifications);
        QVERIFY(answer.granted);
        QCOMPARE(answer.error, std::nullopt);
    }

    // The server's name is followed from the first turn of the event loop; permission asked
    // before then is answered by a server that came in between.
    void aServerThatArrivesBeforeTheFirstTurnAnswersTheFirstRequest()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.isValid());
        FreedesktopNotifications notifications(bus.connection(), QStringLiteral("Quelvar"));
        Authorization answer;
        notifications.requestAuthorization([&](bool granted, const std::optional<QString>& error) { answer = {true, granted, error}; });
        QVERIFY(bus.startTemplate(QStringLiteral("notification_daemon"), service, {}, test::DBusMockBus::Waiting::withoutTheEventLoop));
        QVERIFY(!notifications.isFollowing());
        QVERIFY(test::waitUntil([&] { return answer.answered; }));
        QVERIFY(answer.granted);
        QCOMPARE(answer.error, std::nullopt);
    }

    // A request sent while the one it replaces is still under way waits for that one's id.
    void notificationsCarryTheirButtonsAndReplaceByIdentifier()
    {
        Served served;
        QVERIFY(served.start());
        auto& notifications = *served.notifications;
        int delivered = 0;
        const auto count = [&](const std::optional<QString>& error) {
            QCOMPARE(error, std::nullopt);
            ++delivered;
        };
        notifications.add(request(QStringLiteral("guardian-reminder"), QStringLiteral("2 h"), QStringLiteral("GUARDIAN_REMINDER")), count);
        notifications.add(request(QStringLiteral("guardian-reminder"), QStringLiteral("3 h"), QStringLiteral("GUARDIAN_REMINDER")), count);
        notifications.add(request(QStringLiteral("timer-expired"), QStringLiteral("done"), QStringLiteral("NO_SUCH_CATEGORY")), count);
        QVERIFY(test::waitUntil([&] { return delivered == 3; }));

        const auto calls = notifyCalls(served.bus);
        QCOMPARE(calls.size(), 3);
        const QStringList buttons{QStringLiteral("GUARDIAN_CONTINUE"), QStringLiteral("Keep Awake"),
                                  QStringLiteral("GUARDIAN_DEACTIVATE"), QStringLiteral("Stop")};
        QCOMPARE(calls[0].application, QStringLiteral("Quelvar"));
        QCOMPARE(calls[0].hints.value(QStringLiteral("desktop-entry")), QVariant(QStringLiteral("quelvar")));
        QCOMPARE(calls[0].summary, QStringLiteral("Quelvar"));
        QCOMPARE(calls[0].body, QStringLiteral("2 h"));
        QCOMPARE(calls[0].replacesId, 0u);
        QCOMPARE(calls[0].actions, buttons);
        QCOMPARE(calls[1].body, QStringLiteral("done"));
        QCOMPARE(calls[1].replacesId, 0u);
        QCOMPARE(calls[1].actions, QStringList());
        QCOMPARE(calls[2].body, QStringLiteral("3 h"));
        QVERIFY(calls[2].replacesId != 0u);
        QCOMPARE(calls[2].actions, buttons);
    }

    void answersComeOnlyForTheProgramsOwnNotifications()
    {
        Served served;
        QVERIFY(served.start());
        QList<NotificationResponse> responses;
        served.notifications->setResponseHandler([&](const NotificationResponse& response, std::function<void()> completion) {
            responses.append(response);
            completion();
        });
        QCOMPARE(served.deliver(request(QStringLiteral("guardian-reminder"), QStringLiteral("2 h"), QStringLiteral("GUARDIAN_REMINDER"))),
                 std::nullopt);
        const uint id = 1; // dbusmock numbers notifications from 1

        const auto sendSignal = [&](const QString& name, const QString& signature, const QVariantList& arguments) {
            QCOMPARE(served.bus.mock(service, path, QStringLiteral("EmitSignal"), {interface, name, signature, arguments}).type(),
                     QDBusMessage::ReplyMessage);
        };
        sendSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {77u, QStringLiteral("GUARDIAN_CONTINUE")}); // another program's
        sendSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {id, QStringLiteral("GUARDIAN_DEACTIVATE")});
        QVERIFY(test::waitUntil([&] { return !responses.isEmpty(); }));
        QCOMPARE(responses, (QList<NotificationResponse>{{QStringLiteral("guardian-reminder"), QStringLiteral("GUARDIAN_DEACTIVATE")}}));

        // Once the server closed it, the next one of that identifier is a new notification.
        sendSignal(QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {id, 2u});
        test::drainPostedEvents(); // the signal came before the reply to EmitSignal
        QCOMPARE(served.deliver(request(QStringLiteral("guardian-reminder"), QStringLiteral("3 h"))), std::nullopt);
        QCOMPARE(notifyCalls(served.bus).value(1).replacesId, 0u);
    }

    // Text from elsewhere shows as it stands, whether or not the server reads markup.
    void theBodyIsEscapedWhereTheServerReadsMarkup_data()
    {
        QTest::addColumn<QString>("capabilities");
        QTest::addColumn<QString>("sent");
        QTest::newRow("markup") << QStringLiteral("body body-markup actions") << QStringLiteral("kept by &lt;b&gt;x&lt;/b&gt; &amp; y");
        QTest::newRow("plain") << QStringLiteral("body actions") << QStringLiteral("kept by <b>x</b> & y");
    }
    void theBodyIsEscapedWhereTheServerReadsMarkup()
    {
        QFETCH(QString, capabilities);
        QFETCH(QString, sent);
        Served served;
        QVERIFY(served.start({{QStringLiteral("capabilities"), capabilities}}));
        QCOMPARE(served.deliver(request(QStringLiteral("emergency-sleep"), QStringLiteral("kept by <b>x</b> & y"))), std::nullopt);
        QCOMPARE(notifyCalls(served.bus).value(0).body, sent);
    }

    // A server that takes over from one showing plain text may read markup: it is asked again,
    // and until it answers bodies are escaped.
    void aNewServerIsAskedWhetherItReadsMarkup()
    {
        Served served;
        QVERIFY(served.start({{QStringLiteral("capabilities"), QStringLiteral("body actions")}}));
        served.bus.stopService(service);
        QVERIFY(served.bus.startTemplate(QStringLiteral("notification_daemon"), service,
                                         {{QStringLiteral("capabilities"), QStringLiteral("body body-markup actions")}}));
        QVERIFY(test::waitUntil([&] { return !methodCalls(served.bus, QStringLiteral("GetCapabilities")).isEmpty(); }));
        QCOMPARE(served.deliver(request(QStringLiteral("emergency-sleep"), QStringLiteral("<b>x</b>"))), std::nullopt);
        QCOMPARE(notifyCalls(served.bus).value(0).body, QStringLiteral("&lt;b&gt;x&lt;/b&gt;"));
    }

    // The service hands a notice sent on a worker thread to the main thread, where the adapter
    // makes the call and handles its reply: the next notice of that identifier replaces it.
    void aNoticeSentFromAWorkerThreadIsDeliveredAndReplaced()
    {
        Served served;
        QVERIFY(served.start());
        SimPlatform sim;
        Platform platform = sim.platform();
        platform.notifications = served.notifications.get();
        NotificationService notices(platform);
        notices.setup();
        QVERIFY(test::waitUntil([&] { return notices.isAuthorized(); }));

        std::thread worker([&] {
            notices.send(QStringLiteral("emergency-sleep"), QStringLiteral("Quelvar"), QStringLiteral("first"));
            notices.send(QStringLiteral("emergency-sleep"), QStringLiteral("Quelvar"), QStringLiteral("second"));
        });
        worker.join();
        QVERIFY(test::waitUntil([&] { return notifyCalls(served.bus).size() == 2; }));
        const auto calls = notifyCalls(served.bus);
        QCOMPARE(calls[0].body, QStringLiteral("first"));
        QCOMPARE(calls[0].replacesId, 0u);
        QCOMPARE(calls[1].body, QStringLiteral("second"));
        QCOMPARE(calls[1].replacesId, 1u); // dbusmock numbers notifications from 1
    }

    // Servers that look names up only in their own icon folders show a file: the installed
    // icon's path goes out, and only without one the name.
    void theIconIsTheInstalledFile_data()
    {
        QTest::addColumn<QString>("installedIn");
        QTest::newRow("the user's theme") << QStringLiteral("user");
        QTest::newRow("the system's theme") << QStringLiteral("system");
        QTest::newRow("not installed") << QStringLiteral("nowhere");
    }
    void theIconIsTheInstalledFile()
    {
        QFETCH(QString, installedIn);
        IconFolders folders(installedIn);
        QVERIFY(installedIn == QLatin1StringView("nowhere") || !folders.installed.isEmpty());
        Served served;
        QVERIFY(served.start());
        QCOMPARE(served.deliver(request(QStringLiteral("timer-expired"), QStringLiteral("done"))), std::nullopt);
        const QString icon = notifyCalls(served.bus).value(0).icon;
        if (folders.installed.isEmpty()) {
            QCOMPARE(icon, QStringLiteral("quelvar"));
        } else {
            QCOMPARE(icon, folders.installed);
            QVERIFY(QFileInfo(icon).isAbsolute() && QFileInfo::exists(icon));
        }
    }

    // A server that starts after the program, stops and starts again: while one runs, the next
    // notice reaches it; while none does, the menu has the text. Against dbusmock's server and
    // the real dunst, which loads the installed icon file for each notice.
    void noticesFollowAServerThatComesAndGoes_data()
    {
        QTest::addColumn<bool>("real");
        QTest::newRow("dbusmock") << false;
        QTest::newRow("dunst") << true;
    }
    void noticesFollowAServerThatComesAndGoes()
    {
        QFETCH(bool, real);
        if (real && QStandardPaths::findExecutable(QStringLiteral("dunst")).isEmpty())
            QSKIP("dunst is not installed");
        IconFolders folders;
        QVERIFY(!folders.installed.isEmpty());
        test::DBusMockBus bus;
        QVERIFY(bus.isValid());
        NoticeServer server(bus, real);
        ProgramNotices program(bus);
        NotificationService& notices = program.notices;

        int sent = 0;
        const auto toTheMenu = [&] {
            const QString body = QStringLiteral("notice %1").arg(++sent);
            notices.send(QStringLiteral("notice-%1").arg(sent), QStringLiteral("Quelvar"), body);
            return test::waitUntil([&] { return notices.lastStatusMessageText() == body; }, 15000);
        };
        const auto toTheServer = [&] {
            if (!test::waitUntil([&] { return notices.isAuthorized(); }, 15000))
                return false;
            const int before = server.received();
            ++sent;
            notices.send(QStringLiteral("notice-%1").arg(sent), QStringLiteral("Quelvar"), QStringLiteral("notice %1").arg(sent));
            return test::waitUntil([&] { return server.received() == before + 1; }, 15000);
        };

        QVERIFY(toTheMenu());
        QVERIFY(server.start());
        QVERIFY(toTheServer());
        server.stop();
        QVERIFY(toTheMenu());
        QVERIFY(server.start());
        QVERIFY(toTheServer());
        server.stop();
        if (real) {
            const QString output = server.output();
            QVERIFY2(output.count(QStringLiteral("Found icon at ") + folders.installed) == 2, qPrintable(output));
            QVERIFY2(!output.contains(QStringLiteral("Could not load")), qPrintable(output));
        }
    }

    // A run that is killed leaves its notifications, and their buttons that reach nobody, on the
    // screen: the next run closes them by the handles it finds stored, but only those of this bus
    // and its server; a run that quits closes its own before it ends.
    void notificationsAreClosedAtQuitAndAfterAKill()
    {
        Served served;
        QVERIFY(served.start());
        int changes = 0;
        served.notifications->setDeliveredChangeHandler([&] { ++changes; });
        QCOMPARE(served.deliver(request(QStringLiteral("guardian-reminder"), QStringLiteral("2 h"), QStringLiteral("GUARDIAN_REMINDER"))),
                 std::nullopt);
        QCOMPARE(served.deliver(request(QStringLiteral("timer-expired"), QStringLiteral("done"))), std::nullopt);
        QVERIFY(test::waitUntil([&] { return served.notifications->deliveredHandles().size() == 2; }));
        QVERIFY(changes >= 2);
        const QStringList handles = served.notifications->deliveredHandles();
        const QString server = served.bus.connection().interface()->serviceOwner(service).value();
        const QStringList first = handles.value(0).split(u' ');
        QCOMPARE(first.size(), 3);
        QCOMPARE(first.value(1), server);
        QCOMPARE(handles.value(1).split(u' ').value(2), QStringLiteral("2")); // dbusmock numbers from 1

        served.notifications.reset();
        QVERIFY(methodCalls(served.bus, QStringLiteral("CloseNotification")).isEmpty());
        const auto closed = [&] { return closedIds(served.bus); };

        FreedesktopNotifications next(served.bus.connection(), QStringLiteral("Quelvar"));
        const QString otherBus = QStringLiteral("0123456789abcdef0123456789abcdef %1 1").arg(server);
        next.removeLeftovers(handles + QStringList{otherBus, QStringLiteral("not a handle"), first.value(0) + QStringLiteral(" :1.0 -3")});
        QVERIFY(test::waitUntil([&] { return closed().size() == 2; }));
        QCOMPARE(closed(), (QList<uint>{1, 2}));

        next.setNotificationCategories(categories);
        std::optional<std::optional<QString>> delivered;
        next.add(request(QStringLiteral("guardian-reminder"), QStringLiteral("3 h"), QStringLiteral("GUARDIAN_REMINDER")),
                 [&](const std::optional<QString>& error) { delivered = error; });
        QVERIFY(test::waitUntil([&] { return delivered.has_value() && !next.deliveredHandles().isEmpty(); }));
        next.removeAllDelivered();
        // Closed before the call returned; nothing else, since the other bus's handle named no notice here.
        QCOMPARE(closed(), (QList<uint>{1, 2, 3}));
        QVERIFY(next.deliveredHandles().isEmpty());
    }

    // A notice whose id has not reached the adapter when the program quits is on the screen all
    // the same: its id is taken as it comes and it is closed with the others, before the call
    // returns. A request that waits for it, or one made after, is not sent at all.
    void aNoticeStillBeingSentAtQuitIsClosed()
    {
        Served served;
        QVERIFY(served.start());
        auto& notifications = *served.notifications;
        QCOMPARE(served.deliver(request(QStringLiteral("guardian-reminder"), QStringLiteral("2 h"))), std::nullopt);
        std::optional<std::optional<QString>> sent;
        std::optional<std::optional<QString>> waited;
        notifications.add(request(QStringLiteral("timer-expired"), QStringLiteral("done")), [&](const std::optional<QString>& error) { sent = error; });
        notifications.add(request(QStringLiteral("timer-expired"), QStringLiteral("done again")),
                          [&](const std::optional<QString>& error) { waited = error; });
        // The server answers in order, so its id has come in once the calls are listed; the event
        // loop has not turned since, so the adapter has not been told.
        QCOMPARE(notifyCalls(served.bus).size(), 2);
        QCOMPARE(notifications.deliveredHandles().size(), 1);

        notifications.removeAllDelivered();
        QCOMPARE(closedIds(served.bus), (QList<uint>{1, 2}));
        QVERIFY(sent.has_value() && !sent->has_value());
        QVERIFY(waited.has_value() && waited->has_value());
        QVERIFY(notifications.deliveredHandles().isEmpty());

        std::optional<std::optional<QString>> late;
        notifications.add(request(QStringLiteral("login-blocked"), QStringLiteral("x")), [&](const std::optional<QString>& error) { late = error; });
        QVERIFY(late.has_value() && late->has_value());
        // The answer's own turn of the event loop takes nothing a second time.
        test::drainPostedEvents();
        QCOMPARE(notifyCalls(served.bus).size(), 2);
        QCOMPARE(closedIds(served.bus), (QList<uint>{1, 2}));
        QVERIFY(notifications.deliveredHandles().isEmpty());
    }

    // A server that hangs holds the quit no longer than the adapter's limit, however many notices
    // there are; an id it gives later, while the adapter still lives, is closed as soon as it comes.
    void aHungServerHoldsTheQuitBriefly()
    {
        test::LogCapture log;
        Served served;
        QVERIFY(served.start());
        auto& notifications = *served.notifications;
        const QStringList identifiers{QStringLiteral("guardian-reminder"), QStringLiteral("timer-expired"), QStringLiteral("charger"),
                                      QStringLiteral("login-blocked"), QStringLiteral("update"), QStringLiteral("thermal")};
        for (const QString& identifier : identifiers.mid(0, 3))
            QCOMPARE(served.deliver(request(identifier, QStringLiteral("shown"))), std::nullopt);
        const std::optional<QDBusPendingCall> hang = served.bus.hang(service, path, interface, 2);
        QVERIFY(hang);
        int delivered = 0;
        for (const QString& identifier : identifiers.mid(3))
            notifications.add(request(identifier, QStringLiteral("on its way")), [&](const std::optional<QString>&) { ++delivered; });

        QElapsedTimer quitting;
        quitting.start();
        notifications.removeAllDelivered();
        const qint64 took = quitting.elapsed();
        QVERIFY2(took < FreedesktopNotifications::kQuitTimeoutMs + 500, qPrintable(QString::number(took)));
        QVERIFY(!hang->isFinished());
        QVERIFY(notifications.deliveredHandles().isEmpty());

        QVERIFY(test::waitUntil([&] { return delivered == 3; }, 15000));
        QVERIFY(test::waitUntil([&] { return closedIds(served.bus).size() == 6; }, 15000));
        QList<uint> closed = closedIds(served.bus);
        std::sort(closed.begin(), closed.end());
        QCOMPARE(closed, (QList<uint>{1, 2, 3, 4, 5, 6}));
        QCOMPARE(log.startingWith(QStringLiteral("The notification server gave no id within")).size(), 1);
    }

    // Taking notices back: a shown one is closed; a request that waits to replace one is never
    // sent; one whose id is still on its way is closed as it comes, unless a newer request of its
    // identifier came to replace it. Other notices and unknown identifiers are left alone.
    void removedNoticesLeaveTheScreen()
    {
        Served served;
        QVERIFY(served.start());
        auto& notifications = *served.notifications;
        QCOMPARE(served.deliver(request(QStringLiteral("battery-soft-limit"), QStringLiteral("stopped"))), std::nullopt); // id 1
        QCOMPARE(served.deliver(request(QStringLiteral("login-blocked"), QStringLiteral("other"))), std::nullopt);       // id 2
        int changes = 0;
        notifications.setDeliveredChangeHandler([&] { ++changes; });

        notifications.removeDelivered({QStringLiteral("battery-soft-limit"), QStringLiteral("never-shown")});
        QCOMPARE(changes, 1);
        QCOMPARE(notifications.deliveredHandles().size(), 1);
        QVERIFY(test::waitUntil([&] { return closedIds(served.bus) == QList<uint>{1}; }));

        int completed = 0;
        const auto count = [&](const std::optional<QString>& error) {
            QCOMPARE(error, std::nullopt);
            ++completed;
        };
        // Under way (id 3) with a newer request waiting for it: both are taken back.
        notifications.add(request(QStringLiteral("battery-resumed"), QStringLiteral("resumed")), count);
        notifications.add(request(QStringLiteral("battery-resumed"), QStringLiteral("resumed again")), count);
        notifications.removeDelivered({QStringLiteral("battery-resumed")});
        QCOMPARE(completed, 1);
        // Under way (id 4), taken back, then replaced by a newer request before its id came.
        notifications.add(request(QStringLiteral("timer-expired"), QStringLiteral("done")), count);
        notifications.removeDelivered({QStringLiteral("timer-expired")});
        notifications.add(request(QStringLiteral("timer-expired"), QStringLiteral("done again")), count);
        QVERIFY(test::waitUntil([&] { return completed == 4; }));
        QVERIFY(test::waitUntil([&] { return closedIds(served.bus).size() == 2; }));
        QCOMPARE(closedIds(served.bus), (QList<uint>{1, 3}));

        QStringList bodies;
        for (const NotifyCall& call : notifyCalls(served.bus))
            bodies << call.body;
        QCOMPARE(bodies, (QStringList{QStringLiteral("stopped"), QStringLiteral("other"), QStringLiteral("resumed"),
                                      QStringLiteral("done"), QStringLiteral("done again")}));
        QCOMPARE(notifyCalls(served.bus).constLast().replacesId, 4u);
        QCOMPARE(notifications.deliveredHandles().size(), 2);
    }

    // On battery below the limit the charger resumes a session and a second unplugging stops it
    // again: dunst shows only the last word, the stop; the resume and the first stop have gone
    // to its history. Its notices stay until closed, so only the program takes them off.
    void dunstShowsOnlyTheNoticeThatHolds()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dunst")).isEmpty())
            QSKIP("dunst is not installed");
        test::DBusMockBus bus;
        QVERIFY(bus.isValid());
        NoticeServer server(bus, true);
        server.configuration = "[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n";
        QVERIFY(server.start());
        ProgramNotices program(bus);
        NotificationService& notices = program.notices;
        const FreedesktopNotifications& adapter = program.adapter;
        QVERIFY(test::waitUntil([&] { return notices.isAuthorized(); }, 15000));

        const QString stopped = QStringLiteral("Battery below 20%: keeping awake has stopped.");
        const auto sendAndSettle = [&](const QString& identifier, const QString& body, int closed) {
            notices.send(identifier, QStringLiteral("Quelvar"), body);
            return test::waitUntil([&] { return server.closed() == closed && adapter.deliveredHandles().size() == 1; }, 15000);
        };
        QVERIFY(sendAndSettle(QStringLiteral("battery-soft-limit"), stopped, 0));
        QVERIFY(sendAndSettle(QStringLiteral("battery-resumed"), QStringLiteral("Charger connected: keeping awake has resumed."), 1));
        QVERIFY(sendAndSettle(QStringLiteral("battery-soft-limit"), stopped, 2));
        QVERIFY(test::waitUntil([&] { return server.onScreen() == 1; }, 15000));
        QCOMPARE(server.onScreen(), 1);
        server.stop();
    }

    void aServerThatGoesAwayFailsTheDelivery()
    {
        Served served;
        QVERIFY(served.start());
        served.bus.stopService(service);
        const auto error = served.deliver(request(QStringLiteral("login-blocked"), QStringLiteral("x")));
        QVERIFY(error.has_value());
        QVERIFY2(error->startsWith(QStringLiteral("Notify failed: ")), qPrintable(*error));
    }
};

QUELVAR_TEST(FreedesktopNotificationsTest);
#include "FreedesktopNotificationsTest.moc"
