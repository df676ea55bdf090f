/*
 * Checks sleeping through a mocked logind: how a CanSuspend answer becomes a consent status, when
 * a Suspend call goes out, and how PrepareForSleep signals reach the wake observers. The mock
 * records calls without acting on them, so a test learns what was sent by reading that record.
 * Outages are played with a bus that has no logind, or with a connection that does not exist, and
 * judged by the log lines they leave. Wakes arrive only after the event loop has made the
 * subscription, so the wake test waits for that before it emits anything.
 */
#include "foundation/MainThread.h"
#include "platform/linux/LogindSystemSleep.h"
#include "platform/sim/SimPlatform.h"
#include "services/EmergencySleepService.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/SystemBusNames.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

namespace {

// The arguments of every Suspend call the logind mock recorded (it records, it never suspends).
QList<QVariantList> suspendCalls(test::DBusMockBus& bus)
{
    return bus.methodCalls(test::kLogindService, test::kLogindPath, QStringLiteral("Suspend"));
}

// logind sends PrepareForSleep with true before the sleep and with false after the wake; "b" is
// the D-Bus signature of that one Boolean. A failed emission is recorded here, but the calling
// test runs on.
void prepareForSleep(test::DBusMockBus& bus, bool starting)
{
    const QDBusMessage reply = bus.mock(test::kLogindService, test::kLogindPath, QStringLiteral("EmitSignal"),
                                        {test::kLogindManager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), QVariantList{starting}});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
}

} // namespace

// Sleep through logind, against dbusmock's logind on a private bus.
class LogindSystemSleepTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTheConsentFromCanSuspend_data()
    {
        QTest::addColumn<QString>("canSuspend");
        QTest::addColumn<qint32>("status");
        // "challenge" is kept apart from "no", since an authentication could still grant it, while
        // "na" counts as denied like "no". A word outside the known ones is unreadable and must
        // not pass for a denial.
        QTest::newRow("yes") << QStringLiteral("yes") << SystemSleep::kConsentGranted;
        QTest::newRow("challenge") << QStringLiteral("challenge") << SystemSleep::kConsentNotAsked;
        QTest::newRow("no") << QStringLiteral("no") << SystemSleep::kConsentDenied;
        QTest::newRow("na") << QStringLiteral("na") << SystemSleep::kConsentDenied;
        QTest::newRow("unknown answer") << QStringLiteral("perhaps") << SystemSleep::kConsentUnreadable;
    }

    void readsTheConsentFromCanSuspend()
    {
        QFETCH(QString, canSuspend);
        QFETCH(qint32, status);
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService, {{QStringLiteral("CanSuspend"), canSuspend}}));
        // Reading the consent has to work even for an adapter that may not send Suspend, hence
        // `refused`.
        LogindSystemSleep sleep(bus.connection(), LogindSystemSleep::SuspendRequests::refused);
        QCOMPARE(sleep.consentStatus(false), status);
    }

    void withoutLogindTheServiceCountsAsNotRunning()
    {
        test::LogCapture log;
        test::DBusMockBus bus;
        // Makes sure that the bus itself is up, so that the missing piece is logind and not the
        // connection.
        QVERIFY(bus.isValid());
        // Set to `sent` so that requestSleep() really tries the bus: the failure must be the D-Bus
        // error and not the adapter's own refusal. The two consent readings and this request all
        // fail, yet share one log line.
        LogindSystemSleep sleep(bus.connection(), LogindSystemSleep::SuspendRequests::sent);
        QCOMPARE(sleep.consentStatus(false), SystemSleep::kServiceNotRunning);
        QCOMPARE(sleep.consentStatus(true), SystemSleep::kServiceNotRunning);
        QString failure;
        QVERIFY(!sleep.requestSleep(failure));
        QVERIFY2(failure.startsWith(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")), qPrintable(failure));
        // One outage, one line.
        QCOMPARE(log.startingWith(QStringLiteral("logind is unavailable, so the machine cannot be put to sleep")).size(), 1);
    }

    // The program's lines about the sleep consent name logind and its CanSuspend answer; nothing
    // here is started, so none says it starts the service.
    void theConsentLinesNameLogind()
    {
        test::LogCapture log;
        LogindSystemSleep sleep(QDBusConnection(QStringLiteral("not connected")), LogindSystemSleep::SuspendRequests::refused);
        SimPlatform sim;
        Platform platform = sim.platform();
        // Only the sleep adapter and the clock are swapped in the simulated platform. The system
        // clock is needed because the service's wait for logind has to run out by itself.
        platform.systemSleep = &sleep;
        platform.clock = &Clock::system();
        EmergencySleepService::Settings settings;
        // Kept short, as the service polls until this limit passes: 0.05 with a poll every 0.01 is
        // about five rounds before it gives up.
        settings.launchTimeout = 0.05;
        settings.pollInterval = 0.01;
        EmergencySleepService service(platform, settings);
        // This one call goes through the whole wait and so writes the three lines below: still
        // waiting, gave up, not granted. Comparing the full list also fixes their order.
        QCOMPARE(service.consentStatus(false), SystemSleep::kServiceNotRunning);
        QCOMPARE(log.texts(QStringLiteral("EmergencySleep")),
                 (QStringList{QStringLiteral("Suspend permission unreadable while logind is down (logind is not on the system bus or does not answer) — "
                                             "asking again while it may still come up"),
                              QStringLiteral("logind did not come up in time — Suspend permission is unreadable right now"),
                              QStringLiteral("Suspend permission for logind not granted: logind is not on the system bus or does not answer")}));
        // Needs no bus: the answer is turned into a status and the status back into text, which
        // must still name the word logind gave.
        QCOMPARE(sleep.describeStatus(LogindSystemSleep::consentStatusFor(QStringLiteral("challenge"))),
                 QStringLiteral("CanSuspend answered challenge: it needs an authentication"));
    }

    // The sleep notices are subscribed to at the first turn of the event loop; a subscription that
    // cannot be made says so, once, however many observers come.
    void aWakeThatCannotBeFollowedIsLoggedOnce()
    {
        test::LogCapture log;
        LogindSystemSleep sleep(QDBusConnection(QStringLiteral("not connected")), LogindSystemSleep::SuspendRequests::refused);
        sleep.addWakeObserver([] {});
        sleep.addWakeObserver([] {});
        const QString cannotFollow = QStringLiteral("Cannot follow logind's sleep notices, so a wake goes unnoticed");
        // Adding an observer must not log yet, because the subscription is only tried once the
        // loop turns.
        QVERIFY(log.startingWith(cannotFollow).isEmpty());
        QVERIFY(test::waitUntil([&] { return !log.startingWith(cannotFollow).isEmpty(); }));
        // Gives a second line, if the second observer had caused one, the chance to appear before
        // the lines are counted.
        test::drainPostedEvents();
        QCOMPARE(log.startingWith(cannotFollow).size(), 1);
        QVERIFY(!sleep.isFollowingSleep());
    }

    void suspendGoesOutOnlyWhenTheAdapterMayAct()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));

        LogindSystemSleep refusing(bus.connection(), LogindSystemSleep::SuspendRequests::refused);
        QString failure;
        // Refused before anything reaches the bus: the caller gets a reason, and the mock has no
        // Suspend call on record.
        QVERIFY(!refusing.requestSleep(failure));
        QVERIFY(!failure.isEmpty());
        QVERIFY(suspendCalls(bus).isEmpty());

        // Uses the same bus as the refusing adapter, so the single recorded call below is this
        // adapter's own.
        LogindSystemSleep acting(bus.connection(), LogindSystemSleep::SuspendRequests::sent);
        QVERIFY(acting.requestSleep(failure));
        // Never an interactive authentication: nobody may be there to answer it.
        QCOMPARE(suspendCalls(bus), QList<QVariantList>{QVariantList{false}});
    }

    void reportsEachWakeOnTheMainThread()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), test::kLogindService));
        LogindSystemSleep sleep(bus.connection(), LogindSystemSleep::SuspendRequests::refused);
        int wakes = 0;
        bool onMain = false;
        // The handle is kept for the removal further down; the second observer is never removed,
        // so its handle is dropped.
        const auto first = sleep.addWakeObserver([&] {
            ++wakes;
            onMain = MainThread::isCurrent();
        });
        // Stays on for the whole test and tells when a wake has been handed out, which the first
        // observer cannot do once it is removed.
        int laterWakes = 0;
        sleep.addWakeObserver([&] { ++laterWakes; });
        // A signal sent before the subscription exists would be lost, and the waits below would
        // run out.
        QVERIFY(test::waitUntil([&] { return sleep.isFollowingSleep(); }));

        // Going to sleep is not waking up.
        prepareForSleep(bus, true);
        prepareForSleep(bus, false);
        QVERIFY(test::waitUntil([&] { return laterWakes == 1; }));
        QCOMPARE(wakes, 1);
        QVERIFY(onMain);

        sleep.removeWakeObserver(first);
        // A false without a true before it still counts as a wake: the second observer reaches 2,
        // while the removed one stays at 1.
        prepareForSleep(bus, false);
        QVERIFY(test::waitUntil([&] { return laterWakes == 2; }));
        QCOMPARE(wakes, 1);
    }
};

QUELVAR_TEST(LogindSystemSleepTest);
#include "LogindSystemSleepTest.moc"
