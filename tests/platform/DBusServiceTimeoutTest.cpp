#include "platform/linux/DBusServiceCall.h"

#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"

#include <QObject>
#include <QTest>

#include <optional>

using namespace quelvar;

namespace {

const QString slowService = QStringLiteral("org.example.Slow");
const QString slowPath = QStringLiteral("/org/example/Slow");
const QString slowInterface = QStringLiteral("org.example.Slow");

// A service whose one method answers only after a long while.
bool startSlowService(test::DBusMockBus& bus)
{
    return bus.startObject(slowService, slowPath, slowInterface)
        && bus.mock(slowService, slowPath, QStringLiteral("AddMethod"),
                    {slowInterface, QStringLiteral("Slow"), QString(), QString(), QStringLiteral("import time; time.sleep(20)")})
               .type() == QDBusMessage::ReplyMessage;
}

QDBusMessage slowCall()
{
    return QDBusMessage::createMethodCall(slowService, slowPath, slowInterface, QStringLiteral("Slow"));
}

} // namespace

// How the end of a call is read: a limit that passed may still bring an answer later, a service
// that left the bus has ended the call for good.
class DBusServiceTimeoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aServiceThatLeavesEndsTheCallWithoutTimingOut()
    {
        test::DBusMockBus bus;
        QVERIFY(startSlowService(bus));
        QObject context;
        std::optional<QDBusMessage> first;
        bool lateCalled = false;
        // The caller hears the departure itself, before its limit, and never a late answer.
        DBusServiceTimeout::callSettling(bus.connection(), slowCall(), 10000, false, &context,
                                         [&](const QDBusMessage& reply) { first = reply; },
                                         [&](const QDBusMessage&) { lateCalled = true; });
        // The bus handles one connection's messages in order: once it answered this, the call is with the service.
        QCOMPARE(bus.connection().call(DBusServiceCall::nameHasOwnerRequest(slowService)).type(), QDBusMessage::ReplyMessage);
        bus.stopService(slowService);
        QVERIFY(test::waitUntil([&] { return first.has_value(); }, 5000));
        QCOMPARE(first->type(), QDBusMessage::ErrorMessage);
        QVERIFY2(DBusServiceTimeout::recipientLeft(*first), qPrintable(first->errorMessage()));
        QVERIFY2(!DBusServiceTimeout::ranOutOfTime(*first), qPrintable(first->errorMessage()));
        QVERIFY(!DBusServiceTimeout::isHung(bus.connection(), slowService));
        QTest::qWait(200);
        QVERIFY(!lateCalled);
    }

    void aLimitThatPassesIsATimeout()
    {
        test::DBusMockBus bus;
        QVERIFY(startSlowService(bus));
        const QDBusMessage reply = bus.connection().call(slowCall(), QDBus::Block, 300);
        QVERIFY2(DBusServiceTimeout::ranOutOfTime(reply), qPrintable(reply.errorMessage()));
        QVERIFY(!DBusServiceTimeout::recipientLeft(reply));
        QVERIFY(DBusServiceTimeout::note(bus.connection(), slowService, reply));
        QVERIFY(DBusServiceTimeout::isHung(bus.connection(), slowService));
        bus.stopService(slowService);
    }
};

QUELVAR_TEST(DBusServiceTimeoutTest);
#include "DBusServiceTimeoutTest.moc"
