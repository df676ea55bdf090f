/*
 * Checks that a D-Bus read sent ahead of time is later handed to the matching blocking call, using
 * a mock service on the test's own bus. The shared helper sends the early read while the service
 * holds one text and then changes that text, so the text of a reply tells a kept answer from a
 * fresh one. The tests pair this with the mock's list of Read calls, which shows whether a call
 * reached the service at all.
 */
#include "platform/linux/DBusReadAhead.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"

#include <QDBusVariant>
#include <QTest>

using namespace quelvar;

namespace {

// Doubles as the interface name, both in the request and in the mock's setup, so the two must stay
// equal.
const QString kService = QStringLiteral("com.example.Readings");
const QString kPath = QStringLiteral("/com/example/Readings");

QDBusMessage request(const QString& name)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Read"));
    message.setArguments({name});
    return message;
}

// The mock answers "Read(name)" with the value its "Value" property holds at that moment.
bool answerWithValue(test::DBusMockBus& bus, const QString& value)
{
    // The QDBusVariant wrapper makes the text travel as a D-Bus variant; a bare QString in the
    // argument list would be sent as a plain string.
    return bus.mock(kService, kPath, QStringLiteral("AddProperty"), {kService, QStringLiteral("Value"), QVariant::fromValue(QDBusVariant(value))})
               .type() == QDBusMessage::ReplyMessage
        && bus.mock(kService, kPath, QStringLiteral("AddMethod"),
                    {kService, QStringLiteral("Read"), QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("ret = self.Get('com.example.Readings', 'Value')")})
               .type() == QDBusMessage::ReplyMessage;
}

bool setValue(test::DBusMockBus& bus, const QString& value)
{
    // No wrapper is needed here: the values of a QVariantMap already travel as variants.
    return bus.mock(kService, kPath, QStringLiteral("UpdateProperties"), {kService, QVariantMap{{QStringLiteral("Value"), value}}}).type()
        == QDBusMessage::ReplyMessage;
}

// The service answers the early read of "lid" with "early", then holds "later".
bool readAheadThenChange(test::DBusMockBus& bus, DBusReadAhead& readAhead)
{
    if (!bus.startObject(kService, kPath, kService) || !answerWithValue(bus, QStringLiteral("early")))
        return false;
    readAhead.send(bus.connection(), request(QStringLiteral("lid")), 3000);
    // The value changes only after the mock has listed the Read, so the early request has reached
    // the service before "later" is set.
    return test::waitUntil([&] { return bus.methodCalls(kService, kPath, QStringLiteral("Read")).size() == 1; })
        && setValue(bus, QStringLiteral("later"));
}

} // namespace

class DBusReadAheadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The read the launch makes first takes the answer asked for early, without asking again; any
    // other read, and a second one, asks the service.
    void theFirstMatchingReadTakesTheEarlyAnswerOnce()
    {
        test::DBusMockBus bus;
        DBusReadAhead readAhead;
        QVERIFY(readAheadThenChange(bus, readAhead));

        QCOMPARE(readAhead.call(bus.connection(), request(QStringLiteral("lid")), 3000).arguments().value(0).toString(), QStringLiteral("early"));
        // The one call counted is the helper's early read; a count of 2 would mean this call had
        // asked again.
        QCOMPARE(bus.methodCalls(kService, kPath, QStringLiteral("Read")).size(), 1);
        QCOMPARE(readAhead.call(bus.connection(), request(QStringLiteral("lid")), 3000).arguments().value(0).toString(), QStringLiteral("later"));
        QCOMPARE(bus.methodCalls(kService, kPath, QStringLiteral("Read")).size(), 2);
    }

    void anotherReadAsksTheServiceAndDropsTheEarlyAnswer()
    {
        test::DBusMockBus bus;
        DBusReadAhead readAhead;
        QVERIFY(readAheadThenChange(bus, readAhead));

        // The mock ignores the name it is asked for, so "later" here proves a fresh call and not a
        // lookup by name.
        const QDBusMessage other = readAhead.call(bus.connection(), request(QStringLiteral("battery")), 3000);
        QCOMPARE(other.arguments().value(0).toString(), QStringLiteral("later"));
        // Had the early answer outlived the "battery" read, this would return "early".
        QCOMPARE(readAhead.call(bus.connection(), request(QStringLiteral("lid")), 3000).arguments().value(0).toString(), QStringLiteral("later"));
        const QList<QVariantList> calls = bus.methodCalls(kService, kPath, QStringLiteral("Read"));
        // The three are the early "lid", then "battery" at index 1, then the repeated "lid".
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls.at(1).value(0).toString(), QStringLiteral("battery"));
    }

    // A service that is not there: the early answer is its error, as a blocking call's would be.
    void anErrorIsTheAnswer()
    {
        test::DBusMockBus bus;
        DBusReadAhead readAhead;
        // No object was started on this bus, so the bus itself answers with the error.
        readAhead.send(bus.connection(), request(QStringLiteral("lid")), 3000);
        const QDBusMessage reply = readAhead.call(bus.connection(), request(QStringLiteral("lid")), 3000);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"));
    }
};

QUELVAR_TEST(DBusReadAheadTest);
#include "DBusReadAheadTest.moc"
