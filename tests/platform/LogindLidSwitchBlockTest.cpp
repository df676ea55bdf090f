#include "platform/linux/LogindPowerManagerSwitches.h"

#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/LogindInhibitorList.h"
#include "support/SystemBusNames.h"
#include "support/TestRegistry.h"

#include <QObject>
#include <QTest>

using namespace quelvar;

namespace {

const QString lidBlock = QStringLiteral("handle-lid-switch:sleep|Quelvar|Keeping the machine awake with the lid closed|block");

PowerManagerSwitches::Run switchLidBlock(LogindPowerManagerSwitches& switches, bool on)
{
    return switches.set(QStringLiteral("-a"), QStringLiteral("disablesleep"), on);
}

int lidBlocksListed(test::DBusMockBus& bus)
{
    return int(test::logindInhibitors(bus).count(lidBlock));
}

// A logind that refuses every block, as one whose policy does not let the session take it.
bool startRefusingLogind(test::DBusMockBus& bus)
{
    if (!bus.startObject(test::kLogindService, test::kLogindPath, test::kLogindManager))
        return false;
    const QString refuse = QStringLiteral(
        "raise dbus.exceptions.DBusException('Not allowed by policy', name='org.freedesktop.DBus.Error.AccessDenied')");
    return bus.mock(test::kLogindService, test::kLogindPath, QStringLiteral("AddMethod"),
                    {test::kLogindManager, QStringLiteral("Inhibit"), QStringLiteral("ssss"), QStringLiteral("h"), refuse})
               .type() == QDBusMessage::ReplyMessage
        && bus.mock(test::kLogindService, test::kLogindPath, QStringLiteral("AddMethod"),
                    {test::kLogindManager, QStringLiteral("ListInhibitors"), QString(), QStringLiteral("a(ssssuu)"), QStringLiteral("ret = []")})
               .type() == QDBusMessage::ReplyMessage;
}

int inhibitCalls(test::DBusMockBus& bus)
{
    return int(bus.methodCalls(test::kLogindService, test::kLogindPath, QStringLiteral("Inhibit")).size());
}

} // namespace

// The lid-switch block against logind on a private bus, where logind ends, hangs or refuses.
class LogindLidSwitchBlockTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // logind ends while the block's request is unanswered, before its limit: the next logind is
    // asked, whether or not the block is switched again meanwhile, and the log says nothing of a
    // limit that had not passed.
    void aLogindThatEndsWithTheRequestUnansweredLeavesTheBlockToTheNext_data()
    {
        QTest::addColumn<bool>("switchedAgain");
        QTest::newRow("asked of the next logind") << false;
        QTest::newRow("switched off and on after the restart") << true;
    }
    void aLogindThatEndsWithTheRequestUnansweredLeavesTheBlockToTheNext()
    {
        QFETCH(bool, switchedAgain);
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        LogindPowerManagerSwitches switches(bus.connection());
        test::LogCapture log;
        QVERIFY(bus.hang(test::kLogindService, test::kLogindPath, test::kLogindManager, 30));
        const auto run = switchLidBlock(switches, true);
        QCOMPARE(run.status, std::optional<qint32>(0));
        QVERIFY(run.pending);
        QTest::qWait(1000); // logind is killed a second after the request, well within its limit
        bus.stopService(test::kLogindService);
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        if (switchedAgain) {
            QCOMPARE(switchLidBlock(switches, false).status, std::optional<qint32>(0));
            QCOMPARE(switchLidBlock(switches, true).status, std::optional<qint32>(0));
        }
        QVERIFY(test::waitUntil([&] { return switches.holdsInhibitor() && lidBlocksListed(bus) == 1; }));
        QVERIFY(!test::waitUntil([&] { return !switches.holdsInhibitor() || lidBlocksListed(bus) != 1; }, 300));
        for (const QString& line : log.texts(QStringLiteral("DavivUzadadu")))
            QVERIFY2(!line.contains(QStringLiteral("within 3000 ms")), qPrintable(line));
    }

    // A logind that refuses the block: the refusal is told once, and neither the heartbeat's
    // readings nor the same switch again ask it anew; a new logind, or the block switched on
    // anew, is asked once.
    void aRefusedBlockIsToldOnceAndAskedAgainOnlyForANewWishOrLogind()
    {
        test::DBusMockBus bus;
        QVERIFY(startRefusingLogind(bus));
        LogindPowerManagerSwitches switches(bus.connection());
        QObject listener;
        int refusalChanges = 0;
        switches.whenSleepDisableRefusalChanges(&listener, [&] { ++refusalChanges; });

        QVERIFY(switchLidBlock(switches, true).pending);
        QVERIFY(test::waitUntil([&] { return switches.sleepDisableRefusal().has_value(); }));
        QVERIFY2(switches.sleepDisableRefusal()->contains(QStringLiteral("Not allowed by policy")), qPrintable(*switches.sleepDisableRefusal()));
        QCOMPARE(refusalChanges, 1);
        // The heartbeat reads and switches again: the refusal stands, and logind is not asked.
        for (int beat = 0; beat < 3; ++beat) {
            bool read = false;
            switches.requestSleepDisabled(&listener, [&](std::optional<bool>) { read = true; });
            QVERIFY(test::waitUntil([&] { return read; }));
            const auto again = switchLidBlock(switches, true);
            QVERIFY(!again.status);
            QVERIFY2(again.error.contains(QStringLiteral("refused")), qPrintable(again.error));
        }
        QVERIFY(!test::waitUntil([&] { return inhibitCalls(bus) != 1; }, 300));
        QCOMPARE(refusalChanges, 1);

        // Switched on anew: asked again, and refused again.
        QCOMPARE(switchLidBlock(switches, false).status, std::optional<qint32>(0));
        QVERIFY(!switches.sleepDisableRefusal());
        QCOMPARE(refusalChanges, 2); // the refusal went with the wish
        QVERIFY(switchLidBlock(switches, true).pending);
        QVERIFY(test::waitUntil([&] { return inhibitCalls(bus) == 2 && switches.sleepDisableRefusal(); }));

        // A logind that restarts is asked by itself; this one grants.
        bus.stopService(test::kLogindService);
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        QVERIFY(test::waitUntil([&] { return switches.holdsInhibitor() && lidBlocksListed(bus) == 1; }));
        QVERIFY(!switches.sleepDisableRefusal());
    }
};

QUELVAR_TEST(LogindLidSwitchBlockTest);
#include "LogindLidSwitchBlockTest.moc"
