/*
 * Checks the desktop intents as another program meets them: a client connection calls the adaptor
 * over a private bus, the adaptor passes the call to a fake, and the reply is compared with what
 * the fake answered. The fake's flags choose between normal answers and refusal, and its call list
 * shows what reached it. The adaptor registers during construction, so the bus, the fake and,
 * where a name conflict is wanted, the other owner have to exist first. Pseudo-localisation is
 * switched on around each test, which lets the replies be compared with text keys.
 */
#include "foundation/LocalizedText.h"
#include "platform/linux/DBusIntentAdaptor.h"
#include "support/DBusMockBus.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QDBusMetaType>
#include <QDBusReply>
#include <QTest>

#include <unistd.h>

using namespace quelvar;

namespace {

// Answers as the program would, or refuses everything while not ready.
class FakeIntents final : public DesktopIntents {
public:
    bool ready = true;
    bool active = false;
    // Holds refused calls too, in order of arrival, so a test can tell a refusal by the fake from
    // a call that never got there.
    QStringList calls;

    Answer activate() override { return answer(QStringLiteral("activate"), {QStringLiteral("intent.dialog.awake"), {}}); }
    Answer deactivate() override { return answer(QStringLiteral("deactivate"), {QStringLiteral("intent.dialog.off"), {}}); }
    Answer status() override
    {
        // The one answer here that fills in the state; the others leave it empty. The text follows
        // the same flag, so the two agree.
        return answer(QStringLiteral("status"), {active ? QStringLiteral("intent.dialog.awake") : QStringLiteral("intent.dialog.off"), active});
    }
    Answer keepAwakeWhileAppRuns(const QString& id) override
    {
        return answer(QStringLiteral("keep ") + id, {QStringLiteral("intent.keep_awake_app.not_running"), {}});
    }
    QList<App> runningApps(const QString& text) override
    {
        calls.append(QStringLiteral("apps ") + text);
        // A list has no room for an error, so while not ready this gives an empty one instead of a
        // refusal.
        if (!ready)
            return {};
        return {{QStringLiteral("org.videolan.VLC"), QStringLiteral("VLC media player")}, {QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal")}};
    }

private:
    Answer answer(const QString& call, Answer ready_)
    {
        // Recorded before `ready` is looked at, so a refusal leaves its trace as well. The refusal
        // replaces the whole prepared answer: other text, no state, and the last field true.
        calls.append(call);
        return ready ? ready_ : Answer{QStringLiteral("intent.error.not_ready"), std::nullopt, true};
    }
};

} // namespace

class DBusIntentAdaptorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The setting is global, so cleanup() has to undo it. Qt Test calls cleanup() after a failed
    // test function too.
    void init() { Localization::setPseudoLocalization(true); }
    void cleanup() { Localization::setPseudoLocalization(false); }

    // Another program's calls reach the requests and get their localised answers, or the named
    // error while the program is not ready; the standard interfaces describe what answers.
    void answersOverTheBus()
    {
        // The order of declaration matters: locals are destroyed in reverse, so the adaptor goes
        // before the fake and the bus it was given.
        test::DBusMockBus bus;
        QVERIFY(bus.isValid());
        FakeIntents intents;
        DBusIntentAdaptor adaptor(bus.connection(), intents);
        QVERIFY(adaptor.isRegistered());

        // A connection of its own makes the calls travel over the bus as those of a separate
        // program would.
        QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("intent-client"));
        const auto callOn = [&](const QString& interface, const QString& method, const QVariantList& arguments = {}) {
            QDBusMessage message = QDBusMessage::createMethodCall(QString(DBusIntentAdaptor::serviceName),
                                                                  QString(DBusIntentAdaptor::objectPath), interface, method);
            message.setArguments(arguments);
            // BlockWithGui keeps the event loop running during the wait. The adaptor lives in this
            // same thread, so with a plain Block it could not answer before the 5000 ms ran out.
            return client.call(message, QDBus::BlockWithGui, 5000);
        };
        const auto call = [&](const QString& method, const QVariantList& arguments = {}) {
            return callOn(QString(DBusIntentAdaptor::interfaceName), method, arguments);
        };

        QDBusMessage reply = call(QStringLiteral("Activate"));
        QCOMPARE(reply.arguments(), QVariantList{QStringLiteral("intent.dialog.awake")});
        intents.active = true;
        reply = call(QStringLiteral("GetStatus"));
        // On the bus the state comes first and the text second, the reverse of their order in
        // Answer.
        QCOMPARE(reply.arguments(), (QVariantList{true, QStringLiteral("intent.dialog.awake")}));
        reply = call(QStringLiteral("KeepAwakeWhileAppRuns"), {QStringLiteral("org.mozilla.firefox")});
        QCOMPARE(reply.arguments(), QVariantList{QStringLiteral("intent.keep_awake_app.not_running")});

        reply = call(QStringLiteral("RunningApps"), {QStringLiteral("vlc")});
        QCOMPARE(reply.signature(), QStringLiteral("a(ss)"));
        QList<DBusRunningApp> apps;
        // Qt hands over an array of structures as an undecoded QDBusArgument, so it has to be
        // streamed out. The signature check before it makes sure the data is a list of string
        // pairs.
        reply.arguments().value(0).value<QDBusArgument>() >> apps;
        QCOMPARE(apps.size(), 2);
        QCOMPARE(apps[0].id, QStringLiteral("org.videolan.VLC"));
        QCOMPARE(apps[0].name, QStringLiteral("VLC media player"));

        intents.ready = false;
        for (const QString& method : {QStringLiteral("Activate"), QStringLiteral("Deactivate"), QStringLiteral("GetStatus")}) {
            reply = call(method);
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            // Clients can act on the error name, which is fixed, while the message is the
            // localised text.
            QCOMPARE(reply.errorName(), QString(DBusIntentAdaptor::notReadyError));
            QCOMPARE(reply.errorMessage(), QStringLiteral("intent.error.not_ready"));
        }
        // The last three entries come from the loop: the adaptor asks even while the program is
        // not ready and turns the refusal into the bus error.
        QCOMPARE(intents.calls, (QStringList{"activate", "status", "keep org.mozilla.firefox", "apps vlc", "activate", "deactivate", "status"}));

        // What introspection lists, the standard Properties calls know: the interface, with no
        // properties.
        const QDBusMessage introspection = callOn(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        // The interface name is written out here, so a change of the adaptor's constant shows up
        // as a failure.
        QVERIFY(introspection.arguments().value(0).toString().contains(QStringLiteral("<interface name=\"com.mirtel.app.Intents\">")));
        const QDBusMessage all = callOn(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"),
                                        {QString(DBusIntentAdaptor::interfaceName)});
        // The reply has to be an empty map and not an error, although the interface has no
        // properties to give.
        QVERIFY2(all.type() == QDBusMessage::ReplyMessage, qPrintable(all.errorMessage()));
        QCOMPARE(all.signature(), QStringLiteral("a{sv}"));
        QVERIFY(qdbus_cast<QVariantMap>(all.arguments().value(0)).isEmpty());
        // Qt keeps a named connection until it is told to let go, and connecting again under that
        // name would return the old one.
        QDBusConnection::disconnectFromBus(QStringLiteral("intent-client"));
    }

    // A name held by another program is one line that says who holds it.
    void aNameHeldElsewhereSaysWhoHoldsIt()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.isValid());
        QDBusConnection other = QDBusConnection::connectToBus(bus.address(), QStringLiteral("name-holder"));
        // The name has to be taken before the adaptor is built, or the adaptor would get it.
        QVERIFY(other.registerService(QString(DBusIntentAdaptor::serviceName)));
        FakeIntents intents;
        // Has to stand before the adaptor, whose constructor writes the line.
        test::LogCapture log;
        DBusIntentAdaptor adaptor(bus.connection(), intents);
        QVERIFY(!adaptor.isRegistered());
        const QStringList lines = log.startingWith(QStringLiteral("Cannot own the bus name"));
        QCOMPARE(lines.size(), 1);
        // The holder is named by its unique bus name. Its pid is this process's own, since both
        // connections are opened here.
        QCOMPARE(lines.constFirst(), QStringLiteral("Cannot own the bus name com.mirtel.app: another program holds it (%1, pid %2)")
                                         .arg(other.baseService()).arg(::getpid()));
        QDBusConnection::disconnectFromBus(QStringLiteral("name-holder"));
    }
};

QUELVAR_TEST(DBusIntentAdaptorTest);
#include "DBusIntentAdaptorTest.moc"
