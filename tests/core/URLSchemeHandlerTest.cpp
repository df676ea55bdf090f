/*
 * Follows addresses from the handler's entry points to their effect on the app state, the
 * notifications and the log. A test usually builds an AppStateFixture, attaches a URLSchemeHandler
 * to its state and passes it one address or a batch. Addresses given before attach() are held and
 * run when the state arrives. The clock and the time zone are handed in, so "until" times do not
 * depend on the machine running the tests. Texts are mostly compared as localisation keys, through
 * a global switch that is set before each test and reset after it.
 */
#include "core/Localization.h"
#include "core/URLSchemeHandler.h"
#include "foundation/LocalizedText.h"
#include "support/AppStateFixture.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

Q_DECLARE_METATYPE(std::optional<quelvar::Duration>)

namespace {

// The zone is fixed because its clock changes supply the skipped and repeated hours used in
// untilTime_data().
const QTimeZone kPrague("Europe/Prague");

// A time on the Prague clock. In the hour that comes twice in October this does not say which of
// the two is meant; utc() is used there.
Date prague(int year, int month, int day, int hour, int minute)
{
    return Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), kPrague));
}

// Picks out the notices about bad addresses in the order they were posted. Other notifications,
// such as the refusal by the battery gate, are left out, so an empty list means only that no
// address was reported as bad.
QStringList errorBodies(const AppStateFixture& f)
{
    QStringList bodies;
    for (const NotificationRequest& request : f.sim.notifications.requests()) {
        if (request.identifier == u"url-scheme-error")
            bodies.append(request.body);
    }
    return bodies;
}

// Names a moment without any clock change in the way, which the rows for the repeated hour need.
Date utc(int year, int month, int day, int hour, int minute)
{
    return Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc()));
}

} // namespace

class URLSchemeHandlerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With this on, a text reads as its key with its arguments in brackets, such as
    // "notification.url_scheme_error(error.url.invalid_time)", so the tests do not depend on a
    // translation.
    void init() { Localization::setPseudoLocalization(true); }
    // Qt Test runs this after a failed test too, so the global switch does not leak into the tests
    // that follow.
    void cleanup() { Localization::setPseudoLocalization(false); }

    void untilTime_data()
    {
        QTest::addColumn<Date>("now");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<Date>>("expected");
        const Date noon = prague(2024, 6, 10, 12, 0);
        QTest::newRow("later today") << noon << "13:05" << std::optional(prague(2024, 6, 10, 13, 5));
        QTest::newRow("earlier rolls over") << noon << "7:05" << std::optional(prague(2024, 6, 11, 7, 5));
        // The result must lie strictly after now; a time equal to now means the same time
        // tomorrow.
        QTest::newRow("exactly now rolls over") << noon << "12:00" << std::optional(prague(2024, 6, 11, 12, 0));
        // Neither field needs two digits: "07:5" is five past seven.
        QTest::newRow("leading zeros") << noon << "07:5" << std::optional(prague(2024, 6, 11, 7, 5));
        QTest::newRow("rollover across a month") << prague(2024, 6, 30, 23, 30) << "0:15" << std::optional(prague(2024, 7, 1, 0, 15));
        // Two fields of bare digits are required, up to 23 and up to 59. "-0:30" and "7:-0" are
        // listed because a plain number conversion gives 0 for them, which is in range; the sign
        // itself has to be refused.
        for (const char* bad : {"24:00", "12:60", "-1:30", "12", "12:", ":30", "12:30:00", "ab:cd", " 7:05", "7:05 ", "+7:05", "", "1.5:00", "-0:30", "-00:30", "7:-0", "7:-00", "7:+5"})
            QTest::addRow("invalid '%s'", bad) << noon << QString::fromLatin1(bad) << std::optional<Date>();
        // 02:00 to 03:00 on 31 March 2024 does not exist in Prague.
        QTest::newRow("skipped time still ahead") << prague(2024, 3, 31, 0, 30) << "2:30" << std::optional<Date>();
        // At 4:00 the clock has already gone past 2:30, so the time means tomorrow, when it
        // exists.
        QTest::newRow("skipped time already past") << prague(2024, 3, 31, 4, 0) << "2:30" << std::optional(prague(2024, 4, 1, 2, 30));
        // 2:30 is over for today, and tomorrow is the day that skips it. The answer is none, not a
        // shifted time or the day after.
        QTest::newRow("tomorrow skips it") << prague(2024, 3, 30, 23, 0) << "2:30" << std::optional<Date>();
        QTest::newRow("after the skip") << prague(2024, 3, 31, 0, 30) << "3:30" << std::optional(prague(2024, 3, 31, 3, 30));
        // 3:15 summer time is 01:15 UTC, while 2:30 with the winter offset would be 01:30 UTC and
        // seem to lie ahead. The clock reading decides: 2:30 comes before 3:15, so it means
        // tomorrow.
        QTest::newRow("skipped today, just after the gap") << prague(2024, 3, 31, 3, 15) << "2:30" << std::optional(prague(2024, 4, 1, 2, 30));
        // 02:00 to 03:00 on 27 October 2024 comes twice in Prague: at 00:00 and at 01:00 UTC.
        QTest::newRow("repeated time: its first moment") << prague(2024, 10, 27, 1, 0) << "2:45" << std::optional(utc(2024, 10, 27, 0, 45));
        // 00:50 UTC is 2:50 in summer time, so the first 2:45 at 00:45 UTC is over. The second, at
        // 01:45 UTC, is still ahead and wins over tomorrow.
        QTest::newRow("repeated time: between both") << utc(2024, 10, 27, 0, 50) << "2:45" << std::optional(utc(2024, 10, 27, 1, 45));
    }

    void untilTime()
    {
        QFETCH(Date, now);
        QFETCH(QString, text);
        QFETCH(std::optional<Date>, expected);
        QCOMPARE(URLSchemeHandler::parseUntilTime(text, now, kPrague), expected);
    }

    // Each bad address gives one log line with its message and one notification that names the
    // problem without the address's text; the rest of the batch still runs, and other schemes are
    // skipped without a word.
    void errorsAreReported()
    {
        AppStateFixture f;
        f.build();
        URLSchemeHandler handler(f.sim.clock, kPrague);
        handler.attach(f.state());
        LogCapture log;

        handler.open({QStringLiteral("mirtel://Activate"), QStringLiteral("https://example.org"),
                      QStringLiteral("MIRTEL://nothing"), QStringLiteral("mirtel:activate"),
                      QStringLiteral("mirtel://activate?duration=1e300"), QStringLiteral("mirtel://toggle?duration=inf"),
                      QStringLiteral("mirtel://activate?until=24:00"), QStringLiteral("mirtel://activate?profile=Home"),
                      QStringLiteral("mirtel://deactivate")});

        // The log messages and the problem keys below run in parallel, one pair for each bad
        // address in the order given to open().
        const QStringList messages{"Unknown command 'Activate'", "Unknown command ''",   "Invalid duration '1e300'",
                                   "Invalid duration 'inf'",     "Invalid time '24:00'", "Profile 'Home' not found"};
        const QStringList problems{"error.url.unknown_command", "error.url.unknown_command", "error.url.invalid_duration",
                                   "error.url.invalid_duration", "error.url.invalid_time", "error.url.profile_not_found"};
        QStringList expectedBodies;
        for (const QString& problem : problems)
            expectedBodies.append(QStringLiteral("notification.url_scheme_error(%1)").arg(problem));
        // Comparing whole lists also catches a notice too many, for instance one for a skipped
        // scheme.
        QCOMPARE(errorBodies(f), expectedBodies);
        const QStringList lines = log.texts(QStringLiteral("URLScheme"));
        // Has to come before the loop, which indexes messages by the position in lines; on a
        // mismatch the test returns here.
        QCOMPARE(lines.size(), messages.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i].startsWith(messages[i] + QStringLiteral(" in URL: mirtel:")), qPrintable(lines[i]));
        QCOMPARE(lines.constFirst(), QStringLiteral("Unknown command 'Activate' in URL: mirtel://Activate"));
        QVERIFY(!f->isActive());
    }

    // What each address does to a machine not held awake yet.
    void commands_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<bool>("active");
        // No value means that the duration is not compared, as in the rows that end inactive or
        // start a profile.
        QTest::addColumn<std::optional<Duration>>("duration");
        QTest::addColumn<bool>("profile");
        QTest::newRow("indefinite") << QStringList{"mirtel://activate"} << true << std::optional(Duration::indefinite()) << false;
        QTest::newRow("seconds") << QStringList{"mirtel://activate?duration=90"} << true << std::optional(Duration::custom(90)) << false;
        QTest::newRow("value-less item removes") << QStringList{"mirtel://activate?duration=60&duration"} << true
                                                 << std::optional(Duration::indefinite()) << false;
        QTest::newRow("until") << QStringList{"mirtel://activate?until=7:30"} << true
                               << std::optional(Duration::until(prague(2024, 6, 11, 7, 30))) << false;
        // The name comes from the built-in list, so the row holds whatever the first profile is
        // called.
        QTest::newRow("profile over duration") << QStringList{"mirtel://activate?duration=60&profile=" + Profile::defaultProfiles().constFirst().name}
                                               << true << std::optional<Duration>() << true;
        // Toggle does not look at the profile, so the session starts without one and without a
        // limit.
        QTest::newRow("toggle starts") << QStringList{"mirtel://toggle?profile=Work"} << true << std::optional(Duration::indefinite()) << false;
        // Both addresses go into one open() call: the second toggle has to see the session started
        // by the first and end it.
        QTest::newRow("toggle twice stops") << QStringList{"mirtel://toggle?duration=600", "mirtel://toggle?duration=600"} << false
                                            << std::optional<Duration>() << false;
        QTest::newRow("deactivate") << QStringList{"mirtel://activate?duration=600", "mirtel://deactivate"} << false
                                    << std::optional<Duration>() << false;
        // The first address is reported and passed over; the second still starts its 30 s.
        QTest::newRow("a bad one first") << QStringList{"mirtel://activate?duration=abc", "mirtel://activate?duration=30"} << true
                                         << std::optional(Duration::custom(30)) << false;
    }

    void commands()
    {
        QFETCH(QStringList, urls);
        QFETCH(bool, active);
        QFETCH(std::optional<Duration>, duration);
        QFETCH(bool, profile);
        AppStateFixture f;
        // At noon on 10 June, 7:30 has already passed, which is why the "until" row expects 11
        // June.
        f.sim.clock.setNow(prague(2024, 6, 10, 12, 0));
        f.build();
        URLSchemeHandler handler(f.sim.clock, kPrague);
        handler.attach(f.state());
        handler.open(urls);
        QCOMPARE(f->isActive(), active);
        if (duration)
            QCOMPARE(f->activeSessionDurationOverride(), duration);
        QCOMPARE(f->activeProfileID().has_value(), profile);
    }

    // The battery gate's refusal is its own notice, not a bad address.
    void refusedByTheBatteryGate()
    {
        AppStateFixture f;
        f.build();
        // The charge set below, 10, lies under the limit of 20, so the gate refuses an address
        // that is itself valid.
        f->setBatteryLimitEnabled(true);
        f->setBatteryLimitPercent(20);
        f.setBattery(10, false);
        URLSchemeHandler handler(f.sim.clock, kPrague);
        handler.attach(f.state());
        handler.handle(QStringLiteral("mirtel://activate?duration=90"));
        QVERIFY(!f->isActive());
        // The whole list is compared, so a second notice with the identifier for bad addresses
        // would fail here.
        QCOMPARE(f.notificationIDs(), QStringList{"battery-denied"});
    }

    // A profile is found by its name, its localisation key or its shown name; nothing else counts.
    void profileNames_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("found");
        // The rows below dereference localizationKey without a check, so the first default profile
        // has to carry one.
        const Profile builtIn = Profile::defaultProfiles().constFirst();
        QTest::newRow("stored name") << builtIn.name << true;
        QTest::newRow("key") << *builtIn.localizationKey << true;
        QTest::newRow("shown name") << L(*builtIn.localizationKey) << true;
        QTest::newRow("other case") << builtIn.name.toUpper() << false;
    }

    void profileNames()
    {
        QFETCH(QString, value);
        QFETCH(bool, found);
        AppStateFixture f;
        f.build();
        URLSchemeHandler handler(f.sim.clock, kPrague);
        handler.attach(f.state());
        // Encoding keeps spaces, '&' and letters outside ASCII in a name from breaking the query.
        // The result is pure ASCII, so fromLatin1() loses nothing.
        handler.handle(QStringLiteral("mirtel://activate?profile=") + QString::fromLatin1(QUrl::toPercentEncoding(value)));
        // A profile that is not found shows as an error notice, so the list must be empty exactly
        // when the row expects a match.
        QCOMPARE(errorBodies(f).isEmpty(), found);
    }

    // Addresses from the command line can arrive before the state object exists.
    void heldUntilAttached()
    {
        AppStateFixture f;
        f.build();
        URLSchemeHandler handler(f.sim.clock, kPrague);
        // Nothing is attached yet, so these addresses have nowhere to go and must wait. With the
        // loop below, kMaximumHeld + 1 addresses of our own scheme are handed over, one more than
        // may be held.
        handler.open({QStringLiteral("mirtel://nope"), QStringLiteral("other://x")});
        for (int i = 0; i < URLSchemeHandler::kMaximumHeld; ++i)
            handler.handle(QStringLiteral("mirtel://more"));
        QVERIFY(errorBodies(f).isEmpty());
        // Attaching runs what was held, so the errors appear now and not when the addresses came
        // in.
        handler.attach(f.state());
        const QStringList bodies = errorBodies(f);
        QCOMPARE(bodies.size(), URLSchemeHandler::kMaximumHeld);
        QCOMPARE(bodies.constFirst(), QStringLiteral("notification.url_scheme_error(error.url.unknown_command)"));
    }

    // The notice reads wholly in the user's language; only the log keeps its English.
    void theNoticeNamesTheProblemInTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("czech");
        QTest::newRow("unknown command") << QStringLiteral("mirtel://nope") << QStringLiteral("Odkaz nešlo otevřít: neznámý příkaz");
        QTest::newRow("invalid duration") << QStringLiteral("mirtel://activate?duration=-5") << QStringLiteral("Odkaz nešlo otevřít: neplatná doba trvání");
        QTest::newRow("invalid time") << QStringLiteral("mirtel://activate?until=25:00") << QStringLiteral("Odkaz nešlo otevřít: neplatný čas");
        QTest::newRow("unknown profile") << QStringLiteral("mirtel://activate?profile=Nikde") << QStringLiteral("Odkaz nešlo otevřít: profil nebyl nalezen");
        QTest::newRow("too long") << QString() << QStringLiteral("Odkaz nešlo otevřít: odkaz je příliš dlouhý");
    }
    void theNoticeNamesTheProblemInTheUsersLanguage()
    {
        QFETCH(QString, url);
        QFETCH(QString, czech);
        AppStateFixture f;
        f.build();
        URLSchemeHandler handler(f.sim.clock, kPrague);
        handler.attach(f.state());
        // init() has switched the keys on; here the real Czech text is wanted, so the switch goes
        // off before the language is set.
        Localization::setPseudoLocalization(false);
        Localization::updateBundle(AppLanguage::cs);
        LogCapture log;
        // The row without an address goes through refuseTooLong(), which takes a length and not
        // the address itself, and must end in the same kind of notice.
        if (url.isEmpty())
            handler.refuseTooLong(70000);
        else
            handler.handle(url);
        // The language is global. It goes back to English before the first check, because a
        // failing QCOMPARE returns at once and would leave later tests in Czech. The notice has
        // been posted by then and keeps its text.
        Localization::updateBundle(AppLanguage::en);
        QCOMPARE(errorBodies(f), QStringList{czech});
        // The log line stays English.
        QVERIFY(!log.texts(QStringLiteral("URLScheme")).value(0).contains(QStringLiteral("Odkaz")));
    }
};

QUELVAR_TEST(URLSchemeHandlerTest);
#include "URLSchemeHandlerTest.moc"
