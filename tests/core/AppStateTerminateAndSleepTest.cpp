/*
 * Drives terminateSleepBlockersAndSleep by hand, one queued step at a time. The interactive queue
 * asks for the consent, the work queue handles the sleep-disable flag and signals the blockers,
 * and the interactive queue then sends the sleep. Between two steps the tests read the in-flight
 * marks in power() and the calls recorded by the fakes. The abort cases check that nobody was
 * signalled, that no terminate cooldown started and that the user's session is still there.
 */
#include "SleepRig.h"
#include "platform/SystemSleep.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// Two rows of the abort table expect this line: a second click during the prompt, and a request
// that was out before the click.
const QString kUnderWayLine =
    QStringLiteral("Manual terminate aborted — a sleep request is still out, so the sleep this would buy cannot even be sent");

SleepBlocker blocker(qint32 pid, const QString& name)
{
    SleepBlocker b;
    b.pid = pid;
    b.processName = name;
    b.assertionType = QStringLiteral("PreventUserIdleSystemSleep");
    return b;
}

} // namespace

class AppStateTerminateAndSleepTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Consent, then the flag, then the blockers as they are at that moment, then the user's sleep;
    // the terminate cooldown starts even when nobody was there to signal.
    void terminatesWhatBlocksSleepNowAndSleeps_data()
    {
        QTest::addColumn<bool>("blockerAppears");
        QTest::addColumn<QString>("line");
        QTest::newRow("empty table") << false << "Manual terminate: 0 of 0 blockers signalled";
        QTest::newRow("a blocker appeared after the click") << true << "Manual terminate: 1 of 1 blockers signalled";
    }
    void terminatesWhatBlocksSleepNowAndSleeps()
    {
        QFETCH(bool, blockerAppears);
        QFETCH(QString, line);
        SleepRig rig;
        const SleepBlocker player = blocker(4242, QStringLiteral("player"));
        // The clock moves on before anyone is signalled, so the later check on lastTerminateAt
        // proves that the cooldown counts from the click and not from the signalling five seconds
        // after it.
        const SuspendingInstant clickedAt = rig.now();
        LogCapture log;
        rig.f->terminateSleepBlockersAndSleep(clickedAt);
        QVERIFY(rig.power().consentRequestInFlight);
        QCOMPARE(rig.f->sleepNowReadiness(), AppState::SleepNowReadiness::sendPending);
        // The table changes after the click, so a list remembered from the click would be empty
        // and the terminator would not be given the player.
        if (blockerAppears) {
            rig.monitor.blockers = {player};
            rig.terminator.answer = {player.pid};
        }
        rig.f.advance(5);

        // Counted first so that mid() below leaves out the reads made before this step.
        const qsizetype consentReads = rig.sleep.consentReads.size();
        QVERIFY(rig.interactive->step());
        // The user may be asked here; the published consent is read again after the answer.
        QCOMPARE(rig.sleep.consentReads.mid(consentReads), (QList<bool>{true, false}));
        QVERIFY(!rig.power().consentRequestInFlight);
        // The click stays marked while the flag waits for the work queue; nobody is signalled
        // until that step has run.
        QVERIFY(rig.power().sleepClickInFlight);
        QVERIFY(rig.terminator.calls.isEmpty());

        QVERIFY(rig.work->step());
        // With an empty table the terminator is still called once, with an empty list.
        QCOMPARE(rig.terminator.calls, (QList<QList<SleepBlocker>>{blockerAppears ? QList<SleepBlocker>{player} : QList<SleepBlocker>{}}));
        QVERIFY(log.contains(line));
        QCOMPARE(rig.power().lastTerminateAt, std::optional(clickedAt));
        QVERIFY(rig.power().sleepSendInFlight);

        QVERIFY(rig.interactive->step());
        QCOMPARE(rig.sleep.requests, (QList<FakeEmergencySleepService::Request>{{true, std::nullopt}}));
        QVERIFY(!rig.power().sleepSendInFlight);
    }

    // Nobody is signalled when the sleep might not follow.
    void terminateAbortsBeforeSignallingAnyone_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("line");
        QTest::newRow("consent denied")
            << "denied" << "Manual terminate aborted — no consent to put the machine to sleep, so the sleep it exists to enable cannot happen";
        QTest::newRow("flag unreadable")
            << "unreadable" << "Sleep aborted — the sleep-disable flag is set or unreadable, so the machine would stay awake and report success";
        QTest::newRow("flag still set")
            << "set" << "Sleep aborted — the sleep-disable flag is set or unreadable, so the machine would stay awake and report success";
        QTest::newRow("a sleep went out while the prompt was up")
            << "session-end" << "Manual terminate aborted — a sleep request went out while the consent prompt was up";
        QTest::newRow("a second click while the prompt is up") << "second click" << kUnderWayLine;
        QTest::newRow("a sleep already out") << "request out" << kUnderWayLine;
    }
    void terminateAbortsBeforeSignallingAnyone()
    {
        QFETCH(QString, situation);
        QFETCH(QString, line);
        SleepRig rig;
        rig.monitor.blockers = {blocker(4242, QStringLiteral("player"))};
        rig.f.davivUzadadu->installed = true;
        // Each situation that exists before the click is set up here; the two that arise while the
        // prompt is up follow after the click.
        if (situation == QLatin1String("denied"))
            rig.sleep.consent = SystemSleep::kConsentDenied;
        if (situation == QLatin1String("unreadable"))
            rig.f.davivUzadadu->sleepDisabled = std::nullopt;
        if (situation == QLatin1String("set"))
            rig.f.davivUzadadu->sleepDisabled = true;
        if (situation == QLatin1String("request out"))
            rig.sleep.requestInFlight = true;
        rig.f.startManualSession(Duration::indefinite());
        // Counted after the session has started, so that flag calls made by the session itself
        // stay out of the comparison further down.
        const qsizetype flagCalls = rig.f.davivUzadadu->disableSleepCalls.size();
        LogCapture log;
        rig.f->terminateSleepBlockersAndSleep(rig.now());
        // The first prompt is still queued here, so the second click is refused at once and the
        // step below answers the first one.
        if (situation == QLatin1String("second click"))
            rig.f->terminateSleepBlockersAndSleep(rig.now());
        if (situation == QLatin1String("session-end"))
            rig.f->sleepAfterSessionEndWithLidClosed(true, rig.now());
        // Only the two flag rows get a work step: their consent is granted, so what stops them is
        // the flag, which is handled on the work queue.
        const bool flagCleared = situation == QLatin1String("unreadable") || situation == QLatin1String("set");
        if (rig.interactive->step() && flagCleared)
            QVERIFY(rig.work->step());
        QCOMPARE(log.count(line), 1);
        QVERIFY(rig.terminator.calls.isEmpty());
        QVERIFY(!rig.power().lastTerminateAt);
        QVERIFY(!rig.interactive->stepWork());
        // The consent is asked once at most, and the flag only touched when the consent allowed it.
        QVERIFY(rig.sleep.consentReads.count(true) <= 1);
        if (situation == QLatin1String("denied") || situation == QLatin1String("request out"))
            QCOMPARE(rig.f.davivUzadadu->disableSleepCalls.size(), flagCalls);
        QVERIFY(rig.f->hasUserControlledSession());
        QVERIFY(!rig.power().consentRequestInFlight);
    }

    void terminateWaitsForTheEmergencyServices()
    {
        // With false the rig leaves the emergency services unattached. The click is then dropped
        // with no prompt, no queued work and no log line.
        SleepRig rig(false);
        LogCapture log;
        rig.f->terminateSleepBlockersAndSleep(rig.now());
        QVERIFY(!rig.power().consentRequestInFlight);
        QVERIFY(!rig.interactive->stepWork());
        QVERIFY(log.texts(QStringLiteral("AppState")).isEmpty());
    }
};

QUELVAR_TEST(AppStateTerminateAndSleepTest);
#include "AppStateTerminateAndSleepTest.moc"
