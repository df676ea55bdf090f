#include "foundation/LocalizedText.h"
#include "platform/linux/DBusIntentAdaptor.h"
#include "support/DBusMockBus.h"
#include "support/TestRegistry.h"

#include <QDBusMetaType>
#include <QDBusReply>
#include <QTest>

using namespace quelvar;

namespace {

// Answers as the program would, or refuses everything while not ready.
class FakeIntents final : public DesktopIntents {
public:
    bool ready = true;
    bool active = false;
    QStringList calls;

    Answer activate() override { return answer(QStringLiteral("activate"), {QStringLiteral("intent.dialog.awake"), {}}); }
    Answer deactivate() override { return answer(QStringLiteral("deactivate"), {QStringLiteral("intent.dialog.off"), {}}); }
    Answer status() override
    {
        return answer(QStringLiteral("status"), {active ? QStringLiteral("intent.dialog.awake") : QStringLiteral("intent.dialog.off"), active});
    }
    Answer keepAwakeWhileAppRuns(const QString& id) override
    {
        return answer(QStringLiteral("keep ") + id, {QStringLiteral("intent.keep_awake_app.not_running"), {}});
    }
    QList<App> runningApps(const QString& text) override
    {
        calls.append(QStringLiteral("apps ") + text);
        if (!ready)
            return {};
        return {{QStringLiteral("org.videolan.VLC"), QStringLiteral("VLC media player")}, {QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal")}};
    }

private:
    Answer answer(const QString& call, Answer ready_)
    {
        calls.append(call);
        return ready ? ready_ : Answer{QStringLiteral("intent.error.not_ready"), std::nullopt, true};
    }
};

} // namespace

class DBusIntentAdaptorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Localization::setPseudoLocalization(true); }
    void cleanup() { Localization::setPseudoLocalization(false); }

    // Another program's calls reach the requests and get their localised answers, or the named
    // error while the program is not ready.
    void answersOverTheBus()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.isValid());
        FakeIntents intents;
        DBusIntentAdaptor adaptor(bus.connection(), intents);
        QVERIFY(adaptor.isRegistered());

        QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("intent-client"));
        const auto call = [&](const QString& method, const QVariantList& arguments = {}) {
            QDBusMessage message = QDBusMessage::createMethodCall(QString(DBusIntentAdaptor::serviceName), QString(DBusIntentAdaptor::objectPath),
                                                                  QString(DBusIntentAdaptor::interfaceName), method);
            message.setArguments(arguments);
            return client.call(message, QDBus::BlockWithGui, 5000);
        };

        QDBusMessage reply = call(QStringLiteral("Activate"));
        QCOMPARE(reply.arguments(), QVariantList{QStringLiteral("intent.dialog.awake")});
        intents.active = true;
        reply = call(QStringLiteral("GetStatus"));
        QCOMPARE(reply.arguments(), (QVariantList{true, QStringLiteral("intent.dialog.awake")}));
        reply = call(QStringLiteral("KeepAwakeWhileAppRuns"), {QStringLiteral("org.mozilla.firefox")});
        QCOMPARE(reply.arguments(), QVariantList{QStringLiteral("intent.keep_awake_app.not_running")});

        reply = call(QStringLiteral("RunningApps"), {QStringLiteral("vlc")});
        QCOMPARE(reply.signature(), QStringLiteral("a(ss)"));
        QList<DBusRunningApp> apps;
        reply.arguments().value(0).value<QDBusArgument>() >> apps;
        QCOMPARE(apps.size(), 2);
        QCOMPARE(apps[0].id, QStringLiteral("org.videolan.VLC"));
        QCOMPARE(apps[0].name, QStringLiteral("VLC media player"));

        intents.ready = false;
        for (const QString& method : {QStringLiteral("Activate"), QStringLiteral("Deactivate"), QStringLiteral("GetStatus")}) {
            reply = call(method);
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(reply.errorName(), QString(DBusIntentAdaptor::notReadyError));
            QCOMPARE(reply.errorMessage(), QStringLiteral("intent.error.not_ready"));
        }
        QCOMPARE(intents.calls, (QStringList{"activate", "status", "keep org.mozilla.firefox", "apps vlc", "activate", "deactivate", "status"}));
        QDBusConnection::disconnectFromBus(QStringLiteral("intent-client"));
    }
};

QUELVAR_TEST(DBusIntentAdaptorTest);
#include "DBusIntentAdaptorTest.moc"
