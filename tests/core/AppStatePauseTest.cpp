/*
 * Checks the pause that holds off automatic reasons to stay awake: when it ends, how it is stored
 * and what ends it early. The end is kept both in the state and in the user defaults, and building
 * the fixture a second time acts as a relaunch that has to restore the pause from the stored
 * value. An external display serves as the automatic reason, so the session being active or not
 * shows whether the pause still holds. Simulated sleep moves the time of day but not the expiry
 * timer, and a wake has to bring the two together.
 */
#include "core/AppState.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// Holds the end of the pause in seconds since the reference date. The key is absent when there is
// no pause, so the tests look for its absence as well as its value.
const QString kPauseKey = QStringLiteral("automationPausedUntil");

// An external display that keeps the machine awake unless automation is paused.
void holdByDisplay(AppStateFixture& f)
{
    // Both are needed: a connected display counts only while the setting is on.
    f->setAutoActivateOnExternalDisplay(true);
    f->setHasExternalDisplay(true);
}

} // namespace

class AppStatePauseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nextMorning_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("expected");
        // A fixed zone keeps the results independent of the machine's own, and this one has clock
        // changes to test.
        const QTimeZone prague("Europe/Prague");
        const auto at = [&](int month, int day, int hour, int minute, int second = 0) {
            return QDateTime(QDate(2024, month, day), QTime(hour, minute, second), prague);
        };
        QTest::newRow("a minute before") << at(6, 10, 6, 59) << at(6, 10, 7, 0);
        // Seven o'clock itself no longer counts as the coming morning, so a pause set at that
        // moment lasts a full day and not zero seconds.
        QTest::newRow("exactly seven") << at(6, 10, 7, 0) << at(6, 11, 7, 0);
        QTest::newRow("a second after") << at(6, 10, 7, 0, 1) << at(6, 11, 7, 0);
        QTest::newRow("late evening") << at(6, 10, 23, 30) << at(6, 11, 7, 0);
        // Across the clock changes the night is an hour shorter or longer.
        QTest::newRow("spring forward") << at(3, 30, 22, 0) << at(3, 31, 7, 0);
        QTest::newRow("fall back") << at(10, 26, 22, 0) << at(10, 27, 7, 0);
    }
    void nextMorning()
    {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, expected);
        const Date morning = AppState::nextMorning(Date::fromQDateTime(from), QTimeZone("Europe/Prague"));
        QCOMPARE(morning, Date::fromQDateTime(expected));
        // From 22:00 to 7:00 is nine hours on the dial, and this night loses one: 8 × 3600 = 28800
        // s. Adding a fixed number of hours would miss seven o'clock. The tag is compared as a
        // QByteArray, which compares the text and not the pointers.
        if (QTest::currentDataTag() == QByteArray("spring forward"))
            QCOMPARE(morning - Date::fromQDateTime(from), 8 * 3600.0);
        // This night repeats an hour, so it lasts 10 × 3600 = 36000 s.
        if (QTest::currentDataTag() == QByteArray("fall back"))
            QCOMPARE(morning - Date::fromQDateTime(from), 10 * 3600.0);
    }

    // An hour's pause holds off automation but not the user's own session, and ends by itself.
    void oneHourPauseEndsByItself()
    {
        AppStateFixture f;
        f.build();
        holdByDisplay(f);
        QVERIFY(f->isActive());
        // Begins with a pause without an end. If any of it were left over, the state would not
        // come back after the hour.
        f->pauseAutomation(AppState::AutomationPauseMode::untilResumed);
        // A new pause replaces the old one, timer and all.
        f->pauseAutomation(AppState::AutomationPauseMode::oneHour);
        const Date end = f.sim.clock.now() + 3600;
        QCOMPARE(f->automationPausedUntil(), std::optional<Date>(end));
        QCOMPARE(f.defaults.doubleValue(kPauseKey), std::optional<double>(end.timeIntervalSinceReferenceDate()));
        QVERIFY(!f->isActive());

        // The display is still connected but held off, so the user's own reason is the only one.
        f->activateManualSession(Duration::indefinite(), false);
        QCOMPARE(f->activeReasons(), QSet<ActivationReason>{ActivationReason::manual});
        QVERIFY(f->automationPausedUntil());
        // Neither starting nor stopping the user's session ends the pause.
        f->deactivateAll();
        QVERIFY(f->automationPausedUntil());

        // 3599 s is one second short of the end. With the next second the timer runs out, the
        // stored key goes, and the display takes hold again without another call.
        f.advance(3599);
        QVERIFY(!f->isActive());
        f.advance(1);
        QVERIFY(!f->automationPausedUntil());
        QVERIFY(!f.defaults.contains(kPauseKey));
        QCOMPARE(f->activeReasons(), QSet<ActivationReason>{ActivationReason::externalDisplay});
    }

    void pauseUntilResumedSurvivesARelaunch()
    {
        AppStateFixture f;
        f.build();
        f->pauseAutomation(AppState::AutomationPauseMode::untilResumed);
        // The open end is stored as a number too, the one that reads back below as the distant
        // future.
        QCOMPARE(f.defaults.doubleValue(kPauseKey), std::optional<double>(63113904000.0));

        f.build();
        holdByDisplay(f);
        QCOMPARE(f->automationPausedUntil(), std::optional<Date>(Date::distantFuture()));
        // After 400 days the pause still holds, so only resumeAutomation() ends it here.
        f.advance(400 * 86400);
        QVERIFY(!f->isActive());

        f->resumeAutomation();
        QVERIFY(!f->automationPausedUntil());
        QVERIFY(!f.defaults.contains(kPauseKey));
        QVERIFY(f->isActive());
    }

    void relaunchDuringAnHourPauseKeepsItsEnd()
    {
        AppStateFixture f;
        f.build();
        f->pauseAutomation(AppState::AutomationPauseMode::oneHour);
        // 1000 s before the relaunch and 2599 s after it make 3599 s, and one more completes the
        // hour. The new state therefore has to time the 2600 s that were left and not a fresh
        // hour.
        f.advance(1000);
        f.build();
        holdByDisplay(f);
        f.advance(2599);
        QVERIFY(!f->isActive());
        f.advance(1);
        QVERIFY(f->isActive());
        QVERIFY(!f.defaults.contains(kPauseKey));

        // After its end a relaunch finds no pause.
        f->pauseAutomation(AppState::AutomationPauseMode::oneHour);
        // Two hours on, the end of the one-hour pause has passed before the new state is built. It
        // drops the pause and also removes the stored key.
        f.sim.clock.setNow(f.sim.clock.now() + 7200);
        f.build();
        QVERIFY(!f->automationPausedUntil());
        QVERIFY(!f.defaults.contains(kPauseKey));
    }

    void explicitKeepAwakeEndsAPause()
    {
        AppStateFixture f;
        f.build();
        // Called first without a pause, where it must leave no key behind.
        f->overrideAutomationPauseForExplicitKeepAwake();
        QVERIFY(!f.defaults.contains(kPauseKey));
        holdByDisplay(f);
        f->pauseAutomation(AppState::AutomationPauseMode::untilResumed);
        QVERIFY(!f->isActive());
        f->overrideAutomationPauseForExplicitKeepAwake();
        QVERIFY(!f->automationPausedUntil());
        QVERIFY(!f.defaults.contains(kPauseKey));
        QVERIFY(f->isActive());
    }

    // The expiry timer counts a clock that stops while the machine sleeps: without the wake, a
    // pause whose end passed during a night's sleep would go on for its whole length after it.
    void wakeEndsAPauseThatRanOutDuringSleep()
    {
        AppStateFixture f;
        f.build();
        holdByDisplay(f);
        f->pauseAutomation(AppState::AutomationPauseMode::oneHour);
        // The end passed seven hours ago, but the timer has counted only the one waking second, so
        // the pause is still on.
        f.sim.clock.sleep(8 * 3600);
        f.advance(1);
        QVERIFY(f->automationPausedUntil());
        QVERIFY(!f->isActive());

        f.sim.systemSleep.simulateWake();
        // Runs what is due without moving the time, so the wake alone ends the pause.
        f.advance(0);
        QVERIFY(!f->automationPausedUntil());
        QVERIFY(!f.defaults.contains(kPauseKey));
        QVERIFY(f->isActive());
    }

    void wakeKeepsAPauseThatHasNotRunOut()
    {
        AppStateFixture f;
        f.build();
        holdByDisplay(f);
        f->pauseAutomation(AppState::AutomationPauseMode::oneHour);
        // 1800 s asleep and 1799 s awake make 3599 s. The wake has to set the timer to the half
        // hour that is left; otherwise it would count the full hour from here.
        f.sim.clock.sleep(1800);
        f.sim.systemSleep.simulateWake();
        f.advance(1799);
        QVERIFY(!f->isActive());
        f.advance(1);
        QVERIFY(f->isActive());
    }
};

QUELVAR_TEST(AppStatePauseTest);
#include "AppStatePauseTest.moc"
