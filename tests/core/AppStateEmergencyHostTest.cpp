/*
 * Checks how the state object runs a low-battery emergency: when the alarm may sound, how
 * automation consent is read and asked for, how the list of sleep blockers is shared, and what a
 * wake or a stalled sleep request does. The Emergency helper attaches fake services and swaps the
 * controller's runners for held ones, so queued work runs only when a test steps it. A test
 * therefore sets the battery, calls the state object, steps the runner concerned, and then
 * compares state, log, signals and the calls the fakes recorded.
 */
#include "FakeEscalationHost.h"

#include "core/AppState.h"
#include "core/EmergencyPowerController.h"
#include "foundation/MainThread.h"
#include "foundation/SerialQueue.h"
#include "platform/SystemSleep.h"
#include "support/AppStateFixture.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <mutex>

using namespace quelvar;
using namespace quelvar::test;

namespace {

using Held = EmergencyWorkRunner::Held;

// The sleep service as far as the consent goes: answers `code` to a read, records every read and
// the thread it came on; asking the user makes them answer `answerToPrompt`.
class ConsentService final : public EmergencySleepServiceProtocol {
public:
    // One query as the service saw it. The defaulted equality lets a test compare a whole read
    // with an expected pair such as {false, true}.
    struct Read {
        bool askedUser = false;
        bool onMainThread = false;
        bool operator==(const Read&) const = default;
    };

    // Runs on a background queue in one test while the main thread reads the record, hence the
    // lock. A call that asks overwrites the stored code, so later reads that do not ask return the
    // user's answer as well.
    qint32 consentStatus(bool askUserIfNeeded) override
    {
        std::lock_guard lock(m_mutex);
        m_reads.append({askUserIfNeeded, MainThread::isCurrent()});
        if (askUserIfNeeded)
            m_code = m_answerToPrompt;
        return m_code;
    }
    // The sleep calls here are stubs: they answer at once and drop their callbacks, so a test must
    // not wait for one to arrive.
    std::optional<UnattendedSleepObstacle> unattendedSleepObstacle() override { return std::nullopt; }
    std::optional<bool> sleepNow(bool, std::function<bool()>, std::function<void(std::optional<bool>)>) override { return false; }
    bool runInteractiveSleep() override { return false; }
    std::optional<bool> runUnattendedSleep(std::function<bool()>, std::function<void(std::optional<bool>)>) override
    {
        return false;
    }
    void openAutomationSettings() override { ++settingsOpened; }
    bool isSleepRequestInFlight() const override { return false; }
    // Keeps the handler that attaching installs, so that a test can report a stalled request by
    // calling it.
    void setOnUnattendedSendStalled(std::function<void()> onStalled) override { stalled = std::move(onStalled); }

    // Leaving out the second argument sets the prompt's answer back to granted; it does not keep
    // the one from an earlier call.
    void setCode(qint32 code, qint32 answerToPrompt = SystemSleep::kConsentGranted)
    {
        std::lock_guard lock(m_mutex);
        m_code = code;
        m_answerToPrompt = answerToPrompt;
    }
    // Returns a copy made under the lock, so the caller can go through it while another thread
    // adds reads.
    QList<Read> reads() const
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }

    int settingsOpened = 0;
    std::function<void()> stalled;

private:
    // Mutable because the const reads() has to lock it too.
    mutable std::mutex m_mutex;
    qint32 m_code = SystemSleep::kConsentGranted;
    qint32 m_answerToPrompt = SystemSleep::kConsentGranted;
    QList<Read> m_reads;
};

// Builds a blocker that differs from others only in pid and name, which is enough for comparing
// lists and their order.
SleepBlocker blocker(qint32 pid, const QString& name)
{
    SleepBlocker held;
    held.pid = pid;
    held.processName = name;
    held.assertionType = QStringLiteral("PreventSystemSleep");
    held.isOwnedByCurrentUser = true;
    return held;
}

// The state object with the emergency services attached and every runner held for the test to
// step; the consent read of the attaching has run (granted, ticket 1).
struct Emergency {
    AppStateFixture f;
    FakeEscalationHost::Monitor monitor;
    ConsentService sleep;
    FakeEscalationHost::Terminator terminator;
    // One queue for each runner, shared between the runner and the test. Keeping them apart lets a
    // test finish a consent read while blocker or prompt work stays held, and lets it prove that a
    // queue got nothing.
    std::shared_ptr<Held> work = std::make_shared<Held>();
    std::shared_ptr<Held> consent = std::make_shared<Held>();
    std::shared_ptr<Held> blockers = std::make_shared<Held>();
    std::shared_ptr<Held> interactive = std::make_shared<Held>();

    // With attach false the services stay out and no consent read is stepped; the liveness table
    // uses this for its row without services.
    explicit Emergency(bool attach = true)
    {
        f.build();
        EmergencyPowerController& power = f->emergencyPower();
        // The runners are replaced before attaching, because attaching already queues a consent
        // read. Were it the other way round, that read would go to the runner the controller had
        // before, and the step below would not find it.
        power.work = EmergencyWorkRunner::deferred(work);
        power.consentWork = EmergencyWorkRunner::deferred(consent);
        power.blockerWork = EmergencyWorkRunner::deferred(blockers);
        power.interactiveSleepWork = EmergencyWorkRunner::deferred(interactive);
        if (attach) {
            f->attachEmergencyPower(monitor, sleep, terminator);
            consent->step();
        }
    }

    EmergencyPowerController& power() { return f->emergencyPower(); }
    // On battery at `percent`, through the battery handler; 10 % is inside the alarm band and above
    // the force-sleep level, so no escalation starts.
    void battery(qint64 percent = 10) { f.receiveBattery(percent, false); }
    // The battery comes first, since an alarm request is refused while the emergency is not live.
    // A failed check here returns from this helper only; the calling test is marked failed but
    // runs on.
    void soundAlarm()
    {
        battery();
        f->startEmergencyAlarm(QStringLiteral("test"));
        QVERIFY(power().isAlarmActive);
    }
};

// Common start of the alarm's closing line; the tests append the reason, or search by this prefix
// alone to show that no such line was written.
const QString kAlarmOff = QStringLiteral("Emergency alarm OFF — ");

} // namespace

class AppStateEmergencyHostTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fit the smallest of the terminate level, the force-sleep level and 20, raised to at
    // least 0: 30 with 25 gives 20, and 5 with -2 gives 0.
    void effectiveTerminatePercent_data()
    {
        QTest::addColumn<qint64>("terminate");
        QTest::addColumn<qint64>("forceSleep");
        QTest::addColumn<qint64>("effective");
        QTest::newRow("below the force-sleep level") << qint64(3) << qint64(5) << qint64(3);
        QTest::newRow("capped by the force-sleep level") << qint64(10) << qint64(5) << qint64(5);
        QTest::newRow("capped at 20") << qint64(30) << qint64(25) << qint64(20);
        QTest::newRow("negative") << qint64(-3) << qint64(5) << qint64(0);
        QTest::newRow("force sleep negative") << qint64(5) << qint64(-2) << qint64(0);
    }
    void effectiveTerminatePercent()
    {
        QFETCH(qint64, terminate);
        QFETCH(qint64, forceSleep);
        QFETCH(qint64, effective);
        AppStateFixture f;
        f.build();
        f->setEmergencyTerminateBlockersPercent(terminate);
        f->setEmergencyForceSleepPercent(forceSleep);
        QCOMPARE(f->effectiveTerminateBlockersPercent(), effective);
        // The setting is stored as given and limited only when the effective value is asked for,
        // so 30 stays 30 in the defaults while 20 is in force.
        QCOMPARE(f.defaults.integer(QStringLiteral("emergencyTerminateBlockersPercent")), std::optional<qint64>(terminate));
    }

    // The alarm sounds from the force-sleep level clamped to 15-20 % (15 % when forced sleep is
    // off), on battery, with the emergency on and its services attached; nowhere else.
    void liveness_data()
    {
        QTest::addColumn<qint64>("forceSleep");
        QTest::addColumn<qint64>("percent");
        QTest::addColumn<bool>("onAC");
        QTest::addColumn<bool>("hasBattery");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("attached");
        QTest::addColumn<bool>("live");
        // The rows come mostly in pairs around the edge, which itself belongs to the band: a level
        // of 5 is raised to 15, so 15 % sounds and 16 % does not; 25 is lowered to 20, so 20 %
        // sounds and 21 % does not.
        QTest::newRow("5 sounds at 15") << qint64(5) << qint64(15) << false << true << true << true << true;
        QTest::newRow("5, at 16") << qint64(5) << qint64(16) << false << true << true << true << false;
        QTest::newRow("forced sleep off uses 15") << qint64(0) << qint64(15) << false << true << true << true << true;
        QTest::newRow("18 at 18") << qint64(18) << qint64(18) << false << true << true << true << true;
        QTest::newRow("18 at 19") << qint64(18) << qint64(19) << false << true << true << true << false;
        QTest::newRow("25 clamps to 20") << qint64(25) << qint64(20) << false << true << true << true << true;
        QTest::newRow("25, at 21") << qint64(25) << qint64(21) << false << true << true << true << false;
        // From here on the charge is 3 %, well inside the band, so only the one condition that
        // each row changes can keep the alarm silent.
        QTest::newRow("on mains") << qint64(5) << qint64(3) << true << true << true << true << false;
        QTest::newRow("no battery") << qint64(5) << qint64(3) << false << false << true << true << false;
        QTest::newRow("emergency off") << qint64(5) << qint64(3) << false << true << false << true << false;
        QTest::newRow("not attached") << qint64(5) << qint64(3) << false << true << true << false << false;
    }
    void liveness()
    {
        QFETCH(qint64, forceSleep);
        QFETCH(qint64, percent);
        QFETCH(bool, onAC);
        QFETCH(bool, hasBattery);
        QFETCH(bool, enabled);
        QFETCH(bool, attached);
        QFETCH(bool, live);
        Emergency e(attached);
        e.f->setEmergencyForceSleepPercent(forceSleep);
        e.f->setEmergencyPowerEnabled(enabled);
        e.f.setBattery(percent, onAC, hasBattery);
        QCOMPARE(e.f->emergencyIsLive(), live);
        // The request is made in the rows that are not live as well: startEmergencyAlarm() has to
        // refuse by itself, without its caller checking first.
        e.f->startEmergencyAlarm(QStringLiteral("test"));
        QCOMPARE(e.power().isAlarmActive, live);
        QCOMPARE(e.f.audio->alarmSounding, live);
    }

    // Follows one episode through start, repeated request, silence and charger, then begins a
    // second. The order matters, since each step relies on the state the one before it left.
    void alarmStartsOnceAndALatchedSilenceHoldsForTheEpisode()
    {
        Emergency e;
        e.battery();
        LogCapture log;
        QSignalSpy changed(&e.f.state(), &AppState::changed);
        const QString reason = QStringLiteral("the sleep request came back unsuccessful");
        e.f->startEmergencyAlarm(reason);
        QVERIFY(e.power().isAlarmActive);
        QVERIFY(log.contains(QStringLiteral("Emergency alarm ON at 10% — ") + reason, LogLevel::error));
        QCOMPARE(e.f.audio->alarmStarts, QList<float>{1.0f});
        QVERIFY(!changed.isEmpty());

        // A request while the alarm already sounds must change nothing: no second log line and no
        // second start of the sound.
        log.clear();
        e.f->startEmergencyAlarm(reason);
        QVERIFY(log.texts().isEmpty());
        QCOMPARE(e.f.audio->alarmStarts.size(), 1);

        changed.clear();
        // The second argument latches the silence. Without the latch the next request at 9 % would
        // start the alarm again while the user is still in the same emergency.
        e.f->stopEmergencyAlarm(QStringLiteral("silenced by the user"), true);
        QVERIFY(!e.f.audio->alarmSounding);
        QVERIFY(e.power().isAlarmSilenced);
        QVERIFY(log.contains(kAlarmOff + QStringLiteral("silenced by the user"), LogLevel::info));
        // The menu's alarm block follows the state object.
        QVERIFY(!changed.isEmpty());
        e.battery(9);
        e.f->startEmergencyAlarm(reason);
        QVERIFY(!e.power().isAlarmActive);

        // The charger ends the episode and its silence; the next one sounds again.
        e.f.receiveBattery(9, true);
        QVERIFY(!e.power().isAlarmSilenced);
        e.battery(9);
        e.f->startEmergencyAlarm(reason);
        QVERIFY(e.power().isAlarmActive);
    }

    // A start that fails must not count as an active alarm, or the next request would be taken for
    // a repeat and dropped. The fake records failed attempts too, so one failure and one success
    // make two starts.
    void anAlarmThatCannotStartIsTriedAgain()
    {
        Emergency e;
        e.battery();
        e.f.audio->alarmCanStart = false;
        LogCapture log;
        e.f->startEmergencyAlarm(QStringLiteral("test"));
        QVERIFY(!e.power().isAlarmActive);
        QVERIFY(log.contains(QStringLiteral("Emergency alarm could not start — test"), LogLevel::error));
        e.f.audio->alarmCanStart = true;
        e.f->startEmergencyAlarm(QStringLiteral("test"));
        QVERIFY(e.power().isAlarmActive);
        QCOMPARE(e.f.audio->alarmStarts.size(), 2);
    }

    void switchingTheAlarmOff_data()
    {
        QTest::addColumn<bool>("sounding");
        QTest::newRow("while sounding") << true;
        QTest::newRow("while silent") << false;
    }
    void switchingTheAlarmOff()
    {
        QFETCH(bool, sounding);
        Emergency e;
        if (sounding)
            e.soundAlarm();
        else
            e.battery();
        // Capturing begins after the setup, so lines from starting the alarm cannot get into the
        // comparison.
        LogCapture log;
        e.f->setEmergencyAlarmEnabled(false);
        QCOMPARE(e.f.defaults.boolValue(QStringLiteral("emergencyAlarmEnabled")), std::optional<bool>(false));
        QVERIFY(!e.power().isAlarmActive);
        // Switching the setting off is not a silence: a latch left here would outlive the setting
        // and keep the alarm quiet once it is switched on again in the same episode.
        QVERIFY(!e.power().isAlarmSilenced);
        // The closing line and the stop of the sound belong to an alarm that was sounding; with a
        // silent one the switch leaves neither.
        QCOMPARE(log.startingWith(kAlarmOff),
                 sounding ? QStringList{kAlarmOff + QStringLiteral("setting switched off")} : QStringList());
        QCOMPARE(e.f.audio->alarmStops, sounding ? 1 : 0);
        // Off means off for later requests too.
        e.f->startEmergencyAlarm(QStringLiteral("test"));
        QVERIFY(!e.power().isAlarmActive);
    }

    void switchingTheEmergencyOffEndsTheEpisodeWithoutAConsentRead()
    {
        Emergency e;
        e.soundAlarm();
        QVERIFY(e.power().isWatchdogArmed());
        // Noted before the switch, so that both directions can be checked against it: off leaves
        // the ticket alone, on raises it by one.
        const qint64 ticket = e.f->latestConsentReadTicket();
        LogCapture log;
        e.f->setEmergencyPowerEnabled(false);
        QVERIFY(!e.power().isWatchdogArmed());
        QVERIFY(!e.power().isAlarmActive);
        QVERIFY(log.contains(kAlarmOff + QStringLiteral("the low-battery emergency is over")));
        QVERIFY(!e.consent->stepWork());
        QCOMPARE(e.f->latestConsentReadTicket(), ticket);

        // Back on, the watchdog is armed again and the consent read.
        e.f->setEmergencyPowerEnabled(true);
        // No new battery reading is sent in between: switching on arms the watchdog from the 10 %
        // already known.
        QVERIFY(e.power().isWatchdogArmed());
        QVERIFY(log.contains(QStringLiteral("Emergency watchdog armed at 10%")));
        QVERIFY(e.consent->step());
        QCOMPARE(e.f->latestConsentReadTicket(), ticket + 1);
    }

    // A refresh while one reads is dropped; the result is published by its code, an unreadable
    // one leaves the last value.
    void consentRefresh_data()
    {
        QTest::addColumn<qint32>("code");
        QTest::addColumn<AutomationConsent>("published");
        QTest::newRow("denied") << SystemSleep::kConsentDenied << AutomationConsent::denied;
        QTest::newRow("not permitted") << SystemSleep::kConsentNotPermitted << AutomationConsent::denied;
        QTest::newRow("not asked") << SystemSleep::kConsentNotAsked << AutomationConsent::notAsked;
        // Expects granted because that is what the read at attaching left; a code that says
        // nothing about the consent must not replace it.
        QTest::newRow("unreadable") << qint32(-1728) << AutomationConsent::granted;
    }
    void consentRefresh()
    {
        QFETCH(qint32, code);
        QFETCH(AutomationConsent, published);
        Emergency e;
        QCOMPARE(e.f->automationConsent(), AutomationConsent::granted);
        const qint64 ticket = e.f->latestConsentReadTicket();
        e.sleep.setCode(code);
        // Two refreshes before the runner is stepped: the first takes ticket 2, the second finds a
        // read pending and takes none.
        e.f->refreshAutomationConsent();
        e.f->refreshAutomationConsent();
        QCOMPARE(e.f->latestConsentReadTicket(), ticket + 1);
        QVERIFY(e.consent->step());
        QCOMPARE(e.sleep.reads().size(), 2); // the attaching's and this one
        // Did not ask the user, and ran on the main thread, because a held runner does its work in
        // the thread that steps it.
        QCOMPARE(e.sleep.reads().last(), (ConsentService::Read{false, true}));
        QCOMPARE(e.f->automationConsent(), published);
        // The read is over: the next refresh reads again.
        e.f->refreshAutomationConsent();
        QVERIFY(e.consent->stepWork());
    }

    // Unlike refreshes, presses are not dropped while another is pending, so two can be out at
    // once. The later press decides what is shown, whichever finishes last.
    void consentButtonPressesFinishingOutOfOrderShowTheLaterOne()
    {
        Emergency e;
        e.f->resolveAutomationConsent();
        const std::shared_ptr<Held> firstPress = e.consent;
        const std::shared_ptr<Held> secondPress = std::make_shared<Held>();
        // The second press gets a queue of its own; in a shared one the two could not be stepped
        // in reverse order.
        e.power().consentWork = EmergencyWorkRunner::deferred(secondPress);
        e.f->resolveAutomationConsent();

        // The code is looked up when the work is stepped, not when the button is pressed, so
        // setting it before each step gives the two presses different answers.
        e.sleep.setCode(SystemSleep::kConsentDenied);
        QVERIFY(secondPress->step());
        QCOMPARE(e.f->automationConsent(), AutomationConsent::denied);
        // Created only after the newer result is out, so that any signal it counts would come from
        // the outdated one.
        QSignalSpy published(&e.f.state(), &AppState::automationConsentChanged);
        e.sleep.setCode(SystemSleep::kConsentGranted);
        QVERIFY(firstPress->step());
        QCOMPARE(e.f->automationConsent(), AutomationConsent::denied);
        QVERIFY(published.isEmpty());
    }

    void consentButton_data()
    {
        QTest::addColumn<qint32>("code");
        QTest::addColumn<AutomationConsent>("shown");
        QTest::addColumn<int>("settingsOpened");
        QTest::addColumn<bool>("logged");
        QTest::newRow("granted") << SystemSleep::kConsentGranted << AutomationConsent::granted << 0 << false;
        QTest::newRow("denied opens the settings") << SystemSleep::kConsentDenied << AutomationConsent::denied << 1 << false;
        // Shows notAsked because the test puts that value in place before the press, and an
        // unreadable answer leaves it standing.
        QTest::newRow("unreadable") << qint32(-600) << AutomationConsent::notAsked << 0 << true;
    }
    void consentButton()
    {
        QFETCH(qint32, code);
        QFETCH(AutomationConsent, shown);
        QFETCH(int, settingsOpened);
        QFETCH(bool, logged);
        Emergency e;
        // Attaching left granted, so the state is moved to notAsked first; otherwise the granted
        // row would pass even if the press published nothing.
        e.sleep.setCode(SystemSleep::kConsentNotAsked);
        e.f->refreshAutomationConsent();
        QVERIFY(e.consent->step());
        LogCapture log;

        e.sleep.setCode(code);
        e.f->resolveAutomationConsent();
        QVERIFY(e.consent->step());
        QCOMPARE(e.f->automationConsent(), shown);
        QCOMPARE(e.sleep.settingsOpened, settingsOpened);
        QCOMPARE(log.contains(QStringLiteral("Consent button did nothing — the system would not say whether the grant is in place"),
                              LogLevel::info),
                 logged);
        // Nobody is asked unless the answer is still open.
        QVERIFY(!e.interactive->stepWork());
        QVERIFY(!e.power().consentRequestInFlight);
    }

    // The system's prompt blocks until the user answers, so it is put up off the main thread, and
    // the answer is read and published once it is in.
    void consentButtonAsksOnceOffTheMainThreadThenRefreshes()
    {
        Emergency e;
        const auto queue = std::make_shared<SerialQueue>(QStringLiteral("test.interactiveSleep"));
        // Only the prompt runs on a real queue. The consent reads stay held, so the test still
        // decides when the answer becomes visible.
        e.power().interactiveSleepWork = EmergencyWorkRunner::background(queue);
        // The first read finds the question open; the prompt then changes the stored code to
        // granted for the reads that follow.
        e.sleep.setCode(SystemSleep::kConsentNotAsked, SystemSleep::kConsentGranted);

        e.f->resolveAutomationConsent();
        QVERIFY(e.consent->step());
        QCOMPARE(e.f->automationConsent(), AutomationConsent::notAsked);
        // Counted as a request still out until the answer is in.
        QVERIFY(e.power().consentRequestInFlight);
        QVERIFY(waitUntil([&] { return !e.power().consentRequestInFlight; }));

        // The prompt's answer is not published directly: it queues another consent read, and
        // stepping that one brings granted into the state.
        QVERIFY(e.consent->step());
        QCOMPARE(e.f->automationConsent(), AutomationConsent::granted);
        const QList<ConsentService::Read> reads = e.sleep.reads();
        QCOMPARE(reads.size(), 4); // attaching, the press, the question, the refresh
        // The read that asks is the only one expected off the main thread; the refresh after it is
        // back on it and does not ask.
        QCOMPARE(reads.at(2), (ConsentService::Read{true, false}));
        QCOMPARE(reads.at(3), (ConsentService::Read{false, true}));
    }

    void wakeStopsTheAlarmAndRestartsSetCooldowns_data()
    {
        QTest::addColumn<bool>("stamped");
        QTest::newRow("cooldown running") << true;
        QTest::newRow("no cooldown") << false;
    }
    void wakeStopsTheAlarmAndRestartsSetCooldowns()
    {
        QFETCH(bool, stamped);
        Emergency e;
        e.soundAlarm();
        // Set 500 ahead of the stamp below, so the final comparison can tell a restarted cooldown
        // from one left as it was.
        const SuspendingInstant woke = e.f.sim.clock.suspendingNow().advanced(500);
        if (stamped)
            e.power().lastActionAt = e.f.sim.clock.suspendingNow();
        LogCapture log;
        e.f->handleSystemDidWake(woke);
        QVERIFY(!e.power().isAlarmActive);
        QVERIFY(!e.power().isAlarmSilenced);
        QVERIFY(log.contains(kAlarmOff + QStringLiteral("the machine woke up")));
        QCOMPARE(log.contains(QStringLiteral("Woke — emergency cooldowns restarted from now")), stamped);
        // A running cooldown begins again at the moment of waking; one that was never set stays
        // empty, so waking alone does not hold back the next action.
        QCOMPARE(e.power().lastActionAt, stamped ? std::optional(woke) : std::nullopt);
    }

    void aStalledSleepRequestIsReported()
    {
        Emergency e;
        QVERIFY(e.sleep.stalled);
        e.sleep.stalled();
        e.f.settle();
        QCOMPARE(e.f.notificationIDs(), QStringList{QStringLiteral("emergency-stalled")});

        // A report that outlives the state object is dropped.
        const std::function<void()> stalled = e.sleep.stalled;
        e.f.build();
        stalled();
        e.f.settle();
        QCOMPARE(e.f.notificationIDs().size(), 1);
    }

    // Requests during a read join it; the list is published only when it changed.
    void blockerRequestsShareOneRead()
    {
        Emergency e;
        e.monitor.blockers = {blocker(412, QStringLiteral("backupd")), blocker(77, QStringLiteral("player"))};
        QSignalSpy published(&e.f.state(), &AppState::sleepBlockersChanged);
        QList<int> order;
        QList<QList<SleepBlocker>> received;
        // Three callers ask before the runner is stepped. The single step must serve them in the
        // order they asked, each with the full list, and leave nothing queued.
        for (int caller = 1; caller <= 3; ++caller) {
            e.f->refreshSleepBlockers([&, caller](const QList<SleepBlocker>& list) {
                order.append(caller);
                received.append(list);
            });
        }
        QVERIFY(e.blockers->step());
        QVERIFY(!e.blockers->step());
        QCOMPARE(e.monitor.reads.load(), 1);
        QCOMPARE(order, (QList<int>{1, 2, 3}));
        QCOMPARE(received, QList<QList<SleepBlocker>>(3, e.monitor.blockers));
        QCOMPARE(e.f->sleepBlockers(), e.monitor.blockers);
        QCOMPARE(published.size(), 1);

        e.f.sim.clock.advance(5);
        // A null callback is allowed: the list is read again for the state alone. It is the same
        // as before, so the read count rises to 2 while the signal count stays at 1.
        e.f->refreshSleepBlockers(nullptr);
        QVERIFY(e.blockers->step());
        QCOMPARE(e.monitor.reads.load(), 2);
        QCOMPARE(published.size(), 1);

        // The escalation's own reads are judged against the newest one taken here.
        const ContinuousInstant newest = e.f.sim.clock.continuousNow();
        // True means the read is older than the newest one known. One taken at the same instant
        // still counts as current, so only the read dated one earlier is outdated.
        QVERIFY(e.f->noteBlockerRead(BlockerRead{{}, newest.advanced(-1)}));
        QVERIFY(!e.f->noteBlockerRead(BlockerRead{{}, newest}));
        QVERIFY(!e.f->noteBlockerRead(BlockerRead{{}, newest.advanced(1)}));
    }
};

// The class is declared in a .cpp file, so the meta-object code generated for Q_OBJECT has to be
// included below, after the class is complete.
QUELVAR_TEST(AppStateEmergencyHostTest);
#include "AppStateEmergencyHostTest.moc"
