/*
 * Drives the AppState commands that start, end and restore sessions, and checks the state, timers,
 * saved records and notifications they leave behind. Each test builds an AppStateFixture, issues
 * commands through its arrow operator, and reads the outcome from AppState and from the fixture's
 * simulated services. Slots that end in _data supply the rows for the slot of the same name.
 * Simulated time moves when a test advances it, and tests that issue a command and then look for
 * its notice call settle in between.
 */
#include "core/AppState.h"
#include "core/EmergencyPowerController.h"
#include "core/TimerManager.h"
#include "foundation/LocalizedText.h"
#include "services/GuardianService.h"
#include "services/NotificationService.h"
#include "services/SessionPersistence.h"
#include "support/AppStateFixture.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// Each call makes a new id, so profiles stay distinct even when a name or key is shared. The key
// is stored next to the name, not in place of it.
Profile userProfile(const QString& name, std::optional<QString> key = std::nullopt)
{
    Profile profile;
    profile.id = QUuid::createUuid();
    profile.name = name;
    profile.localizationKey = std::move(key);
    return profile;
}

// Settings, profile name, profile id and legacy profile name stay at their defaults; a test that
// needs one sets it on the result.
SessionPersistence::SavedSession savedSession(Date timestamp, std::optional<Duration> duration, QList<ActivationReason> reasons)
{
    SessionPersistence::SavedSession saved;
    saved.timestamp = timestamp;
    saved.duration = duration;
    saved.reasons = std::move(reasons);
    return saved;
}

// Asks the persistence for the record under the four keys of the active session, so it tells what
// is stored and not what AppState holds in memory.
bool hasActiveRecord(AppStateFixture& f)
{
    return f.persistence
        ->load(QString(SessionPersistence::activeTimestampKey), QString(SessionPersistence::activeDurationKey),
               QString(SessionPersistence::activeReasonsKey), QString(SessionPersistence::activeProfileKey))
        .has_value();
}

} // namespace

class AppStateCommandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A timed record counts down what was left when it was saved; one that ran out restores
    // nothing, and a clock set back since saving never lengthens it.
    void restoreTimedSession_data()
    {
        QTest::addColumn<Duration>("duration");
        QTest::addColumn<double>("savedAgo");
        QTest::addColumn<double>("remaining"); // negative: nothing is restored
        // The rows with a fixed end date are made before any fixture exists. They rely on a new
        // ManualClock starting at the same moment as the fixture's clock, which the test checks
        // first.
        const Date now = ManualClock().now();
        QTest::newRow("two hours, 90 min ago") << Duration::twoHours() << 5400.0 << 1800.0;
        // Exactly nothing is left, 7200 - 7200 = 0, and that already counts as run out.
        QTest::newRow("two hours, two hours ago") << Duration::twoHours() << 7200.0 << -1.0;
        // The record lies an hour in the future. Plain subtraction would give 7200 + 3600 = 10800
        // seconds, but the remaining time is held to the 7200 of the duration.
        QTest::newRow("custom, clock set back an hour") << Duration::custom(7200) << -3600.0 << 7200.0;
        // An end date does not depend on when the record was saved, so the 100 seconds since then
        // take nothing off the 600.
        QTest::newRow("until ahead") << Duration::until(now + 600) << 100.0 << 600.0;
        QTest::newRow("until passed") << Duration::until(now - 1) << 100.0 << -1.0;
    }
    void restoreTimedSession()
    {
        QFETCH(Duration, duration);
        QFETCH(double, savedAgo);
        QFETCH(double, remaining);
        AppStateFixture f;
        f.build();
        const Date now = f.sim.clock.now();
        QCOMPARE(now, ManualClock().now());
        auto saved = savedSession(now - savedAgo, duration, {ActivationReason::timer});
        const bool restored = f->restoreSession(saved);
        QCOMPARE(restored, remaining >= 0);
        QCOMPARE(f->isActive(), restored);
        QCOMPARE(f.timerManager->isRunning(), restored);
        if (restored) {
            // The target counts from now with what was left. For the first row that is 1800
            // seconds ahead, although the stored duration stays at two hours.
            QCOMPARE(f.timerManager->targetDate(), std::optional<Date>(now + remaining));
            // A record without settings or profile keeps its own duration.
            QCOMPARE(f->activeSessionSettings()->duration, duration);
            QCOMPARE(f->activeSessionDurationOverride(), std::optional<Duration>(duration));
        } else {
            QVERIFY(!f->activeSessionSettings());
            QVERIFY(!hasActiveRecord(f));
        }
    }

    // A record of automatic reasons restores no session of the user's; a manual one comes back
    // with its own settings and name.
    void restoreIndefiniteRecords()
    {
        AppStateFixture f;
        f.build();
        auto automatic = savedSession(f.sim.clock.now(), Duration::indefinite(), {ActivationReason::externalDisplay});
        automatic.settings = f->defaultSessionSettings();
        automatic.profileName = QStringLiteral("Ignored");
        // The result is true although nothing becomes active: it does not tell whether a session
        // is running. A timed record that ran out gives false instead.
        QVERIFY(f->restoreSession(automatic));
        QVERIFY(!f->isActive());
        QVERIFY(!f->hasUserControlledSession());
        QVERIFY(!f->activeSessionSettings());
        QVERIFY(!f->activeSessionName());

        // A missing duration restores as a session without an end, just as an indefinite one
        // would.
        auto manual = savedSession(f.sim.clock.now(), std::nullopt, {ActivationReason::manual});
        SessionSettings settings = f->defaultSessionSettings();
        settings.guardianHours = 3;
        manual.settings = settings;
        manual.profileName = QStringLiteral("Evening");
        QVERIFY(f->restoreSession(manual));
        QVERIFY(f->isActive());
        QVERIFY(f->isManuallyActivated());
        QCOMPARE(f->activeSessionSettings(), std::optional<SessionSettings>(settings));
        QCOMPARE(f->activeSessionName(), std::optional<QString>(QStringLiteral("Evening")));
    }

    // Older records name their profile; the first profile in list order whose name, shown name or
    // localisation key is that name is the one restored.
    void restoreLegacyProfileName_data()
    {
        QTest::addColumn<QString>("legacyName");
        QTest::addColumn<int>("expected"); // index into the profile list, -1: none
        QTest::newRow("by name") << QStringLiteral("Alpha") << 0;
        // This profile exists just to be asked for its displayName, so the row holds whatever text
        // the key shows in the language in use.
        QTest::newRow("by shown name") << Profile{QUuid(), {}, {}, QStringLiteral("default_profile.cooking")}.displayName() << 1;
        // Profile 1 has this as its key and profile 2 as its name. The position in the list
        // decides, not the kind of match, so 1 is expected.
        QTest::newRow("by key, earlier than a later name") << QStringLiteral("default_profile.cooking") << 1;
        // The comparison heeds case: alpha does not find the profile Alpha.
        QTest::newRow("no such profile") << QStringLiteral("alpha") << -1;
    }
    void restoreLegacyProfileName()
    {
        QFETCH(QString, legacyName);
        QFETCH(int, expected);
        AppStateFixture f;
        f.build();
        Profile alpha = userProfile(QStringLiteral("Alpha"));
        Profile cooking = userProfile(QStringLiteral("Stored cooking"), QStringLiteral("default_profile.cooking"));
        // Gives this profile an override, so the settings compared at the end have to come from
        // the profile laid over the defaults.
        cooking.overrides.guardianHours = 2;
        const Profile namedLikeTheKey = userProfile(QStringLiteral("default_profile.cooking"));
        const QList<Profile> profiles{alpha, cooking, namedLikeTheKey};
        f->setProfiles(profiles);
        // Has to exist before the restore, because the message it is asked for is logged during
        // that call.
        LogCapture log;
        auto saved = savedSession(f.sim.clock.now(), Duration::indefinite(), {ActivationReason::profile});
        saved.legacyProfileName = legacyName;
        QVERIFY(f->restoreSession(saved));
        // A name that finds no profile is logged and leaves nothing active, while restoreSession
        // has still returned true.
        if (expected < 0) {
            QVERIFY(!f->activeProfileID());
            QVERIFY(log.contains(QStringLiteral("Legacy session profile 'alpha' not found in current profiles"), LogLevel::error));
            QVERIFY(!f->isActive());
            return;
        }
        const Profile& profile = profiles.at(expected);
        QCOMPARE(f->activeProfileID(), std::optional<QUuid>(profile.id));
        QCOMPARE(f->activeSessionName(), std::optional<QString>(profile.displayName()));
        QCOMPARE(f->activeSessionSettings(), std::optional<SessionSettings>(profile.overrides.resolved(f->defaultSessionSettings())));
        QVERIFY(f->isActive());
    }

    // A record whose profile was deleted keeps its saved settings and id; without settings it goes
    // on with the default settings and no profile.
    void restoreDeletedProfile()
    {
        AppStateFixture f;
        f.build();
        // A fixed id, so that the log message can be compared as text. The test sets no profiles,
        // so the id belongs to none.
        const QUuid gone = QUuid::fromString(QStringLiteral("0DDBA11A-0000-4000-8000-000000000001"));
        LogCapture log;
        // One hour, saved a minute ago, leaves 3540 seconds, so the record is refused neither for
        // its age nor for its time.
        auto bare = savedSession(f.sim.clock.now() - 60, Duration::oneHour(), {ActivationReason::profile});
        bare.profileID = gone;
        QVERIFY(f->restoreSession(bare));
        QVERIFY(!f->activeProfileID());
        // The message shows the id in upper case and without braces, unlike the default form of
        // QUuid::toString.
        QVERIFY(log.contains(QStringLiteral("Restored session references profile 0DDBA11A-0000-4000-8000-000000000001 which no longer exists"),
                             LogLevel::error));
        QCOMPARE(f->activeSessionSettings()->guardianHours, f->defaultSessionSettings().guardianHours);

        // Names the same missing profile and differs just by its settings. It is restored over the
        // session above, which is not ended first.
        auto withSettings = bare;
        SessionSettings settings = f->defaultSessionSettings();
        settings.guardianHours = 1;
        withSettings.settings = settings;
        QVERIFY(f->restoreSession(withSettings));
        QCOMPARE(f->activeProfileID(), std::optional<QUuid>(gone));
        QCOMPARE(f->activeSessionSettings(), std::optional<SessionSettings>(settings));
    }

    void toggleWithOnlyAutomationPausesForAnHourThenStartsAManualSession()
    {
        AppStateFixture f;
        f.build();
        // The display counts as a reason when this setting is on and a display is connected, so
        // both calls are needed.
        f->setAutoActivateOnExternalDisplay(true);
        f->setHasExternalDisplay(true);
        QCOMPARE(f->activeReasons(), QSet<ActivationReason>{ActivationReason::externalDisplay});

        // No session of the user's is running, so the click can only be meant for the automation,
        // and it pauses that for 3600 seconds.
        f->toggle();
        const Date end = f.sim.clock.now() + 3600;
        QCOMPARE(f->automationPausedUntil(), std::optional<Date>(end));
        // The end of the pause is also stored in the defaults, as seconds since the reference
        // date.
        QCOMPARE(f.defaults.doubleValue(QStringLiteral("automationPausedUntil")), std::optional<double>(end.timeIntervalSinceReferenceDate()));
        QVERIFY(!f->isActive());
        QVERIFY(!f->hasUserControlledSession());

        // One minute into the pause, with 3540 seconds still to go, so the next click falls inside
        // it.
        f.advance(60);
        f->toggle();
        QVERIFY(f->isManuallyActivated());
        // Starting the manual session also lifts the pause, which is why the display is back among
        // the reasons.
        QCOMPARE(f->activeReasons(), (QSet<ActivationReason>{ActivationReason::manual, ActivationReason::externalDisplay}));
        QVERIFY(!f->automationPausedUntil());
        // The stored value is removed altogether, not set to zero.
        QVERIFY(!f.defaults.contains(QStringLiteral("automationPausedUntil")));

        // The next click ends only the user's session; the display keeps the machine awake.
        f->toggle();
        QVERIFY(!f->hasUserControlledSession());
        QCOMPARE(f->activeReasons(), QSet<ActivationReason>{ActivationReason::externalDisplay});
        QVERIFY(!f->automationPausedUntil());
    }

    // The display is active as in the test above, but a profile session runs on top of it. The
    // click then ends that session and leaves the automation alone, so the display remains the one
    // reason.
    void toggleEndsAProfileSessionWithoutPausing()
    {
        AppStateFixture f;
        f.build();
        f->setAutoActivateOnExternalDisplay(true);
        f->setHasExternalDisplay(true);
        const Profile profile = userProfile(QStringLiteral("Work"));
        f->setProfiles({profile});
        f->activateProfile(profile);
        QVERIFY(f->activeReasons().contains(ActivationReason::profile));
        f->toggle();
        QVERIFY(!f->activeProfileID());
        QVERIFY(!f->activeSessionSettings());
        QVERIFY(!f->automationPausedUntil());
        QCOMPARE(f->activeReasons(), QSet<ActivationReason>{ActivationReason::externalDisplay});
    }

    // The click silences the alarm for the rest of the emergency, also when the battery gate then
    // refuses the session.
    void toggleSilencesTheAlarmEvenWhenRefused()
    {
        AppStateFixture f;
        f.build();
        // At 12 percent and off mains the battery gate turns down the session that the click asks
        // for.
        f.setBattery(12, false);
        // Set directly, so the test needs no real emergency to have an alarm to silence.
        f->emergencyPower().isAlarmActive = true;
        f->toggle();
        QVERIFY(!f->emergencyPower().isAlarmActive);
        QVERIFY(f->emergencyPower().isAlarmSilenced);
        QVERIFY(!f->hasUserControlledSession());
        f.settle();
        QCOMPARE(f.notificationIDs(), QStringList{QStringLiteral("battery-denied")});
    }

    void batteryGate_data()
    {
        QTest::addColumn<qint64>("percent");
        QTest::addColumn<bool>("onAC");
        QTest::addColumn<bool>("hasBattery");
        QTest::addColumn<bool>("limitEnabled");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("body");
        // Built with the same lookup as the notice, so the rows hold in any language. The 20 is
        // the default limit that the text names.
        const QString belowLimit = L(QStringLiteral("notification.battery_denied"), 20);
        QTest::newRow("below the limit") << qint64(19) << false << true << true << false << belowLimit;
        // The limit itself is still allowed: 19 is refused, 20 is not.
        QTest::newRow("at the limit") << qint64(20) << false << true << true << true << QString();
        // Below the fixed floor a lower limit would not help, so the notice says to charge.
        QTest::newRow("below the hard limit") << qint64(9) << false << true << true << false
                                              << L(QStringLiteral("notification.battery_denied_hard_limit"));
        // Ten percent is refused because it is below 20, but it is not below the fixed floor, so
        // the text about the limit applies.
        QTest::newRow("at the hard limit") << qint64(10) << false << true << true << false << belowLimit;
        // With the limit off, the fixed floor does not refuse the start either, even at 1 percent.
        QTest::newRow("limit off") << qint64(1) << false << true << false << true << QString();
        // Without a battery the percentage says nothing and is ignored.
        QTest::newRow("no battery") << qint64(1) << false << false << true << true << QString();
        QTest::newRow("on mains") << qint64(1) << true << true << true << true << QString();
    }
    // A refusal posts its notice saying what would help and leaves a running session as it was.
    void batteryGate()
    {
        QFETCH(qint64, percent);
        QFETCH(bool, onAC);
        QFETCH(bool, hasBattery);
        QFETCH(bool, limitEnabled);
        QFETCH(bool, allowed);
        QFETCH(QString, body);
        AppStateFixture f;
        f.build();
        f->setBatteryLimitEnabled(limitEnabled);
        Profile profile = userProfile(QStringLiteral("Reading"));
        // The running profile has a limit of 0, yet at 19 percent the refusal names 20. A manual
        // session is therefore not judged by the limit of the profile it would replace.
        profile.overrides.batteryLimitPercent = 0;
        f->setProfiles({profile});
        f->activateProfile(profile);
        const std::optional<SessionSettings> before = f->activeSessionSettings();
        // The battery drops after the profile has started, so there is a running session that a
        // refusal can leave untouched.
        f.setBattery(percent, onAC, hasBattery);
        f->activateManualSession(Duration::oneHour(), false);
        f.settle();
        if (allowed) {
            // The manual session replaced the profile's (the battery floor may stop it at once).
            QVERIFY(!f->activeProfileID());
            QVERIFY(!f.notificationIDs().contains(QStringLiteral("battery-denied")));
            return;
        }
        QCOMPARE(f->activeProfileID(), std::optional<QUuid>(profile.id));
        QCOMPARE(f->activeSessionName(), std::optional<QString>(QStringLiteral("Reading")));
        QCOMPARE(f->activeSessionSettings(), before);
        // The refused session would have run for an hour. No timer may be left from it, and the
        // profile session has none of its own.
        QVERIFY(!f.timerManager->isRunning());
        const QList<NotificationRequest> requests = f.sim.notifications.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().identifier, QStringLiteral("battery-denied"));
        QCOMPARE(requests.first().title, QStringLiteral("Quelvar"));
        QCOMPARE(requests.first().body, body);
    }

    void manualSessionDurationAndOverride()
    {
        AppStateFixture f;
        f.build();
        const Profile profile = userProfile(QStringLiteral("Work"));
        f->setProfiles({profile});
        f->activateProfile(profile);
        // With true as the second argument no duration override is kept. The calls below pass
        // false, and there the duration is stored as the session's own.
        f->activateManualSession(Duration::indefinite(), true);
        QVERIFY(!f->activeProfileID());
        QVERIFY(!f->activeSessionName());
        QVERIFY(f->isManuallyActivated());
        QVERIFY(!f.timerManager->isRunning());
        QVERIFY(!f->activeSessionDurationOverride());

        // Chosen, not inherited: stored even when it equals the default duration.
        f->activateManualSession(f->defaultDuration(), false);
        QCOMPARE(f->activeSessionDurationOverride(), std::optional<Duration>(f->defaultDuration()));
        f->activateManualSession(Duration::thirtyMinutes(), false);
        // A timed session is held by the timer reason and not the manual one, so this is false
        // although the user started it.
        QVERIFY(!f->isManuallyActivated());
        QVERIFY(f.timerManager->isRunning());
        QCOMPARE(f->activeSessionDurationOverride(), std::optional<Duration>(Duration::thirtyMinutes()));
        QVERIFY(f->activeReasons().contains(ActivationReason::timer));
    }

    // Custom durations from outside are bounded so no date or interval text can overflow.
    void manualSessionRefusesUnusableCustomDurations_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("huge") << 1e300 << false;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << false;
        // NaN compares false with every number, so a test for being too small or too large does
        // not catch it unless it is written to refuse whatever fails the comparison.
        QTest::newRow("not a number") << std::nan("") << false;
        QTest::newRow("zero") << 0.0 << false;
        QTest::newRow("negative") << -60.0 << false;
        // The bound is inclusive: one second more is refused, the longest duration itself is
        // accepted.
        QTest::newRow("just over ten years") << Duration::kLongestCustomSeconds + 1 << false;
        QTest::newRow("ten years") << Duration::kLongestCustomSeconds << true;
        QTest::newRow("one second") << 1.0 << true;
    }
    void manualSessionRefusesUnusableCustomDurations()
    {
        QFETCH(double, seconds);
        QFETCH(bool, accepted);
        AppStateFixture f;
        f.build();
        LogCapture log;
        f->activateManualSession(Duration::custom(seconds), false);
        QCOMPARE(f->isActive(), accepted);
        QCOMPARE(f.timerManager->isRunning(), accepted);
        // A refusal is logged exactly once, and an accepted duration logs no refusal.
        QCOMPARE(log.startingWith(QStringLiteral("Manual session refused: a custom duration")).size(), accepted ? 0 : 1);
    }

    void toggleProfileGoesByIdOnly()
    {
        AppStateFixture f;
        f.build();
        const Profile first = userProfile(QStringLiteral("First"));
        const Profile second = userProfile(QStringLiteral("Second"));
        f->setProfiles({first, second});
        f->toggleProfile(first);
        QCOMPARE(f->activeProfileID(), std::optional<QUuid>(first.id));
        // Another profile than the active one takes over; it does not just end the session that
        // runs.
        f->toggleProfile(second);
        QCOMPARE(f->activeProfileID(), std::optional<QUuid>(second.id));
        QVERIFY(hasActiveRecord(f));

        // Its own profile ends the session and its records, also while nothing holds the machine.
        f->emergencyPower().sleepSendInFlight = true;
        f->reevaluateState();
        QVERIFY(!f->isActive());
        f->toggleProfile(second);
        f->emergencyPower().sleepSendInFlight = false;
        QVERIFY(!f->activeProfileID());
        QVERIFY(!f->hasUserControlledSession());
        QVERIFY(!hasActiveRecord(f));
    }

    void timerExpiryNotice_data()
    {
        QTest::addColumn<bool>("externalDisplay");
        QTest::addColumn<QString>("notice");
        QTest::newRow("nothing else") << false << QStringLiteral("timer-expired");
        QTest::newRow("display keeps it awake") << true << QStringLiteral("timer-finished");
    }
    // The identifier tells the two endings apart: timer-expired when nothing else keeps the
    // machine awake, timer-finished when another reason still does.
    void timerExpiryNotice()
    {
        QFETCH(bool, externalDisplay);
        QFETCH(QString, notice);
        AppStateFixture f;
        f.build();
        f->setAutoActivateOnExternalDisplay(true);
        f->setHasExternalDisplay(externalDisplay);
        f->activateManualSession(Duration::fifteenMinutes(), false);
        // One second past the 900 of the session, so the timer is due beyond doubt.
        f.advance(15 * 60 + 1);
        f.settle();
        QCOMPARE(f.notificationIDs(), QStringList{notice});
        QCOMPARE(f->isActive(), externalDisplay);
        QVERIFY(!f->hasUserControlledSession());
    }

    // The reminder's continue button watches again for the hours of the user's session, else for
    // the default hours.
    void guardianContinueHours_data()
    {
        QTest::addColumn<bool>("userSession");
        QTest::addColumn<double>("hours");
        QTest::newRow("profile session") << true << 2.0;
        QTest::newRow("automatic only") << false << 5.0;
    }
    void guardianContinueHours()
    {
        QFETCH(bool, userSession);
        QFETCH(double, hours);
        AppStateFixture f;
        f.build();
        // The default of 5 hours and the profile's 2 differ, so the time until the reminder shows
        // which of them was used.
        f->setGuardianHours(5);
        Profile profile = userProfile(QStringLiteral("Long"));
        profile.overrides.guardianHours = 2;
        f->setProfiles({profile});
        if (userSession) {
            f->activateProfile(profile);
        } else {
            f->setAutoActivateOnExternalDisplay(true);
            f->setHasExternalDisplay(true);
        }
        // Half an hour in, well before either reminder is due. Continuing starts the count anew
        // from here: for the profile the reminder moves from 7200 to 1800 + 7200 = 9000 seconds.
        f.advance(1800);
        f.notifications->onGuardianContinue();
        // One second short of the new end. The first watch would have run out half an hour
        // earlier, so the check below also shows that it was replaced.
        f.advance(hours * 3600 - 1);
        QVERIFY(!f.notificationIDs().contains(QStringLiteral("guardian-reminder")));
        f.advance(1);
        QCOMPARE(f.notificationIDs(), QStringList{QStringLiteral("guardian-reminder")});
    }

    // The reminder asks about one session: once that session has ended, it leaves the screen,
    // and a continue pressed on it meanwhile watches nothing.
    void aReminderLeavesWithItsSession()
    {
        AppStateFixture f;
        f.build();
        f->setGuardianHours(1);
        // The first toggle starts a manual session, the one the reminder will ask about.
        f->toggle();
        f.advance(3600);
        // Counts the reminders still on screen. The list behind notificationIDs keeps those that
        // were withdrawn as well, which is why the last check still finds one.
        const auto remindersShown = [&f] {
            return std::count_if(f.sim.notifications.shown().cbegin(), f.sim.notifications.shown().cend(),
                                 [](const NotificationRequest& shown) { return shown.identifier == QStringLiteral("guardian-reminder"); });
        };
        QCOMPARE(remindersShown(), 1);
        f->toggle();
        QVERIFY(!f->isActive());
        QCOMPARE(remindersShown(), 0);
        // Stands for a press that arrives after the session has ended.
        f.notifications->onGuardianContinue();
        // Twice the guardian's hour. Had the press started a new watch, a second reminder would
        // have been posted by now.
        f.advance(2 * 3600);
        QCOMPARE(f.notificationIDs().count(QStringLiteral("guardian-reminder")), 1);
    }
};

QUELVAR_TEST(AppStateCommandsTest);
#include "AppStateCommandsTest.moc"
