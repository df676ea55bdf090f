#include "platform/linux/FreedesktopNotifications.h"
#include "platform/sim/SimPlatform.h"
#include "services/NotificationService.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"

#include <QDBusArgument>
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
        QCOMPARE(calls[0].icon, QStringLiteral("quelvar"));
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
