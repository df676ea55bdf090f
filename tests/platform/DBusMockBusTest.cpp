#include "support/DBusMockBus.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

namespace {
const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

// The adapters' tests stand on this: a mock answers on the private bus, its answers can be set,
// and stopping it makes the service vanish as a crashed daemon would.
class DBusMockBusTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mockAnswersOnThePrivateBusAndVanishesWhenStopped()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.isValid());
        QVERIFY(bus.address().startsWith(QStringLiteral("unix:")));
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), login1, {{QStringLiteral("CanSuspend"), QStringLiteral("challenge")}}));

        auto reply = bus.call(login1, login1Path, managerInterface, QStringLiteral("CanSuspend"));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.arguments().value(0).toString(), QStringLiteral("challenge"));

        bus.stopService(login1);
        reply = bus.call(login1, login1Path, managerInterface, QStringLiteral("CanSuspend"));
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    }

    void twoBusesDoNotSeeEachOther()
    {
        test::DBusMockBus first;
        test::DBusMockBus second;
        QVERIFY(first.startTemplate(QStringLiteral("logind"), login1));
        QVERIFY(first.address() != second.address());
        const auto reply = second.call(login1, login1Path, managerInterface, QStringLiteral("CanSuspend"));
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    }
};

QUELVAR_TEST(DBusMockBusTest);
#include "DBusMockBusTest.moc"
