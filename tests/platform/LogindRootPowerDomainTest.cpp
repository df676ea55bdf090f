/*
 * Drives the logind-backed power domain, and the lid monitor over it, against a mocked logind,
 * covering live lid changes, a slow or missing logind and questions that do not wait. Tests that
 * need a working lid build a WatchedLid, which gives the mock its lid properties before the domain
 * and the monitor exist. They then change a property through the mock and turn the event loop
 * until the effect arrives as a callback, a message or a log line. The table of lid-switch actions
 * needs no bus, because the rule is a static function over a property map.
 */
#include "monitors/IOPMRootDomain.h"
#include "monitors/LidStateMonitor.h"
#include "platform/linux/LogindRootPowerDomain.h"
#include "platform/sim/SimSleepDisableState.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace quelvar;

// Needed for std::optional<bool> to be a column of the data table below. The macro specialises a
// Qt template, so it has to stay at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Taken from the domain's own constants, so that the mock is set up under the same name, path and
// interface that the domain publishes.
const QString login1 = QString::fromLatin1(LogindRootPowerDomain::kService);
const QString login1Path = QString::fromLatin1(LogindRootPowerDomain::kPath);
const QString manager = QString::fromLatin1(LogindRootPowerDomain::kManagerInterface);
// Callers ask the domain by these keys, while the tests set logind's own property names: a test
// changes LidClosed on the mock and reads it back as kClamshell. kSleepDisabled has no logind
// property here; it follows the SimSleepDisableState.
const QString kClamshell = QString::fromLatin1(RootPowerDomain::kClamshellStateKey);
const QString kCausesSleep = QString::fromLatin1(RootPowerDomain::kClamshellCausesSleepKey);
const QString kSleepDisabled = QString::fromLatin1(RootPowerDomain::kSleepDisabledKey);

// What logind's manager tells about the lid on a laptop that suspends when its lid closes, unless
// it is docked or on external power.
QVariantMap lidProperties()
{
    // Open, undocked and on battery, so HandleLidSwitch applies and closing the lid sleeps the
    // machine. Turning on Docked or OnExternalPower alone is enough to flip that answer, since
    // both of their actions are "ignore".
    return {{QStringLiteral("LidClosed"), false},
            {QStringLiteral("Docked"), false},
            {QStringLiteral("OnExternalPower"), false},
            {QStringLiteral("HandleLidSwitch"), QStringLiteral("suspend")},
            {QStringLiteral("HandleLidSwitchExternalPower"), QStringLiteral("ignore")},
            {QStringLiteral("HandleLidSwitchDocked"), QStringLiteral("ignore")}};
}

// logind on the bus with the lid of `lidProperties()`, and the lid monitor over it with every change it reports.
struct WatchedLid {
    // The properties are added only if the template came up, and both outcomes end up in
    // `started`. Tests verify it first, as a failed mock would otherwise show up as a wrong lid
    // state.
    explicit WatchedLid(test::DBusMockBus& bus)
        : started(bus.startTemplate(QStringLiteral("logind"), login1)
                  && bus.mock(login1, login1Path, QStringLiteral("AddProperties"), {manager, lidProperties()}).type()
                      == QDBusMessage::ReplyMessage)
        , domain(bus.connection(), sleepDisable)
        , monitor(domain)
    {
        // Set once the monitor is built, so `changes` holds later reports and not the starting
        // state. The callback keeps `this`, so a WatchedLid must not be copied or moved.
        monitor.setOnChanged([this](bool closed) { changes.append(closed); });
    }

    // Members are initialised in the order declared here, whatever the constructor's list says:
    // the mock must run before the domain is built, and the domain before the monitor that reads
    // it. Moving `started` down would let the monitor start without logind.
    bool started;
    SimSleepDisableState sleepDisable;
    LogindRootPowerDomain domain;
    LidStateMonitor monitor;
    QList<bool> changes;
};

} // namespace

// The slots share no state. Each one that talks to logind starts its own mock bus, so stopping the
// service or leaving the lid closed does not reach the next test.
class LogindRootPowerDomainTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One long run whose steps build on each other: the lid closed in the first step stays closed
    // through the power change and the malformed value, and the message count carries on from step
    // to step.
    void followsTheLidThroughLogind()
    {
        test::LogCapture log;
        test::DBusMockBus bus;
        WatchedLid watched(bus);
        QVERIFY(watched.started);
        SimSleepDisableState& sleepDisable = watched.sleepDisable;
        LogindRootPowerDomain& domain = watched.domain;
        LidStateMonitor& monitor = watched.monitor;
        const QList<bool>& changes = watched.changes;
        QVERIFY(monitor.isMonitoring());
        QVERIFY(!monitor.isClosed());

        // Neither docked nor on external power, so the answer comes from HandleLidSwitch, which is
        // "suspend".
        QCOMPARE(IOPMRootDomain::boolProperty(domain, kCausesSleep), true);
        QCOMPARE(IOPMRootDomain::boolProperty(domain, kSleepDisabled), false);
        // Read anew at each question: the domain passes on true, and an unknown state comes back
        // as nullopt rather than as false.
        sleepDisable.setSleepDisabled(true);
        QCOMPARE(IOPMRootDomain::boolProperty(domain, kSleepDisabled), true);
        sleepDisable.setSleepDisabled(std::nullopt);
        QCOMPARE(IOPMRootDomain::boolProperty(domain, kSleepDisabled), std::nullopt);

        const auto update = [&](const QVariantMap& properties) {
            // A failing QCOMPARE returns from this lambda only. The failure is recorded, but the
            // test carries on with its next step.
            QCOMPARE(bus.mock(login1, login1Path, QStringLiteral("UpdateProperties"), {manager, properties}).type(),
                     QDBusMessage::ReplyMessage);
        };
        // Waiting for the subscription makes the next change arrive as a signal. Without it the
        // closed lid might be found by the catch-up reading instead, which is the case of the next
        // test.
        QVERIFY(test::waitUntil([&] { return domain.isFollowing(); }));
        update({{QStringLiteral("LidClosed"), true}});
        QVERIFY(test::waitUntil([&] { return !changes.isEmpty(); }));
        QCOMPARE(changes, QList<bool>{true});
        QVERIFY(log.contains(QStringLiteral("Lid CLOSED"), LogLevel::info));

        // On external power this machine ignores the lid; the change is a message, not a lid change.
        QSignalSpy messages(&domain, &RootPowerDomain::interestMessage);
        // The spy was created after the lid closed, so this is the first message it counts.
        // HandleLidSwitchExternalPower is "ignore", which turns the answer from true to false
        // while HandleLidSwitch still says "suspend".
        update({{QStringLiteral("OnExternalPower"), true}});
        QVERIFY(test::waitUntil([&] { return messages.count() == 1; }));
        QCOMPARE(IOPMRootDomain::boolProperty(domain, kCausesSleep), false);

        // A lid state of the wrong type changes nothing.
        update({{QStringLiteral("LidClosed"), QStringLiteral("open")}});
        // The message goes out even for a malformed value, and property() hands on the raw string.
        // The monitor keeps its last good state, closed, instead of falling back to open, and
        // `changes` still has its one entry.
        QVERIFY(test::waitUntil([&] { return messages.count() == 2; }));
        QCOMPARE(domain.property(kClamshell), std::optional<QVariant>(QStringLiteral("open")));
        QVERIFY(monitor.isClosed());
        QCOMPARE(changes, QList<bool>{true});

        // logind gone: nothing can be read, nothing is reported.
        bus.stopService(login1);
        // The values read before, "open" and false, are not served again once the service has
        // left; each question comes back empty.
        QVERIFY(!domain.isPresent());
        QCOMPARE(domain.property(kClamshell), std::nullopt);
        QCOMPARE(IOPMRootDomain::boolProperty(domain, kCausesSleep), std::nullopt);
    }

    // logind's changes are subscribed to at the first turn of the event loop; a lid closed between
    // the launch's reading and then is read once the subscription is made.
    void aLidClosedBeforeTheFirstTurnIsSeen()
    {
        test::DBusMockBus bus;
        WatchedLid watched(bus);
        QVERIFY(watched.started);
        QVERIFY(watched.monitor.isMonitoring());
        // Nothing before this may turn the event loop, or the subscription would be made first and
        // the change would come as an ordinary signal. The check of isFollowing() below proves
        // that the change came earlier.
        QCOMPARE(bus.mock(login1, login1Path, QStringLiteral("UpdateProperties"), {manager, QVariantMap{{QStringLiteral("LidClosed"), true}}}).type(),
                 QDBusMessage::ReplyMessage);
        QVERIFY(!watched.domain.isFollowing());

        QVERIFY(test::waitUntil([&] { return !watched.changes.isEmpty(); }, 15000));
        // Exactly one entry: the catch-up reading reports the closed lid once.
        QCOMPARE(watched.changes, QList<bool>{true});
    }

    // A logind that owns its name but does not answer holds neither the monitor's start nor the
    // loop: the lid counts as open, and is reported closed once logind answers. One that never
    // answers leaves the lid unknown, which the log says once.
    void aHungLogindHoldsNoReadingOfTheLid_data()
    {
        // The two hangs lie on either side of how long an answer is waited for: one of 2 s still
        // gets its answer taken, one of 5 s does not. A change to that wait has to keep it between
        // them.
        QTest::addColumn<int>("hangSeconds");
        QTest::addColumn<bool>("answers");
        QTest::newRow("answers later") << 2 << true;
        QTest::newRow("answers too late") << 5 << false;
    }
    void aHungLogindHoldsNoReadingOfTheLid()
    {
        QFETCH(int, hangSeconds);
        QFETCH(bool, answers);
        test::LogCapture log;
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), login1));
        QVariantMap lid = lidProperties();
        lid.insert(QStringLiteral("LidClosed"), true);
        QCOMPARE(bus.mock(login1, login1Path, QStringLiteral("AddProperties"), {manager, lid}).type(), QDBusMessage::ReplyMessage);
        // Hung only once the properties are in place, since a hanging mock would not answer
        // AddProperties. This is also why the test does not use WatchedLid, which leaves no room
        // between the mock's setup and the domain.
        const std::optional<QDBusPendingCall> hang = bus.hang(login1, login1Path, manager, hangSeconds);
        QVERIFY(hang);

        SimSleepDisableState sleepDisable;
        LogindRootPowerDomain domain(bus.connection(), sleepDisable);
        // Sends the early questions before the monitor exists. The timer starts afterwards, so it
        // measures the monitor's construction and the first turn of the loop.
        domain.readAhead();
        QElapsedTimer timer;
        timer.start();
        LidStateMonitor monitor(domain);
        QList<bool> changes;
        monitor.setOnChanged([&changes](bool closed) { changes.append(closed); });
        test::drainPostedEvents();
        // The shorter hang lasts 2 s, so a single blocking read in the constructor or in the
        // posted events would push the time past this limit.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(monitor.isMonitoring());
        QVERIFY(!monitor.isClosed());
        // isClosed() alone cannot tell an open lid from an unread one; isKnown() makes the
        // difference.
        QVERIFY(!monitor.isKnown());

        if (answers) {
            QVERIFY(test::waitUntil([&] { return !changes.isEmpty(); }, 15000));
            // The monitor started from open, so the late answer "closed" counts as a change and is
            // reported once.
            QCOMPARE(changes, QList<bool>{true});
            QVERIFY(monitor.isKnown());
        } else {
            QVERIFY(test::waitUntil([&] { return log.contains(QStringLiteral("Lid state unknown: logind did not tell — counting it as open"),
                                                              LogLevel::error); }, 15000));
            // Giving up is no lid change: the callback stays silent and the state stays unknown.
            QVERIFY(changes.isEmpty());
            QVERIFY(!monitor.isKnown());
        }
    }

    // The heartbeat asks for the lid without waiting for logind; a logind that left, or a lid of
    // the wrong type, answers with nothing, and a domain let go answers no more.
    void theLidIsAskedForWithoutWaiting()
    {
        test::DBusMockBus bus;
        WatchedLid watched(bus);
        QVERIFY(watched.started);
        // The outer optional tells whether the callback has run, the inner one what it said. An
        // answer of "unknown" is therefore an engaged outer with an empty inner, and the waits
        // below end on it as on any other answer.
        std::optional<std::optional<bool>> answer;
        const auto ask = [&answer](RootPowerDomain& domain) {
            // Cleared before each question, so that a wait cannot end on the answer to the
            // previous one.
            answer.reset();
            IOPMRootDomain::requestBoolProperty(domain, kClamshell, [&answer](std::optional<bool> closed) { answer = closed; });
        };
        const auto setLid = [&](const QVariant& closed) {
            return bus.mock(login1, login1Path, QStringLiteral("UpdateProperties"),
                            {manager, QVariantMap{{QStringLiteral("LidClosed"), closed}}}).type() == QDBusMessage::ReplyMessage;
        };

        ask(watched.domain);
        // The callback must not run inside the request: the answer comes only when the event loop
        // turns.
        QVERIFY(!answer);
        QVERIFY(test::waitUntil([&] { return answer.has_value(); }));
        QCOMPARE(*answer, std::optional<bool>(false));

        QVERIFY(setLid(true));
        ask(watched.domain);
        QVERIFY(test::waitUntil([&] { return answer.has_value(); }));
        QCOMPARE(*answer, std::optional<bool>(true));

        // The word is not interpreted: "closed" is as unknown as any other string where a Boolean
        // belongs.
        QVERIFY(setLid(QStringLiteral("closed")));
        ask(watched.domain);
        QVERIFY(test::waitUntil([&] { return answer.has_value(); }));
        QCOMPARE(*answer, std::nullopt);

        // The replies come in the order of the calls: once the kept domain's comes, the one let
        // go has had its own.
        bool doomedAnswered = false;
        // Built on the same connection as the kept domain; the order of the replies holds only
        // because both questions travel over it to the same service.
        auto doomed = std::make_unique<LogindRootPowerDomain>(bus.connection(), watched.sleepDisable);
        IOPMRootDomain::requestBoolProperty(*doomed, kClamshell, [&doomedAnswered](std::optional<bool>) { doomedAnswered = true; });
        doomed.reset();
        ask(watched.domain);
        QVERIFY(test::waitUntil([&] { return answer.has_value(); }));
        QVERIFY(!doomedAnswered);

        bus.stopService(login1);
        // The callback still runs when the service is gone, so a caller waiting for it is not left
        // without an answer.
        ask(watched.domain);
        QVERIFY(test::waitUntil([&] { return answer.has_value(); }));
        QCOMPARE(*answer, std::nullopt);
    }

    // Whether closing the lid sleeps the machine is asked for without waiting too (a session's end
    // reads it), and follows the lid-switch action that applies.
    void whetherTheLidSleepsIsAskedForWithoutWaiting()
    {
        test::DBusMockBus bus;
        WatchedLid watched(bus);
        QVERIFY(watched.started);
        std::optional<std::optional<bool>> answer;
        IOPMRootDomain::requestBoolProperty(watched.domain, kCausesSleep, [&answer](std::optional<bool> sleeps) { answer = sleeps; });
        QVERIFY(!answer);
        QVERIFY(test::waitUntil([&] { return answer.has_value(); }));
        QCOMPARE(*answer, std::optional<bool>(true));

        QCOMPARE(bus.mock(login1, login1Path, QStringLiteral("UpdateProperties"),
                          {manager, QVariantMap{{QStringLiteral("Docked"), true}}}).type(),
                 QDBusMessage::ReplyMessage);
        // Without this the wait would end at once on the earlier true. Docked now selects
        // HandleLidSwitchDocked, "ignore", so the answer becomes false.
        answer.reset();
        IOPMRootDomain::requestBoolProperty(watched.domain, kCausesSleep, [&answer](std::optional<bool> sleeps) { answer = sleeps; });
        QVERIFY(test::waitUntil([&] { return answer.has_value(); }));
        QCOMPARE(*answer, std::optional<bool>(false));
    }

    // Whether logind is there is asked early for the launch's first reading, which takes that
    // answer; every later reading asks the bus again.
    void onlyTheFirstPresenceReadingTakesTheEarlyAnswer()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), login1));
        SimSleepDisableState sleepDisable;
        LogindRootPowerDomain domain(bus.connection(), sleepDisable);
        QElapsedTimer asked;
        asked.start();
        domain.readAhead();
        bus.stopService(login1);
        // An early answer is good for kFreshMs. If stopping the service took longer, the first
        // reading would rightly ask again and find logind gone, so the test is skipped instead of
        // failing on a slow machine.
        if (asked.hasExpired(DBusReadAhead::kFreshMs))
            QSKIP("logind took longer to leave than an early answer stands");
        // The same call twice with opposite results: the first uses up the answer given while
        // logind still ran, the second asks the bus and learns that it has left.
        QVERIFY(domain.isPresent());
        QVERIFY(!domain.isPresent());
    }

    void withoutLogindTheLidIsNotFollowed()
    {
        test::LogCapture log;
        test::DBusMockBus bus;
        SimSleepDisableState sleepDisable;
        LogindRootPowerDomain domain(bus.connection(), sleepDisable);
        LidStateMonitor monitor(domain);
        // The bus is up but no logind was started on it. The monitor stays off and counts the lid
        // as open, and the whole list of its log texts is compared, so a second line would fail
        // the test too.
        QVERIFY(!monitor.isMonitoring());
        QVERIFY(!monitor.isClosed());
        QCOMPARE(log.texts(QStringLiteral("LidStateMonitor")), QStringList{QStringLiteral("logind not found — lid monitoring disabled")});

        // Without a bus at all there is nothing to receive messages with.
        LogindRootPowerDomain unconnected(QDBusConnection(QStringLiteral("not connected")), sleepDisable);
        LidStateMonitor passive(unconnected);
        QVERIFY(log.contains(QStringLiteral("Connecting to the system bus failed"), LogLevel::error));
    }

    // Each row lists only what differs from lidProperties(), and an invalid QVariant takes the
    // property out. The result has three values: sleeps, does not sleep, or empty when the action
    // that applies cannot be read.
    void lidSwitchActionThatApplies_data()
    {
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<std::optional<bool>>("sleeps");
        QTest::newRow("on battery, suspend") << QVariantMap{} << std::optional<bool>(true);
        QTest::newRow("hibernate") << QVariantMap{{QStringLiteral("HandleLidSwitch"), QStringLiteral("hibernate")}} << std::optional<bool>(true);
        QTest::newRow("suspend-then-hibernate") << QVariantMap{{QStringLiteral("HandleLidSwitch"), QStringLiteral("suspend-then-hibernate")}} << std::optional<bool>(true);
        QTest::newRow("lock only") << QVariantMap{{QStringLiteral("HandleLidSwitch"), QStringLiteral("lock")}} << std::optional<bool>(false);
        QTest::newRow("power off is no sleep") << QVariantMap{{QStringLiteral("HandleLidSwitch"), QStringLiteral("poweroff")}} << std::optional<bool>(false);
        QTest::newRow("docked") << QVariantMap{{QStringLiteral("Docked"), true}} << std::optional<bool>(false);
        QTest::newRow("on external power") << QVariantMap{{QStringLiteral("OnExternalPower"), true}} << std::optional<bool>(false);
        // With no action of its own for external power, the plain HandleLidSwitch applies:
        // "suspend", so true.
        QTest::newRow("external power, no action of its own")
            << QVariantMap{{QStringLiteral("OnExternalPower"), true}, {QStringLiteral("HandleLidSwitchExternalPower"), QString()}} << std::optional<bool>(true);
        // A missing power or dock state counts as false, which leaves HandleLidSwitch in charge.
        QTest::newRow("older logind without power or dock state")
            << QVariantMap{{QStringLiteral("OnExternalPower"), QVariant()}, {QStringLiteral("Docked"), QVariant()}} << std::optional<bool>(true);
        QTest::newRow("action missing") << QVariantMap{{QStringLiteral("HandleLidSwitch"), QVariant()}} << std::optional<bool>();
        QTest::newRow("action a number") << QVariantMap{{QStringLiteral("HandleLidSwitch"), 1}} << std::optional<bool>();
        // Docked picks HandleLidSwitchDocked, whose type is wrong. The result is unknown; the
        // valid "suspend" of HandleLidSwitch is not used in its place.
        QTest::newRow("docked action a Boolean") << QVariantMap{{QStringLiteral("Docked"), true}, {QStringLiteral("HandleLidSwitchDocked"), true}}
                                                 << std::optional<bool>();
    }

    void lidSwitchActionThatApplies()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(std::optional<bool>, sleeps);
        QVariantMap properties = lidProperties();
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it.value().isValid())
                properties.insert(it.key(), it.value());
            else
                properties.remove(it.key());
        }
        QCOMPARE(LogindRootPowerDomain::lidSwitchSleeps(properties), sleeps);
    }
};

// The .moc include that follows is required because the Q_OBJECT class is defined in a .cpp file;
// without it the meta-object code would not be compiled in.
QUELVAR_TEST(LogindRootPowerDomainTest);
#include "LogindRootPowerDomainTest.moc"
