/*
 * Starts private buses with a mock login service and checks through plain method calls that it
 * gives the configured answer, turns into an error once stopped, and stays invisible on a second
 * bus.
 */
#include "support/DBusMockBus.h"
#include "support/SystemBusNames.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

namespace {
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
        // The value differs from a plain yes or no, so getting it back shows that the setting
        // reached the mock.
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService, {{QStringLiteral("CanSuspend"), QStringLiteral("challenge")}}));

        auto reply = bus.call(test::kLogindService, test::kLogindPath, test::kLogindManager, QStringLiteral("CanSuspend"));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.arguments().value(0).toString(), QStringLiteral("challenge"));

        bus.stopService(test::kLogindService);
        reply = bus.call(test::kLogindService, test::kLogindPath, test::kLogindManager, QStringLiteral("CanSuspend"));
        // The caller gets an error reply at this point, not the earlier answer.
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    }

    void twoBusesDoNotSeeEachOther()
    {
        test::DBusMockBus first;
        test::DBusMockBus second;
        QVERIFY(first.startTemplate(QStringLiteral("logind"), test::kLogindService));
        QVERIFY(first.address() != second.address());
        // The mock runs on the first bus only, so an answer here would mean that the two share a
        // daemon.
        const auto reply = second.call(test::kLogindService, test::kLogindPath, test::kLogindManager, QStringLiteral("CanSuspend"));
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    }
};

QUELVAR_TEST(DBusMockBusTest);
#include "DBusMockBusTest.moc"
