/*
 * Drives a StatusBarController against a fake host that records the icon, tooltip and menu it is
 * given, and checks those records after changes of state, simulated time and clicks. init() and
 * cleanup() run around each test function and each data row, so a row starts with a new fixture
 * and pseudo-localized texts, while the host object stays the same throughout. A test then makes
 * its controller with controller(), after choosing real texts and a language where it needs them.
 * Pure functions, such as the title's wording, the font check and the hint's placement, are called
 * directly without a controller.
 */
#include "FakeStatusItemHost.h"
#include "core/AppState.h"
#include "core/Localization.h"
#include "core/TimerManager.h"
#include "foundation/LocalizedText.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "ui/MenuBuilder.h"
#include "ui/StatusBarController.h"
#include "windows/OnboardingPopover.h"
#include "windows/ViewWindows.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QToolTip>

using namespace quelvar;
using namespace quelvar::test;

// Qt Test keeps table cells as QVariant, so a type used with addColumn() and QFETCH must be
// declared as a metatype. The macro specializes a Qt template and therefore has to stand outside
// any namespace, before the first use.
Q_DECLARE_METATYPE(quelvar::Duration)
Q_DECLARE_METATYPE(quelvar::AppLanguage)

namespace {

// Positional shorthand for the table below: it fills the inputs and returns the finished title,
// with no controller or host involved. An `estimate` of {} means that none is known, which is a
// different input from 0. The last two arguments default to the common case, a machine with a
// battery and a font that has the glyph.
QString title(bool active, bool showTime, bool running, double seconds, bool showEstimate, bool onAC,
              std::optional<qint64> estimate, bool hasBattery = true, bool glyph = true)
{
    StatusBarController::TitleInputs inputs;
    inputs.isActive = active;
    inputs.showRemainingTime = showTime;
    inputs.timerRunning = running;
    inputs.remainingSeconds = seconds;
    inputs.showBatteryEstimate = showEstimate;
    inputs.battery.hasBattery = hasBattery;
    inputs.battery.isOnACPower = onAC;
    inputs.battery.estimatedMinutesRemaining = estimate;
    inputs.batteryGlyph = glyph;
    return StatusBarController::makeTitle(inputs);
}

// A state in which an estimate may show: a battery is present and mains power is off. With either
// flag the other way round the title leaves the estimate out, as the "on mains" and "no battery"
// rows show.
BatteryMonitor::State onBattery(qint64 estimateMinutes)
{
    BatteryMonitor::State battery;
    battery.percentage = 60;
    battery.hasBattery = true;
    battery.isOnACPower = false;
    battery.estimatedMinutesRemaining = estimateMinutes;
    return battery;
}

// Searches all descendants by objectName. A null window gives null rather than a crash, so the
// caller's QVERIFY reports the failure.
QQuickItem* findIn(QQuickWindow* window, const QString& name)
{
    return window ? window->findChild<QQuickItem*>(name) : nullptr;
}

} // namespace

// The status item: what it shows for the state, what its clicks do, and the first-run hint.
class StatusBarControllerTest : public QObject {
    Q_OBJECT
private:
    // Optional, so that init() can build a new one for each row and cleanup() can end it at a
    // chosen point, before the test object itself goes.
    std::optional<AppStateFixture> m_fixture;
    // While this exists a text comes out as its key, with arguments in brackets, as in
    // "status.battery_estimate(2h 15m)". Tests that check real wording reset it first.
    std::optional<PseudoLocalization> m_pseudo;
    FakeStatusItemHost m_host;

    // Makes the controller under test and keeps it until cleanup(). It is not made in init()
    // because a test may first have to set the language, drop the pseudo texts or supply windows;
    // `windows` stays null except in the test of the hint.
    StatusBarController& controller(Windows* windows = nullptr)
    {
        m_controller = std::make_unique<StatusBarController>(m_fixture->state(), m_host, windows);
        return *m_controller;
    }
    // Declared after the fixture and the host it works on, so it is also destroyed before them.
    std::unique_ptr<StatusBarController> m_controller;

private Q_SLOTS:
    void init()
    {
        m_fixture.emplace();
        m_fixture->build();
        m_pseudo.emplace();
        // The host outlives a single test, so what the last one left must go: the menu may have
        // been a local of a test that has returned. The host's counts of icons and tooltips are
        // not reset, which is why tests compare those with a starting value.
        m_host.menu = nullptr;
        m_host.menuOpenings = 0;
    }
    void cleanup()
    {
        // The controller works on the fixture's state, so it goes first and the fixture last.
        // Resetting the pseudo texts again is harmless where a test has already done so.
        m_controller.reset();
        m_pseudo.reset();
        m_fixture.reset();
        // The language is shared by the whole process, so a row that switched to Czech would
        // otherwise pass it on to the next test.
        Localization::updateBundle(AppLanguage::en);
    }

    // The titles are computed here, while the table is built, and titleTable() only compares them.
    // Qt Test calls a _data function before init(), so no fixture exists yet and makeTitle() has
    // to manage with its inputs alone.
    void titleTable_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        const QString battery = QString::fromUtf8(StatusBarController::kBatteryGlyph);
        QTest::newRow("time left") << title(true, true, true, 5400, false, true, {}) << QStringLiteral(" 1h 30m");
        QTest::newRow("seconds left") << title(true, true, true, 45, false, true, {}) << QStringLiteral(" 1m");
        // A minute that has begun counts whole: a countdown starts at the time asked for.
        QTest::newRow("an hour just started") << title(true, true, true, 3599.9996, false, true, {}) << QStringLiteral(" 1h");
        QTest::newRow("90 minutes just started") << title(true, true, true, 5399.2, false, true, {}) << QStringLiteral(" 1h 30m");
        QTest::newRow("a second under an hour") << title(true, true, true, 3599, false, true, {}) << QStringLiteral(" 1h");
        // 3540 / 60 is exactly 59, so nothing is rounded up; the 3599 of the row above is 59.98
        // minutes and becomes 60, shown as "1h".
        QTest::newRow("a minute under an hour") << title(true, true, true, 3540, false, true, {}) << QStringLiteral(" 59m");
        QTest::newRow("the last second") << title(true, true, true, 0.3, false, true, {}) << QStringLiteral(" 1m");
        // An active session without a running timer has no end to count down to, so the title is
        // empty, without even the leading space.
        QTest::newRow("indefinite") << title(true, true, false, 0, false, true, {}) << QString();
        QTest::newRow("time switched off") << title(true, false, true, 5400, false, true, {}) << QString();
        QTest::newRow("inactive with a stale timer") << title(false, true, true, 5400, false, true, {}) << QString();
        // The estimate does not depend on a session: it shows while inactive too. 135 minutes are
        // 2 * 60 + 15, hence "2h 15m".
        QTest::newRow("estimate") << title(false, true, false, 0, true, false, 135) << QStringLiteral(" ") + battery + QStringLiteral("2h 15m");
        QTest::newRow("time and estimate") << title(true, true, true, 5400, true, false, 135)
                                           << QStringLiteral(" 1h 30m \u00B7 ") + battery + QStringLiteral("2h 15m");
        // Without the glyph the estimate is worded by a localized text. Both sides are looked up
        // while the table is built, so the row holds whichever texts are in force then.
        QTest::newRow("time and estimate without the glyph") << title(true, true, true, 5400, true, false, 135, true, false)
                                                             << QStringLiteral(" 1h 30m \u00B7 ") + L("status.battery_estimate", "2h 15m");
        // An estimate of 0 counts as none, and the separating dot goes with it.
        QTest::newRow("estimate of 0") << title(true, true, true, 5400, true, false, 0) << QStringLiteral(" 1h 30m");
        QTest::newRow("no estimate") << title(false, true, false, 0, true, false, {}) << QString();
        QTest::newRow("on mains") << title(false, true, false, 0, true, true, 135) << QString();
        QTest::newRow("no battery") << title(false, true, false, 0, true, false, 135, false) << QString();
        QTest::newRow("estimate switched off") << title(false, true, false, 0, false, false, 135) << QString();
    }
    void titleTable()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(title, expected);
    }

    // The icon, the tooltip and the title follow the state, the style and the countdown.
    void iconAndTooltipFollowTheState()
    {
        AppState& state = m_fixture->state();
        StatusBarController& item = controller();
        QCOMPARE(m_host.toolTip, QStringLiteral("a11y.status_inactive"));
        // Icons are compared as drawn pictures, both at a ratio of 1.0, so a wrong glyph fails
        // even if everything else about the icon matches.
        QCOMPARE(m_host.icon.redraw(1.0), state.menuBarIconStyle().image(false).image);

        m_fixture->startManualSession(Duration::custom(5400));
        QVERIFY(state.isActive());
        QCOMPARE(m_host.icon.redraw(1.0), state.menuBarIconStyle().image(true).image);
        QCOMPARE(item.title(), QStringLiteral(" 1h 30m"));
        QCOMPARE(m_host.toolTip, QStringLiteral("a11y.status_active\n1h 30m"));

        m_fixture->advance(1800);
        // 5400 - 1800 leaves 3600 seconds, a full hour, and the zero minutes are not written.
        QCOMPARE(item.title(), QStringLiteral(" 1h"));
        state.setShowRemainingTime(false);
        // The one setting governs both places: the title becomes empty and the tooltip loses its
        // second line, while the session itself goes on.
        QCOMPARE(item.title(), QString());
        QCOMPARE(m_host.toolTip, QStringLiteral("a11y.status_active"));

        state.setMenuBarIconStyle(MenuBarIconStyle::ring);
        QCOMPARE(m_host.icon.redraw(1.0), MenuBarIconStyle(MenuBarIconStyle::ring).image(true).image);
    }

    // The time left in the tooltip and the menu, in either language, over a session's boundaries:
    // the time asked for at the start, a minute less once a minute has passed, "1m" through the
    // last minute.
    void timeLeftOverASessionInBothLanguages_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<Duration>("duration");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<QString>("shown"); // empty once the session is over
        const struct {
            const char* name;
            Duration duration;
            int elapsed;
            const char* shown;
        } cases[] = {
            {"one hour, at the start", Duration::oneHour(), 0, "1h"},
            {"one hour, a second in", Duration::oneHour(), 1, "1h"},
            {"one hour, 59 s in", Duration::oneHour(), 59, "1h"},
            {"one hour, a minute in", Duration::oneHour(), 60, "59m"},
            {"one hour, the last minute begins", Duration::oneHour(), 3540, "1m"},
            {"one hour, the last second", Duration::oneHour(), 3599, "1m"},
            {"one hour, over", Duration::oneHour(), 3600, ""},
            {"two hours, a second in", Duration::twoHours(), 1, "2h"},
            {"two hours, a minute in", Duration::twoHours(), 60, "1h 59m"},
            {"two hours, an hour and a second in", Duration::twoHours(), 3601, "1h"},
            {"90 minutes, a second in", Duration::custom(5400), 1, "1h 30m"},
        };
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::cs}) {
            for (const auto& c : cases) {
                // The language is part of the row's name, so the same case has a different name in
                // each language. addRow() formats the name at once, while the temporary Latin-1
                // string still exists.
                QTest::addRow("%s, %s", rawValue(language).toLatin1().constData(), c.name)
                    << language << c.duration << c.elapsed << QString::fromLatin1(c.shown);
            }
        }
    }
    void timeLeftOverASessionInBothLanguages()
    {
        QFETCH(AppLanguage, language);
        QFETCH(Duration, duration);
        QFETCH(int, elapsed);
        QFETCH(QString, shown);
        // Real wording is checked here, so the pseudo texts must go before the language is set and
        // the controller writes its first tooltip.
        m_pseudo.reset();
        AppState& state = m_fixture->state();
        state.setLanguage(language);
        controller();
        MenuBuilder builder(state, m_fixture->sim.clock, MenuActions());
        m_fixture->startManualSession(duration);
        m_fixture->advance(elapsed);

        const bool czech = language == AppLanguage::cs;
        // At 3600 of 3600 seconds the session has ended by itself, so the idle text is expected
        // and there is no time left for the menu to show.
        if (shown.isEmpty()) {
            QCOMPARE(m_host.toolTip, czech ? QStringLiteral("Quelvar je nečinný: počítač může usnout")
                                           : QStringLiteral("Quelvar is idle: this computer may sleep"));
            return;
        }
        QCOMPARE(m_host.toolTip, (czech ? QStringLiteral("Quelvar udržuje počítač vzhůru\n")
                                        : QStringLiteral("Quelvar is keeping this computer awake\n"))
                                     + shown);
        const std::unique_ptr<QMenu> menu = builder.buildMenu();
        QVERIFY(!menu->actions().isEmpty());
        QCOMPARE(menu->actions().first()->text(), L(QStringLiteral("menu.active_remaining"), shown));
        // The comparison above looks up both sides in the same way and would pass in the wrong
        // language too; a word written out here ties the entry to the language asked for.
        QVERIFY(menu->actions().first()->text().contains(czech ? QStringLiteral("zbývá") : QStringLiteral("left")));
    }

    // Switching the language shows in the tooltip at once, not at the next change of state.
    void toolTipFollowsTheLanguageAtOnce()
    {
        m_pseudo.reset();
        AppState& state = m_fixture->state();
        state.setLanguage(AppLanguage::en);
        controller();
        QCOMPARE(m_host.toolTip, QStringLiteral("Quelvar is idle: this computer may sleep"));
        m_fixture->startManualSession(Duration::oneHour());
        QCOMPARE(m_host.toolTip, QStringLiteral("Quelvar is keeping this computer awake\n1h"));

        // No time passes and the session does not change between these steps, so only the switch
        // of language can have rewritten the tooltip.
        state.setLanguage(AppLanguage::cs);
        QCOMPARE(m_host.toolTip, QStringLiteral("Quelvar udržuje počítač vzhůru\n1h"));
        state.setLanguage(AppLanguage::en);
        QCOMPARE(m_host.toolTip, QStringLiteral("Quelvar is keeping this computer awake\n1h"));
    }

    // Every second of a countdown shows its time, yet the tray hears only of texts that change, and
    // the heartbeat that publishes the state again does not redraw the icon.
    void theCountdownReachesTheTrayOnlyWhenItsTextChanges()
    {
        AppState& state = m_fixture->state();
        StatusBarController& item = controller();
        // The odd 30 seconds put the changes of text away from the start: 10830 seconds read "3h
        // 1m", and "3h" appears once 30 seconds have passed.
        m_fixture->startManualSession(Duration::custom(3 * 3600 + 30));
        // Taken after the start, since starting a session itself sets the icon and the tooltip;
        // from here on only the countdown adds to the counts.
        const int iconsSet = m_host.iconsSet;
        const int toolTipsSet = m_host.toolTipsSet;
        int changes = 0;
        QString last = m_host.toolTip;
        for (;;) {
            m_fixture->advance(1);
            // The step that ends the session leaves no remaining time to format, so the loop stops
            // before comparing and the end is checked below.
            if (!state.timerManager().isRunning())
                break;
            const QString expected = TimerManager::formatRemaining(state.timerManager().remainingSeconds());
            QCOMPARE(item.title(), QLatin1Char(' ') + expected);
            QCOMPARE(m_host.toolTip, QStringLiteral("a11y.status_active\n") + expected);
            // Counts the texts that really differ. If the controller handed the host the same
            // tooltip again, the host's count would run ahead of this one.
            changes += m_host.toolTip != last ? 1 : 0;
            last = m_host.toolTip;
            QCOMPARE(m_host.toolTipsSet - toolTipsSet, changes);
            QCOMPARE(m_host.iconsSet, iconsSet);
        }
        QCOMPARE(m_host.toolTip, QStringLiteral("a11y.status_inactive"));
        // The end of the session accounts for exactly one new icon, the inactive one.
        QCOMPARE(m_host.iconsSet, iconsSet + 1);
    }

    // The estimate carries the battery glyph only where the tooltip's font can draw it; the font
    // is asked once, and not before an estimate shows.
    void batteryGlyphOnlyWhereTheFontHasIt_data()
    {
        QTest::addColumn<bool>("drawable");
        QTest::addColumn<QString>("toolTip");
        const QString battery = QString::fromUtf8(StatusBarController::kBatteryGlyph);
        QTest::newRow("font has it") << true << QStringLiteral("a11y.status_inactive\n") + battery + QStringLiteral("2h 15m");
        QTest::newRow("font lacks it") << false << QStringLiteral("a11y.status_inactive\nstatus.battery_estimate(2h 15m)");
    }
    void batteryGlyphOnlyWhereTheFontHasIt()
    {
        QFETCH(bool, drawable);
        QFETCH(QString, toolTip);
        AppState& state = m_fixture->state();
        StatusBarController& item = controller();
        QStringList asked;
        // Stands in for the real font check, so the outcome does not depend on the fonts
        // installed, and records what was asked. It has to be in place before the first estimate
        // shows, because the answer is kept from then on.
        item.setTooltipTextCheck([&](const QString& text) {
            asked.append(text);
            return drawable;
        });
        state.handleBatteryStateChanged(onBattery(135));
        // An estimate is known by now, but its setting is still off, so there was no reason to ask
        // about the font.
        QVERIFY(asked.isEmpty());

        state.setShowBatteryEstimate(true);
        QCOMPARE(m_host.toolTip, toolTip);
        // section() from field 1 drops the tooltip's first line, the status. The rest is the
        // estimate, which the title repeats after a leading space.
        QCOMPARE(item.title(), QLatin1Char(' ') + toolTip.section(QLatin1Char('\n'), 1));
        state.handleBatteryStateChanged(onBattery(90));
        // The second estimate has a different text, "1h 30m", yet the list still holds one entry:
        // the question concerns the glyph alone, not the whole text.
        QCOMPARE(asked, QStringList{QString::fromUtf8(StatusBarController::kBatteryGlyph)});
    }

    void fontCanDrawLooksThroughTheFonts()
    {
        const QFont font = QToolTip::font();
        QVERIFY(StatusBarController::fontCanDraw(font, QStringLiteral("2h 15m")));
        // A private-use character of the last plane: no font draws it.
        const QString unknown = QString::fromUcs4(U"\U0010FFFD", 1);
        QVERIFY(!StatusBarController::fontCanDraw(font, unknown));
        // One character that cannot be drawn is enough to refuse the whole text, even when the
        // rest of it can be.
        QVERIFY(!StatusBarController::fontCanDraw(font, QStringLiteral("2h") + unknown));
    }

    // A plain click toggles; a right click or a Control-click opens the menu and leaves the state.
    void clicks_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("control");
        QTest::addColumn<bool>("opensMenu");
        QTest::newRow("left") << false << false << false;
        QTest::newRow("right") << true << false << true;
        QTest::newRow("control-left") << false << true << true;
    }
    void clicks()
    {
        QFETCH(bool, right);
        QFETCH(bool, control);
        QFETCH(bool, opensMenu);
        controller();
        m_host.click(right ? StatusItemClick::Button::right : StatusItemClick::Button::left, control);
        QCOMPARE(m_host.menuOpenings, opensMenu ? 1 : 0);
        // The fixture starts inactive, so a plain click leaves the state active and a click for
        // the menu leaves it as it was.
        QCOMPARE(m_fixture->state().isActive(), !opensMenu);

        // A second plain click ends what the first started.
        m_host.click(StatusItemClick::Button::left);
        // In the menu rows this is the first plain click, so it starts a session; in the plain row
        // it is the second and ends one. Either way the result equals `opensMenu`.
        QCOMPARE(m_fixture->state().isActive(), opensMenu);
    }

    // The menu opens on the item's request and tells the work trigger while it is open; once it
    // closes, a plain click toggles again.
    void theMenuOpensAndClosesAroundItsClicks()
    {
        QList<bool> openings;
        MenuActions actions;
        actions.menuOpenChanged = [&openings](bool open) { openings.append(open); };
        MenuBuilder builder(m_fixture->state(), m_fixture->sim.clock, actions);
        QMenu menu;
        builder.attach(menu, m_fixture->sim.scheduler);
        StatusBarController& item = controller();
        item.setMenu(&menu);
        QCOMPARE(m_host.menu, &menu);

        m_host.click(StatusItemClick::Button::left, true);
        QVERIFY(menu.isVisible());
        QVERIFY(!menu.actions().isEmpty());
        QCOMPARE(openings, QList<bool>{true});
        // Hiding stands for the user closing the menu. It must come before the plain click below,
        // which is there to show that toggling works again afterwards.
        menu.hide();
        // The extra brackets keep the comma inside the braces from splitting the macro's
        // arguments; the list of one element above needs none.
        QCOMPARE(openings, (QList<bool>{true, false}));
        QVERIFY(!m_fixture->state().isActive());
        m_host.click(StatusItemClick::Button::left);
        QVERIFY(m_fixture->state().isActive());
    }

    void onboardingHint()
    {
        AppState& state = m_fixture->state();
        WindowServices services;
        services.state = &state;
        services.defaults = &m_fixture->defaults;
        services.clock = &m_fixture->sim.clock;
        ViewWindows windows(services);
        StatusBarController& item = controller(&windows);
        // Nothing of the hint is built before it first shows.
        QVERIFY(!windows.hint());

        item.showOnboarding();
        OnboardingPopover* const popover = windows.hint();
        QVERIFY(popover);
        // A guarded pointer, because the next request may delete this window; it then reads as
        // null instead of dangling.
        QPointer<QQuickWindow> first = popover->window();
        QVERIFY(first && first->isVisible());
        // A second request replaces the hint instead of stacking a second one.
        item.showOnboarding();
        QVERIFY(popover->window() != first.data());
        // Accepts both ways of replacing the window: deleted at once, or hidden now and deleted
        // later.
        QVERIFY(!first || !first->isVisible());
        QVERIFY(popover->isVisible());

        QQuickItem* const button = findIn(popover->window(), QStringLiteral("onboarding.dismiss"));
        QVERIFY(button);
        // Emits the button's signal by name, so the test needs neither the button's C++ type nor
        // its position on the screen.
        QMetaObject::invokeMethod(button, "clicked");
        QVERIFY(!popover->isVisible());
        QVERIFY(state.hasSeenOnboarding());

        item.showOnboarding();
        // Once the hint has been dismissed it counts as seen, and a further request builds no
        // window at all.
        QVERIFY(!popover->window());
    }

    void hintPlacement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QPoint>("origin");
        const QRect screen(0, 0, 1920, 1080);
        Q_UNUSED(screen);
        // For a hint of 250 by 100. Centred on the item's middle, 1811, it would start at 1686 and
        // run past the right edge, so x is held at 1920 - 250 = 1670. y is the item's lower edge
        // plus a gap of 6: 24 + 6 = 30.
        QTest::newRow("below a tray at the top") << QRect(1800, 0, 24, 24) << QPoint(1670, 30);
        // Here centring fits: 911 - 125 = 786. There is no room below, so the hint sits above with
        // the same gap: 1056 - 100 - 6 = 950.
        QTest::newRow("above a tray at the bottom") << QRect(900, 1056, 24, 24) << QPoint(786, 950);
        // With an empty anchor there is nothing to centre on; the gap of 6 is kept from the top
        // and right edges instead: 1920 - 250 - 6 = 1664.
        QTest::newRow("no item geometry: top right") << QRect() << QPoint(1664, 6);
    }
    void hintPlacement()
    {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, origin);
        QCOMPARE(OnboardingPopover::placement(anchor, QSize(250, 100), QRect(0, 0, 1920, 1080)).origin, origin);
    }
};

QUELVAR_TEST(StatusBarControllerTest);
#include "StatusBarControllerTest.moc"
