/*
 * Covers the sleeps that start without a click: the one after a session ends with the lid closed,
 * and the battery emergency through sleepUnattended(). A session-end attempt raises
 * sleepSendInFlight, clears the sleep-disable flag and then takes two steps of rig.work: the first
 * reads the flag back and looks at the lid and the user again, the second asks once more and
 * sends. The battery path tears the session down at once and sends in a single step. Tests change
 * the rig's lid, idle time, triggers or outcome between these points, then compare log lines,
 * requests, flag calls and lastActionAt.
 */
#include "SleepRig.h"
#include "monitors/IOPMRootDomain.h"
#include "platform/sim/SimRootPowerDomain.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

const QString kStartLine = QStringLiteral("Session ended with the lid closed — sleeping the machine");
// Several exits share this line: a flag still set, a reason to stay awake that came back, a
// re-check that says no, and a withdrawal at the last moment. The lines logged before it tell them
// apart.
const QString kDropLine = QStringLiteral("Session-end sleep dropped — the veto is up or the reason for it is gone");
const QString kRestoredLine = QStringLiteral("Sleep failed — restoring the veto and the session it tore down");
const QString kNotRestoredLine = QStringLiteral("Sleep failed — restoring the veto, but no untouched teardown to put back");

// The lines of the session-end attempt itself, without the state changes around them.
QStringList attemptLines(const LogCapture& log)
{
    // Keeps the order of logging, so tests can compare the whole list and notice an extra or
    // missing decision. kStartLine begins with "Session ended", which none of the prefixes match,
    // so it has to be checked separately with contains().
    QStringList lines;
    for (const QString& text : log.texts(QStringLiteral("AppState"))) {
        if (text.startsWith(QLatin1String("Auto-sleep")) || text.startsWith(QLatin1String("Session-end"))
            || text.startsWith(QLatin1String("Could not read")) || text.startsWith(QLatin1String("Sleep failed")))
            lines.append(text);
    }
    return lines;
}

QString recheckLine(bool sleep, bool live, const QString& idle, const QString& reason)
{
    // lidCached and clamshellCausesSleep are fixed at true, so the helper fits only attempts where
    // both hold. The idle time comes in as text because the log shows whole seconds. The arg()
    // overload with several strings fills all places in one pass and does not search inserted text
    // for placeholders.
    return QStringLiteral("Auto-sleep (session-end re-check): sleep=%1 lidCached=true lidLive=%2 clamshellCausesSleep=true "
                          "secondsSinceInput=%3 reason=%4")
        .arg(sleep ? QStringLiteral("true") : QStringLiteral("false"), live ? QStringLiteral("true") : QStringLiteral("false"), idle,
             reason);
}

SessionPersistence::SavedSession stoppedEarlier(Date at)
{
    // Fields other than these two keep their defaults. The timestamp is what sets this record
    // apart from one made out of the session being torn down.
    SessionPersistence::SavedSession record;
    record.timestamp = at;
    record.reasons = {ActivationReason::manual};
    return record;
}

} // namespace

class AppStateSleepTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The main path: a session ends with the lid closed and nobody there, the flag the session may
    // have set is cleared, read back, and the unattended sleep goes out.
    void sessionEndingWithTheLidClosedSleepsTheMachine()
    {
        SleepRig rig;
        rig.f.davivUzadadu->installed = true;
        rig.f->setKeepAwakeWithLidClosed(true);
        rig.f.startManualSession(Duration::indefinite());
        LogCapture log;
        rig.f->deactivateAll();
        // The rig's own lid readings come back within deactivateAll(), so the attempt has begun by
        // the time the call returns. The test with held answers covers the case where they come
        // late.
        QVERIFY(log.contains(kStartLine));
        QVERIFY(rig.power().sleepSendInFlight);
        QVERIFY(rig.f->isSleepUnderWay());
        QCOMPARE(rig.f.davivUzadadu->disableSleepCalls.last(), (FakeDavivUzadaduService::DisableSleepCall{false, false}));
        // The first step reads the flag back and repeats the lid and user check; the second sends.
        // In between, sleepSendInFlight stays up and keeps other attempts out.
        QVERIFY(rig.work->step());
        QVERIFY(rig.work->step());
        // The first field is false because no user asked for this sleep; the second is the answer
        // to the service's last question, here that the sleep may go out.
        QCOMPARE(rig.sleep.requests, (QList<FakeEmergencySleepService::Request>{{false, true}}));
        QVERIFY(!rig.power().sleepSendInFlight);
        QCOMPARE(rig.power().lastActionAt, std::optional(rig.now()));
    }

    // A session's end does not wait for the live lid nor for whether closing it sleeps the
    // machine: it decides once both have come, for the state as it is then. A session started
    // meanwhile keeps the machine awake. The idle time is read only when it decides.
    void sessionEndDecidesWhenItsReadingsCome_data()
    {
        QTest::addColumn<bool>("lidClosed");
        QTest::addColumn<bool>("startedAgain");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("idleReads");
        QTest::newRow("nothing changed") << true << false
                                         << "Auto-sleep (session ended): sleep=true lidCached=true lidLive=true "
                                            "clamshellCausesSleep=true secondsSinceInput=120 reason=lid closed, user away"
                                         << 1;
        // Being kept awake settles the matter before the idle time counts, so the log shows n/a
        // and the provider is not called. An open lid in the next row does the same.
        QTest::newRow("a session started meanwhile") << true << true
                                                     << "Auto-sleep (session ended): sleep=false lidCached=true lidLive=true "
                                                        "clamshellCausesSleep=true secondsSinceInput=n/a reason=kept awake again"
                                                     << 0;
        QTest::newRow("the lid is open") << false << false
                                         << "Auto-sleep (session ended): sleep=false lidCached=true lidLive=false "
                                            "clamshellCausesSleep=true secondsSinceInput=n/a reason=lid open"
                                         << 0;
    }
    void sessionEndDecidesWhenItsReadingsCome()
    {
        QFETCH(bool, lidClosed);
        QFETCH(bool, startedAgain);
        QFETCH(QString, line);
        QFETCH(int, idleReads);
        SleepRig rig;
        SimRootPowerDomain& domain = rig.f.sim.rootPowerDomain;
        domain.setProperty(QString::fromLatin1(RootPowerDomain::kClamshellStateKey), lidClosed);
        // Builds a request that passes its callback on to the simulated domain, which can hold the
        // answer back. key is captured by value because the outer call's parameter is gone by the
        // time the request is made.
        const auto requestOf = [&domain](const char* key) {
            return [&domain, key](AppState::LidReading done) {
                IOPMRootDomain::requestBoolProperty(domain, QString::fromLatin1(key), std::move(done));
            };
        };
        rig.state().setLiveLidClosedRequest(requestOf(RootPowerDomain::kClamshellStateKey));
        rig.state().setClamshellCausesSleepRequest(requestOf(RootPowerDomain::kClamshellCausesSleepKey));
        int reads = 0;
        // Counting the calls shows when the idle time is read, which the log line alone would not
        // prove.
        rig.state().setSecondsSinceLastUserInputProvider([&reads] {
            ++reads;
            return 120.0;
        });
        rig.f.startManualSession(Duration::indefinite());
        // Answers are held before the session ends, so both readings are still outstanding when
        // deactivateAll() returns. Without this the decision would fall before a new session could
        // start.
        domain.setAnswersHeld(true);
        LogCapture log;
        rig.f->deactivateAll();
        QCOMPARE(attemptLines(log), QStringList{});
        if (startedAgain)
            rig.f.startManualSession(Duration::indefinite());

        domain.releaseAnswers();
        // Exactly one line is expected although two answers arrive, so the first answer alone must
        // not decide and the second must not decide again.
        QCOMPARE(attemptLines(log), QStringList{line});
        // Only the first row gives true: lidClosed is true and startedAgain false. Each of the
        // other rows breaks one of the two conditions.
        const bool sleeps = lidClosed && !startedAgain;
        QCOMPARE(log.contains(kStartLine), sleeps);
        QCOMPARE(rig.power().sleepSendInFlight, sleeps);
        QCOMPARE(reads, idleReads);
    }

    void sessionEndSleepStartsOnlyWhenNothingElseIsUnderWay_data()
    {
        QTest::addColumn<bool>("attached");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<bool>("clicking");
        QTest::addColumn<bool>("scriptOut");
        QTest::addColumn<bool>("starts");
        QTest::newRow("free") << true << false << false << false << true;
        QTest::newRow("no sleep service") << false << false << false << false << false;
        QTest::newRow("a sleep is being sent") << true << true << false << false << false;
        QTest::newRow("a menu click is clearing the flag") << true << false << true << false << false;
        // scriptOut stands for the service's own requestInFlight. It blocks a new attempt even
        // though neither of AppState's two in-flight flags is up.
        QTest::newRow("a request is still out") << true << false << false << true << false;
    }
    void sessionEndSleepStartsOnlyWhenNothingElseIsUnderWay()
    {
        QFETCH(bool, attached);
        QFETCH(bool, sending);
        QFETCH(bool, clicking);
        QFETCH(bool, scriptOut);
        QFETCH(bool, starts);
        SleepRig rig(attached);
        rig.f.davivUzadadu->installed = true;
        rig.power().sleepSendInFlight = sending;
        rig.power().sleepClickInFlight = clicking;
        rig.sleep.requestInFlight = scriptOut;
        // Cleared so that the count below covers the attempt alone and not calls made while the
        // rig was set up.
        rig.f.davivUzadadu->disableSleepCalls.clear();
        LogCapture log;
        rig.f->sleepAfterSessionEndWithLidClosed(true, rig.now());
        QCOMPARE(log.contains(kStartLine), starts);
        // Not even the flag is touched when the attempt does not start.
        QCOMPARE(rig.f.davivUzadadu->disableSleepCalls.size(), starts ? 1 : 0);
        // In the row where another sleep is being sent the flag was up beforehand and must stay
        // up: the refused attempt does not own it and must not lower it.
        QCOMPARE(rig.power().sleepSendInFlight, starts || sending);
        QCOMPARE(rig.work->stepWork(), starts);
    }

    // The flag read back and the last look at the lid and the user decide whether the sleep goes
    // out; an unreadable flag does not stop it.
    void sessionEndSleepChecksTheFlagAndTheUserOnceMore_data()
    {
        QTest::addColumn<std::optional<bool>>("sleepDisabled");
        QTest::addColumn<std::optional<bool>>("liveLid");
        QTest::addColumn<double>("idle");
        QTest::addColumn<QStringList>("lines");
        const QString away = recheckLine(true, true, QStringLiteral("120"), QStringLiteral("lid closed, user away"));
        // The service asks once more right before it sends.
        QTest::newRow("clear") << std::optional(false) << std::optional(true) << 120.0 << QStringList{away, away};
        QTest::newRow("unreadable")
            << std::optional<bool>() << std::optional(true) << 120.0
            << QStringList{QStringLiteral("Could not read SleepDisabled — sleep may proceed unverified, terminating may not"), away, away};
        // A flag still set ends the attempt before the lid and the user are looked at, so no
        // re-check line comes before the drop.
        QTest::newRow("still set") << std::optional(true) << std::optional(true) << 120.0 << QStringList{kDropLine};
        // Unreadable readings are treated differently: a missing lid state counts as open and
        // stops the sleep, while a missing flag only adds a warning line.
        QTest::newRow("lid unreadable")
            << std::optional(false) << std::optional<bool>() << 120.0
            << QStringList{recheckLine(false, false, QStringLiteral("120"), QStringLiteral("lid open")), kDropLine};
        // 29.9 seconds appears as 29, since the log cuts the fraction off instead of rounding, and
        // still counts as recent input.
        QTest::newRow("user just typed")
            << std::optional(false) << std::optional(true) << 29.9
            << QStringList{recheckLine(false, true, QStringLiteral("29"), QStringLiteral("recent user input")), kDropLine};
    }
    void sessionEndSleepChecksTheFlagAndTheUserOnceMore()
    {
        QFETCH(std::optional<bool>, sleepDisabled);
        QFETCH(std::optional<bool>, liveLid);
        QFETCH(double, idle);
        QFETCH(QStringList, lines);
        SleepRig rig;
        rig.f.davivUzadadu->sleepDisabled = sleepDisabled;
        rig.liveLid = liveLid;
        rig.idleSeconds = idle;
        LogCapture log;
        rig.f->sleepAfterSessionEndWithLidClosed(true, rig.now());
        QVERIFY(rig.work->step());
        // A dropped attempt queues no second step, so step() returns false and the result tells
        // whether the send stage was reached.
        const bool sends = rig.work->step();
        QCOMPARE(attemptLines(log), lines);
        QCOMPARE(rig.sleep.requests.size(), sends ? 1 : 0);
        QCOMPARE(sends, !lines.contains(kDropLine));
        QVERIFY(!rig.power().sleepSendInFlight);
    }

    // A trigger that came back while the flag was read keeps the machine awake: the attempt is
    // dropped without a decision, and the flag the attempt cleared is set again for the session.
    void droppedSessionEndSleepGivesTheFlagBack()
    {
        SleepRig rig;
        rig.f.davivUzadadu->installed = true;
        rig.f->setKeepAwakeWithLidClosed(true);
        rig.f->setAutoActivateOnExternalDisplay(true);
        // The attempt starts before the trigger appears and clears the flag, so there is something
        // to give back when it is dropped.
        rig.f->sleepAfterSessionEndWithLidClosed(true, rig.now());
        rig.f.setTriggers(true, false);
        rig.f->reevaluateState();
        // While the attempt runs nothing holds the machine.
        QVERIFY(!rig.f->isActive());
        LogCapture log;
        // One step both drops the attempt and re-decides: the trigger noted earlier now takes hold
        // and makes the state active. No re-check line is logged, as the trigger alone is reason
        // enough to stop.
        QVERIFY(rig.work->step());
        QCOMPARE(attemptLines(log), QStringList{kDropLine});
        QVERIFY(!rig.work->stepWork());
        QVERIFY(rig.f->isActive());
        QCOMPARE(rig.f.davivUzadadu->disableSleepCalls.last(), (FakeDavivUzadaduService::DisableSleepCall{true, false}));
    }

    // The user comes back between the last check and the send: the service's last-moment question
    // withdraws it.
    void sessionEndSleepIsWithdrawnWhenTheUserReturnsBeforeTheSend()
    {
        SleepRig rig;
        rig.f->sleepAfterSessionEndWithLidClosed(true, rig.now());
        QVERIFY(rig.work->step());
        // Changed between the two steps, so the first check still saw the user away and only the
        // question right before the send sees the 2 seconds.
        rig.idleSeconds = 2.0;
        LogCapture log;
        QVERIFY(rig.work->step());
        // The request reached the service, which is why it is recorded, but its second field is
        // false: the answer to the question was no.
        QCOMPARE(rig.sleep.requests, (QList<FakeEmergencySleepService::Request>{{false, false}}));
        QCOMPARE(attemptLines(log).last(), kDropLine);
        QVERIFY(!rig.power().sleepSendInFlight);
        // A withdrawn sleep must not count as an action taken, so no time is stored.
        QVERIFY(!rig.power().lastActionAt);
    }

    void sessionEndSleepOutcome_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("sent") << true;
        QTest::newRow("failed") << false;
    }
    void sessionEndSleepOutcome()
    {
        QFETCH(bool, succeeds);
        SleepRig rig;
        rig.f.davivUzadadu->installed = true;
        rig.power().isAlarmActive = true;
        rig.sleep.outcome = succeeds;
        rig.f->sleepAfterSessionEndWithLidClosed(true, rig.now());
        // The clock moves on 3 seconds before the send runs. On success lastActionAt must equal
        // this earlier instant, so what is kept is the time handed in with the call, not the time
        // of completion.
        const SuspendingInstant sentAt = rig.now();
        rig.f.advance(3);
        // Drops the call that cleared the flag at the start, leaving only calls made by the
        // outcome to be counted.
        rig.f.davivUzadadu->disableSleepCalls.clear();
        LogCapture log;
        QVERIFY(rig.work->step());
        QVERIFY(rig.work->step());
        QVERIFY(!rig.power().sleepSendInFlight);
        // Silenced for now, not for the rest of the episode.
        QCOMPARE(rig.power().isAlarmActive, !succeeds);
        QVERIFY(!rig.power().isAlarmSilenced);
        QCOMPARE(rig.power().lastActionAt, succeeds ? std::optional(sentAt) : std::nullopt);
        // A session-end sleep has no session to put back.
        QCOMPARE(log.contains(kNotRestoredLine), !succeeds);
        QVERIFY(!log.contains(kRestoredLine));
        // The failure re-decides, which sends the flag as the state wants it.
        QCOMPARE(rig.f.davivUzadadu->disableSleepCalls.isEmpty(), succeeds);
    }

    // The battery emergency sleeps the machine whoever is at it; the inputs only go into the log.
    void unattendedSleepTearsDownAndSends_data()
    {
        QTest::addColumn<double>("idle");
        QTest::addColumn<QString>("reason");
        QTest::newRow("user away") << 120.0 << "battery nearly flat";
        QTest::newRow("user input is recent") << 5.0 << "battery nearly flat (user input is recent)";
    }
    void unattendedSleepTearsDownAndSends()
    {
        QFETCH(double, idle);
        QFETCH(QString, reason);
        SleepRig rig;
        rig.idleSeconds = idle;
        // The lid cannot be read and is logged as lidLive=false, yet the sleep goes ahead; for a
        // session-end sleep the same reading would stop it.
        rig.liveLid = std::nullopt;
        rig.power().isAlarmActive = true;
        rig.f.startManualSession(Duration::indefinite());
        LogCapture log;
        QList<bool> completions;
        rig.f->sleepUnattended(rig.now(), [&completions](bool succeeded) { completions.append(succeeded); });
        // The chained arg() calls fill the lowest-numbered place first, so the seconds have to
        // come before the reason. Idle 5.0 gives secondsSinceInput=5 and the longer reason text.
        QVERIFY(log.contains(QStringLiteral("Auto-sleep (battery escalation): sleep=true lidCached=true lidLive=false "
                                            "clamshellCausesSleep=true secondsSinceInput=%1 reason=%2")
                                 .arg(qint64(idle))
                                 .arg(reason)));
        // Torn down before the send, so the program's own assertion does not keep the machine up.
        QVERIFY(rig.power().sleepSendInFlight);
        QVERIFY(!rig.f->isActive());
        QVERIFY(!rig.f->hasUserControlledSession());
        QVERIFY(rig.f.sim.powerAssertions.liveAssertions().isEmpty());
        QVERIFY(completions.isEmpty());
        // One step is enough, against two for the session end, because the send is the first work
        // this path queues. The completion is called in that step and not before.
        QVERIFY(rig.work->step());
        QCOMPARE(completions, QList<bool>{true});
        // The second field is true in both rows, so even input 5 seconds ago does not make the
        // last question withdraw this sleep.
        QCOMPARE(rig.sleep.requests, (QList<FakeEmergencySleepService::Request>{{false, true}}));
        QVERIFY(!rig.power().sleepSendInFlight);
        QVERIFY(!rig.power().isAlarmActive);
        QCOMPARE(rig.power().lastActionAt, std::optional(rig.now()));
    }

    // A failed unattended sleep puts back both records it took down.
    void failedUnattendedSleepRestoresTheSession_data()
    {
        // false is a send that was refused and an empty value one that was withdrawn. The
        // completion takes a plain bool, so both reach the caller as false and both lead to the
        // same restore.
        QTest::addColumn<std::optional<bool>>("outcome");
        QTest::newRow("refused") << std::optional(false);
        QTest::newRow("withdrawn") << std::optional<bool>();
    }
    void failedUnattendedSleepRestoresTheSession()
    {
        QFETCH(std::optional<bool>, outcome);
        SleepRig rig;
        rig.sleep.outcome = outcome;
        const SessionPersistence::SavedSession earlier = stoppedEarlier(rig.f.sim.clock.now() - 600);
        rig.saveSuspendedRecord(earlier);
        rig.f.startManualSession(Duration::indefinite());
        QList<bool> completions;
        rig.f->sleepUnattended(rig.now(), [&completions](bool succeeded) { completions.append(succeeded); });
        // The teardown takes the earlier record away as well as the running session, so a restore
        // has two things to put back.
        QVERIFY(!rig.suspendedRecord());
        LogCapture log;
        QVERIFY(rig.work->step());
        QCOMPARE(completions, QList<bool>{false});
        QVERIFY(log.contains(kRestoredLine));
        QVERIFY(rig.f->isActive());
        QVERIFY(rig.f->isManuallyActivated());
        QCOMPARE(rig.suspendedRecord(), std::optional(earlier));
        // A failed sleep leaves no action time, just as a withdrawn session-end sleep does.
        QVERIFY(!rig.power().lastActionAt);
    }

    void unattendedSleepIsRefusedAtOnce_data()
    {
        QTest::addColumn<bool>("attached");
        QTest::addColumn<bool>("sending");
        QTest::newRow("no sleep service") << false << false;
        QTest::newRow("another sleep is being sent") << true << true;
    }
    void unattendedSleepIsRefusedAtOnce()
    {
        QFETCH(bool, attached);
        QFETCH(bool, sending);
        SleepRig rig(attached);
        rig.power().sleepSendInFlight = sending;
        rig.f.startManualSession(Duration::indefinite());
        QList<bool> completions;
        rig.f->sleepUnattended(rig.now(), [&completions](bool succeeded) { completions.append(succeeded); });
        // The completion runs inside the call itself, before any step, so a caller gets its answer
        // even when nothing is queued.
        QCOMPARE(completions, QList<bool>{false});
        // The refusal comes before the teardown. In the other order the user would lose the
        // session to a sleep that was not going to happen.
        QVERIFY(rig.f->hasUserControlledSession());
        QVERIFY(!rig.work->stepWork());
        // A refusal leaves the in-flight flag as it found it; when it is up, it belongs to the
        // other sleep, which lowers it on its own completion.
        QCOMPARE(rig.power().sleepSendInFlight, sending);
    }
};

// Q_OBJECT is used in a source file here, so the generated .moc has to be included below, after
// the class is complete.
QUELVAR_TEST(AppStateSleepTest);
#include "AppStateSleepTest.moc"
