/*
 * Drives the custom-duration model with a hand-set clock and a fixed time zone, and compares what
 * it hands over on activation. A test builds a `Sheet`, sets the mode and the entries as text or
 * numbers, calls `activate()` and reads the recorded durations. The minutes tests cover which
 * entries are accepted and the wording beside them. The clock-time tests cover rollover to
 * tomorrow and the two clock changes of 2024, where the model must agree with
 * `URLSchemeHandler::parseUntilTime`. Localization is state shared across tests, so a test that
 * changes the language puts English back itself.
 */
#include "core/Localization.h"
#include "core/URLSchemeHandler.h"
#include "foundation/Clock.h"
#include "foundation/LocalizedText.h"
#include "support/TestRegistry.h"
#include "views/CustomDurationSheetModel.h"

#include <QTest>

using namespace quelvar;

namespace {

// A fixed zone with daylight saving keeps the results independent of the zone of the machine
// running the tests.
const QTimeZone kPrague("Europe/Prague");

// Turns a Prague wall-clock time in 2024 into a moment: `prague(6, 10, 12, 0)` is 10:00 UTC, as
// summer time is two hours ahead. A time the clock shows twice is ambiguous here, so those rows
// use UTC instead.
Date prague(int month, int day, int hour, int minute)
{
    return Date::fromQDateTime(QDateTime(QDate(2024, month, day), QTime(hour, minute), kPrague));
}

// The sheet with the clock at `now`, recording what it hands over.
struct Sheet {
    explicit Sheet(Date now)
        : clock(now)
        , model(clock, kPrague)
    {
        // The callback captures `this`, so a `Sheet` has to stay where it was built; a copy's
        // model would still append to the first one's list.
        model.setOnActivate([this](const Duration& duration) { activated.append(duration); });
    }

    // Declared before `model`, since members are initialised in declaration order and the model is
    // constructed from this clock.
    ManualClock clock;
    CustomDurationSheetModel model;
    QList<Duration> activated;
};

} // namespace

class CustomDurationSheetModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With pseudo-localization on, a text reads as its key with the arguments in brackets, such as
    // `custom.until_tomorrow(07:05)`, so the tests can check the arguments without depending on a
    // translation.
    void init() { Localization::setPseudoLocalization(true); }
    void cleanup() { Localization::setPseudoLocalization(false); }

    void minutes_data()
    {
        QTest::addColumn<QString>("text");
        // An empty optional means the entry is refused; otherwise it holds the minutes times 60,
        // so "1.5" gives 90.
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::newRow("an hour") << "60" << std::optional(3600.0);
        QTest::newRow("fraction") << "1.5" << std::optional(90.0);
        QTest::newRow("a day, the most") << "1440" << std::optional(86400.0);
        // Near misses sit beside plain nonsense: "1440.5" is just over the limit, "1e300" is a
        // finite number far over it, and "1e400" is too large for a double.
        for (const char* bad : {"0", "-5", "", "abc", "1,5", " 30", "30 ", "inf", "nan", "1e400", "1440.5", "100000", "5259601", "1e300"})
            QTest::addRow("'%s' disables", bad) << QString::fromLatin1(bad) << std::optional<double>();
    }

    void minutes()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, seconds);
        Sheet sheet(prague(6, 10, 12, 0));
        sheet.model.setMode(QStringLiteral("duration"));
        sheet.model.setCustomMinutes(text);
        QCOMPARE(sheet.model.isActivateDisabled(), !seconds);
        // A refused entry is marked, so the note under the field says why Activate is dimmed.
        QCOMPARE(sheet.model.minutesRefused(), !seconds);
        // Called for refused entries too: the model itself must hand over nothing, even if
        // something calls it while the button is dimmed.
        sheet.model.activate();
        if (seconds)
            QCOMPARE(sheet.activated, QList<Duration>{Duration::custom(*seconds)});
        else
            QVERIFY(sheet.activated.isEmpty());
    }

    // The word after the field takes the form its number asks for, in each language.
    void minutesUnitAgreesWithTheNumber_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unit");
        // Czech has three forms here: 1 takes "minuta", 2 and 4 take "minuty", 5 and up take
        // "minut", with 21 following 5 and not 1. The fraction 1.5 shares "minuty", and an empty
        // field falls back to "minut".
        const struct {
            const char* text;
            const char* english;
            const char* czech;
        } rows[] = {{"1", "minute", "minuta"}, {"2", "minutes", "minuty"}, {"4", "minutes", "minuty"}, {"5", "minutes", "minut"},
                    {"21", "minutes", "minut"}, {"60", "minutes", "minut"}, {"1.5", "minutes", "minuty"}, {"", "minutes", "minut"}};
        for (const auto& row : rows) {
            QTest::addRow("en '%s'", row.text) << AppLanguage::en << QString::fromLatin1(row.text) << QString::fromUtf8(row.english);
            QTest::addRow("cs '%s'", row.text) << AppLanguage::cs << QString::fromLatin1(row.text) << QString::fromUtf8(row.czech);
        }
    }
    void minutesUnitAgreesWithTheNumber()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, text);
        QFETCH(QString, unit);
        // `init()` turned pseudo-localization on; the real words are wanted here.
        Localization::setPseudoLocalization(false);
        Localization::updateBundle(language);
        Sheet sheet(prague(6, 10, 12, 0));
        sheet.model.setMode(QStringLiteral("duration"));
        sheet.model.setCustomMinutes(text);
        const QString shown = sheet.model.minutesUnit();
        // English comes back before the comparison because a failing QCOMPARE returns at once, and
        // `cleanup()` does not reset the language.
        Localization::updateBundle(AppLanguage::en);
        QCOMPARE(shown, unit);
    }

    // The note under the field names what it takes, in each language; each number stays on one
    // line with its unit.
    void boundsAreSaid_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("bounds");
        QTest::newRow("en") << AppLanguage::en << QStringLiteral("Enter more than 0 and at most 1440\u00A0minutes (24\u00A0hours).");
        QTest::newRow("cs") << AppLanguage::cs << QStringLiteral("Zadejte víc než 0 a nejvýše 1440\u00A0minut (24\u00A0hodin).");
    }
    void boundsAreSaid()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, bounds);
        Localization::setPseudoLocalization(false);
        Localization::updateBundle(language);
        const QString shown = CustomDurationSheetModel::minutesBounds();
        Localization::updateBundle(AppLanguage::en);
        QCOMPARE(shown, bounds);
    }

    // Opens in the until mode, an hour ahead, with "60" minutes waiting; switching keeps both.
    void opensAnHourAheadAndKeepsEntries()
    {
        Sheet sheet(prague(6, 10, 12, 20));
        QCOMPARE(sheet.model.mode(), QStringLiteral("until"));
        QCOMPARE(sheet.model.customMinutes(), QStringLiteral("60"));
        QCOMPARE(sheet.model.targetHour(), 13);
        QCOMPARE(sheet.model.targetMinute(), 20);
        QVERIFY(!sheet.model.didRollOverToTomorrow());
        QVERIFY(!sheet.model.isActivateDisabled());

        // 9:00 has already passed at 12:20, so this entry also shows that a time meaning tomorrow
        // leaves Activate enabled.
        sheet.model.setTargetHour(9);
        sheet.model.setMode(QStringLiteral("duration"));
        sheet.model.setCustomMinutes(QStringLiteral("abc"));
        QVERIFY(sheet.model.isActivateDisabled());
        sheet.model.setMode(QStringLiteral("until"));
        // The refused "abc" is still stored but counts only in the duration mode.
        QVERIFY(!sheet.model.isActivateDisabled());
        QCOMPARE(sheet.model.targetHour(), 9);
        sheet.model.setMode(QStringLiteral("duration"));
        QCOMPARE(sheet.model.customMinutes(), QStringLiteral("abc"));
    }

    void lateEveningOpensOnTomorrow()
    {
        // An hour after 23:30 is 00:30 on the next day, so the default itself rolls over.
        Sheet sheet(prague(6, 10, 23, 30));
        QVERIFY(sheet.model.didRollOverToTomorrow());
        QCOMPARE(sheet.model.rolloverText(), QStringLiteral("custom.until_tomorrow(00:30)"));
    }

    // A time already passed today means tomorrow, shown as a hint; the date handed over is
    // resolved when Activate is pressed, not when the hint was drawn.
    void untilRollsOverAtPress()
    {
        Sheet sheet(prague(6, 10, 12, 0));
        sheet.model.setTargetHour(7);
        sheet.model.setTargetMinute(5);
        QVERIFY(sheet.model.didRollOverToTomorrow());
        QCOMPARE(sheet.model.rolloverText(), QStringLiteral("custom.until_tomorrow(07:05)"));

        sheet.model.setTargetHour(12);
        sheet.model.setTargetMinute(30);
        QVERIFY(!sheet.model.didRollOverToTomorrow());
        QVERIFY(sheet.model.rolloverText().isEmpty());
        // Moves the clock 2700 seconds, to 12:45. The picked 12:30 was still ahead when set and is
        // now past, so activation must give 11 June.
        sheet.clock.advance(45 * 60);
        sheet.model.activate();
        QCOMPARE(sheet.activated, QList<Duration>{Duration::until(prague(6, 11, 12, 30))});
    }

    // On the day the clock skips 02:00–03:00 a picked 02:30 still resolves to a real moment.
    void skippedHour()
    {
        Sheet sheet(prague(3, 31, 0, 30));
        sheet.model.setTargetHour(2);
        sheet.model.setTargetMinute(30);
        sheet.model.activate();
        // Checked first, because `constFirst()` below needs a list that is not empty.
        QCOMPARE(sheet.activated.size(), 1);
        const Date until = *sheet.activated.constFirst().untilDate();
        // The exact moment is left open; it only has to lie ahead and less than a day away.
        QVERIFY(until > sheet.clock.now());
        QVERIFY(until - sheet.clock.now() < 86400);
    }

    // Around a clock change the panel starts the session a link with the same time would start.
    void agreesWithTheLink_data()
    {
        QTest::addColumn<Date>("now");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<Date>("expected");
        // Names a moment without ambiguity, which Prague time cannot do for 02:45 on 27 October.
        const auto utc = [](int month, int day, int hour, int minute) {
            return Date::fromQDateTime(QDateTime(QDate(2024, month, day), QTime(hour, minute), QTimeZone::utc()));
        };
        // 31 March 2024 skips 02:00–03:00 in Prague; 27 October shows it twice (00:00 and 01:00 UTC).
        QTest::newRow("skipped today, just after the gap") << prague(3, 31, 3, 15) << 2 << 30 << prague(4, 1, 2, 30);
        // At 01:00 both passes of 02:45 lie ahead, and the earlier one, 00:45 UTC in summer time,
        // is expected.
        QTest::newRow("repeated time: its first moment") << prague(10, 27, 1, 0) << 2 << 45 << utc(10, 27, 0, 45);
        // 00:50 UTC is 02:50 on the first pass, five minutes after the first 02:45, so the second
        // one at 01:45 UTC is next.
        QTest::newRow("repeated time: between both") << utc(10, 27, 0, 50) << 2 << 45 << utc(10, 27, 1, 45);
    }
    void agreesWithTheLink()
    {
        QFETCH(Date, now);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(Date, expected);
        Sheet sheet(now);
        sheet.model.setMode(QStringLiteral("until"));
        sheet.model.setTargetHour(hour);
        sheet.model.setTargetMinute(minute);
        sheet.model.activate();
        QCOMPARE(sheet.activated, QList<Duration>{Duration::until(expected)});
        // Only the minute is padded to two digits, giving "2:30".
        const QString link = QStringLiteral("%1:%2").arg(hour).arg(minute, 2, 10, QLatin1Char('0'));
        // The parser gets the same `now` and zone as the sheet, so a difference can only come from
        // how each resolves the time.
        QCOMPARE(URLSchemeHandler::parseUntilTime(link, now, kPrague), std::optional(expected));
    }
};

QUELVAR_TEST(CustomDurationSheetModelTest);
#include "CustomDurationSheetModelTest.moc"
