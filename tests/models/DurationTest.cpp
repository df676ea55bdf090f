/*
 * Pins down how a duration is stored, compared, measured, titled and resolved to a clock time.
 * Many tests come in pairs: a _data slot fills a table and the slot of the same name runs once per
 * row, fetching columns by name, so names and types must match on both sides. Malformed JSON is
 * checked by the exact error it raises. Dates are built in UTC by one helper, and local times use
 * an explicit Prague zone or a scoped TZ, so results do not depend on the machine's zone.
 */
#include "foundation/LocalizedText.h"
#include "models/Duration.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>

#include <cmath>
#include <ctime>
#include <limits>

using namespace quelvar;

// Lets test-data columns carry these types through Qt's metatype system. The macro specialises a
// Qt template, so it has to stand at global scope with qualified names.
Q_DECLARE_METATYPE(quelvar::Duration)
Q_DECLARE_METATYPE(quelvar::Date)

namespace {

Date utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    // Qt::UTC fixes the instant; with local time the expected JSON seconds and the clock-change
    // rows would shift with the machine's zone.
    return Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC));
}

// The same message covers three inputs: no key at all, only unknown keys, and two known keys at
// once.
const QString kOneKey = QStringLiteral("Invalid number of keys found, expected one.");

} // namespace

class DurationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this after each test function and data row, even when a check failed and
    // returned early, so the switch made in titlesEveryCase cannot leak into later tests.
    void cleanup() { Localization::setPseudoLocalization(false); }

    void storesEveryCase_data()
    {
        QTest::addColumn<Duration>("duration");
        QTest::addColumn<QByteArray>("json");

        // A case without a payload is an object with the case name as its key and an empty object
        // as its value.
        QTest::newRow("15 minutes") << Duration::fifteenMinutes() << QByteArray(R"({"fifteenMinutes":{}})");
        QTest::newRow("30 minutes") << Duration::thirtyMinutes() << QByteArray(R"({"thirtyMinutes":{}})");
        QTest::newRow("1 hour") << Duration::oneHour() << QByteArray(R"({"oneHour":{}})");
        QTest::newRow("2 hours") << Duration::twoHours() << QByteArray(R"({"twoHours":{}})");
        QTest::newRow("4 hours") << Duration::fourHours() << QByteArray(R"({"fourHours":{}})");
        QTest::newRow("8 hours") << Duration::eightHours() << QByteArray(R"({"eightHours":{}})");
        QTest::newRow("12 hours") << Duration::twelveHours() << QByteArray(R"({"twelveHours":{}})");
        QTest::newRow("indefinite") << Duration::indefinite() << QByteArray(R"({"indefinite":{}})");
        // A payload sits under "_0" as a plain number of seconds and keeps its fraction, as the
        // next row shows.
        QTest::newRow("custom") << Duration::custom(2700) << QByteArray(R"({"custom":{"_0":2700}})");
        QTest::newRow("custom fraction") << Duration::custom(90.5) << QByteArray(R"({"custom":{"_0":90.5}})");
        // The payload counts seconds from 2001-01-01 00:00 UTC. 2025-03-30 is 8854 days later,
        // 8854 * 86400 = 764985600, and 06:05 adds 21900, which gives 765007500.
        QTest::newRow("until") << Duration::until(utc(2025, 3, 30, 6, 5)) << QByteArray(R"({"until":{"_0":765007500}})");
    }
    void storesEveryCase()
    {
        QFETCH(Duration, duration);
        QFETCH(QByteArray, json);

        // Both sides are parsed before comparing, so spacing and key order in the encoder's output
        // do not matter.
        QCOMPARE(QJsonDocument::fromJson(Json::encode(duration)), QJsonDocument::fromJson(json));
        // Decoding starts from the table's text, not from the encoder's output, so a mistake made
        // alike in both directions still shows.
        QCOMPARE(Json::decode<Duration>(json), duration);
    }

    void decodingCountsOnlyCaseKeys()
    {
        // An unknown key is not counted, so "note" leaves exactly one case key.
        QCOMPARE(Json::decode<Duration>(R"({"oneHour":{},"note":1})"), Duration::oneHour());
        // oneHour takes no payload, so the content of its object is ignored.
        QCOMPARE(Json::decode<Duration>(R"({"oneHour":{"_0":5}})"), Duration::oneHour());
    }

    void rejectsMalformedForms_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<DecodingError::Kind>("kind");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("description");

        using Kind = DecodingError::Kind;
        // The runner wraps each form in an array, so every path starts with the element's index.
        // Deeper failures append the case key and then "_0".
        const QStringList element{"Index 0"};
        QTest::newRow("no key") << QByteArray("{}") << Kind::typeMismatch << element << kOneKey;
        QTest::newRow("no case key") << QByteArray(R"({"week":{}})") << Kind::typeMismatch << element << kOneKey;
        // Case names are matched exactly, so OneHour counts as an unknown key.
        QTest::newRow("case key in the wrong case") << QByteArray(R"({"OneHour":{}})") << Kind::typeMismatch << element << kOneKey;
        QTest::newRow("two case keys") << QByteArray(R"({"oneHour":{},"twoHours":{},"note":1})") << Kind::typeMismatch
                                       << element << kOneKey;
        QTest::newRow("not an object") << QByteArray(R"("oneHour")") << Kind::typeMismatch << element
                                       << "Expected to decode Dictionary<String, Any> but found a string instead.";
        QTest::newRow("case value not an object") << QByteArray(R"({"oneHour":true})") << Kind::typeMismatch
                                                  << element + QStringList{"oneHour"}
                                                  << "Expected to decode Dictionary<String, Any> but found a bool instead.";
        // A missing payload is blamed on the object that should hold it, so the path stops at
        // "custom". A payload of the wrong type is blamed on "_0" itself, as in the next row.
        QTest::newRow("custom without seconds") << QByteArray(R"({"custom":{}})") << Kind::keyNotFound
                                                << element + QStringList{"custom"} << "No value associated with key \"_0\".";
        QTest::newRow("custom seconds as text") << QByteArray(R"({"custom":{"_0":"45"}})") << Kind::typeMismatch
                                                << element + QStringList{"custom", "_0"}
                                                << "Expected to decode Double but found a string instead.";
        QTest::newRow("until as text") << QByteArray(R"({"until":{"_0":"2025-03-30"}})") << Kind::typeMismatch
                                       << element + QStringList{"until", "_0"}
                                       << "Expected to decode Double but found a string instead.";
    }
    void rejectsMalformedForms()
    {
        QFETCH(QByteArray, json);
        QFETCH(DecodingError::Kind, kind);
        QFETCH(QStringList, path);
        QFETCH(QString, description);

        try {
            Json::decode<QList<Duration>>('[' + json + ']');
            // QFAIL returns from the test, so input that decodes without an error cannot pass
            // unnoticed.
            QFAIL("decoded a malformed duration");
        } catch (const DecodingError& error) {
            QCOMPARE(DecodingError::kindName(error.kind()), DecodingError::kindName(kind));
            QCOMPARE(error.codingPath(), path);
            QCOMPARE(error.description(), description);
        }
    }

    void comparesPayloadsAsNumbers()
    {
        const double nan = std::nan("");
        // Payloads follow floating-point equality, so a NaN duration is not even equal to itself.
        QVERIFY(Duration::custom(nan) != Duration::custom(nan));
        QCOMPARE(Duration::custom(-0.0), Duration::custom(0.0));
        // The two zeros compare equal, so they must hash alike; otherwise a QSet could hold both.
        QCOMPARE(qHash(Duration::custom(-0.0)), qHash(Duration::custom(0.0)));
        // The case is part of the identity: an hour given as 3600 custom seconds is not the
        // oneHour preset, though both last equally long.
        QVERIFY(Duration::custom(3600) != Duration::oneHour());
        QVERIFY(Duration::custom(0) != Duration::until(Date(0)));

        const QList<Duration> presets = Duration::menuPresets();
        QSet<Duration> distinct(presets.begin(), presets.end());
        distinct += {Duration::custom(0.0), Duration::custom(-0.0), Duration::until(Date(0)), Duration::until(Date(-0.0))};
        // Twelve values go in: eight presets, two custom zeros and two until zeros. Each pair of
        // zeros collapses into one entry, so 8 + 1 + 1 = 10 remain.
        QCOMPARE(distinct.size(), 10);
    }

    void lastsFromNow()
    {
        const Date now = utc(2025, 6, 1, 12, 0);
        QCOMPARE(Duration::oneHour().timeInterval(now), 3600.0);
        QCOMPARE(Duration::twelveHours().timeInterval(now), 43200.0);
        // No value means no end, which a caller must keep apart from 0.0, an end already reached.
        QCOMPARE(Duration::indefinite().timeInterval(now), std::nullopt);
        // A custom length is passed through unclamped, even when negative. Only an until date is
        // measured against now, and there a past or NaN date gives 0.
        QCOMPARE(Duration::custom(-5).timeInterval(now), -5.0);
        QCOMPARE(Duration::until(now + 90.5).timeInterval(now), 90.5);
        QCOMPARE(Duration::until(now).timeInterval(now), 0.0);
        QCOMPARE(Duration::until(now - 60).timeInterval(now), 0.0);
        QCOMPARE(Duration::until(Date(std::nan(""))).timeInterval(now), 0.0);
    }

    void formatsIntervals_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");

        // Seconds appear only below one minute, and fractions are cut rather than rounded, so 59.9
        // gives 59s.
        QTest::newRow("zero") << 0.0 << "0s";
        QTest::newRow("fraction dropped") << 59.9 << "59s";
        QTest::newRow("one minute") << 60.0 << "1m";
        QTest::newRow("seconds dropped beside minutes") << 125.0 << "2m";
        QTest::newRow("45 minutes") << 2700.0 << "45m";
        QTest::newRow("just under an hour") << 3599.0 << "59m";
        QTest::newRow("one hour") << 3600.0 << "1h";
        // 3659 s is 1 h 0 min 59 s: the seconds are dropped and a zero minute part is left out.
        QTest::newRow("seconds dropped beside hours") << 3659.0 << "1h";
        QTest::newRow("hour and a minute") << 3660.0 << "1h 1m";
        QTest::newRow("hour and a half") << 5400.0 << "1h 30m";
        QTest::newRow("a day") << 86400.0 << "24h";
        QTest::newRow("NaN") << std::nan("") << "0s";
        QTest::newRow("negative") << -90.0 << "0s";
        QTest::newRow("negative fraction") << -0.5 << "0s";
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "0s";
        // The double just below 2^63 is 9223372036854774784. Taking off 2562047788015215 full
        // hours leaves 784 s, which is 13 minutes.
        QTest::newRow("largest that fits") << std::nextafter(9223372036854775808.0, 0.0) << "2562047788015215h 13m";
        // From 2^63 on, the value is held at the largest 64-bit integer, 9223372036854775807. The
        // remainder after the full hours is then 1807 s, so 30 minutes.
        QTest::newRow("2^63 saturates") << 9223372036854775808.0 << "2562047788015215h 30m";
        QTest::newRow("1e300 saturates") << 1e300 << "2562047788015215h 30m";
        QTest::newRow("infinity saturates") << std::numeric_limits<double>::infinity() << "2562047788015215h 30m";
    }
    void formatsIntervals()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(Duration::formatInterval(seconds), text);
    }

    void formatsMinutes_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("text");

        QTest::newRow("zero") << qint64(0) << "0m";
        QTest::newRow("45") << qint64(45) << "45m";
        QTest::newRow("59") << qint64(59) << "59m";
        // Unlike formatInterval, a zero minute part stays: 60 minutes read "1h 0m", not "1h".
        QTest::newRow("an hour keeps its minutes") << qint64(60) << "1h 0m";
        QTest::newRow("125") << qint64(125) << "2h 5m";
        QTest::newRow("a day") << qint64(1440) << "24h 0m";
    }
    void formatsMinutes()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, text);
        QCOMPARE(Duration::formatMinutes(minutes), text);
    }

    void titlesEveryCase()
    {
        // Titles now come out as their keys with any arguments in brackets, so the checks do not
        // depend on a translation.
        Localization::setPseudoLocalization(true);
        QStringList presets;
        for (const Duration& duration : Duration::menuPresets())
            presets.append(duration.menuTitle());
        QCOMPARE(presets, QStringList({"duration.15min", "duration.30min", "duration.1h", "duration.2h", "duration.4h",
                                       "duration.8h", "duration.12h", "duration.indefinite"}));
        // A custom length has no key of its own; its title is the formatted interval.
        QCOMPARE(Duration::custom(2700).menuTitle(), QStringLiteral("45m"));

        // The time of day in the process's zone, summer and winter.
        const test::ScopedEnvironmentVariable prague("TZ", "Europe/Prague");
        // 06:05 UTC is 08:05 in July at UTC+2; the January row adds one hour only, 22:30 to 23:30.
        QCOMPARE(Duration::until(utc(2025, 7, 1, 6, 5)).menuTitle(), QStringLiteral("duration.until(08:05)"));
        QCOMPARE(Duration::until(utc(2025, 1, 15, 22, 30)).menuTitle(), QStringLiteral("duration.until(23:30)"));
    }

    void resolvesTheNextTimeOfDay_data()
    {
        QTest::addColumn<Date>("picked");
        QTest::addColumn<Date>("now");
        QTest::addColumn<Date>("expected");

        // Times in UTC; Prague is UTC+1 in winter and UTC+2 in summer. On 2025-03-30 its clocks
        // jump from 02:00 to 03:00, on 2025-10-26 they fall back from 03:00 to 02:00.
        const Date at0830 = utc(2025, 1, 10, 7, 30, 45); // 08:30:45 in winter; the seconds are not used
        QTest::newRow("later today") << at0830 << utc(2025, 6, 1, 6, 0) << utc(2025, 6, 1, 6, 30);
        // The result must lie strictly after now, so a time equal to now moves on to the next day.
        QTest::newRow("exactly now: tomorrow") << at0830 << utc(2025, 6, 1, 6, 30) << utc(2025, 6, 2, 6, 30);
        QTest::newRow("passed: tomorrow") << at0830 << utc(2025, 6, 1, 7, 0) << utc(2025, 6, 2, 6, 30);
        // The picked time is 00:15 in Prague. Now is 23:50 on 1 June there, so the next 00:15 is
        // 25 minutes away, on the following local day.
        QTest::newRow("after midnight") << utc(2025, 1, 10, 23, 15) << utc(2025, 6, 1, 21, 50) << utc(2025, 6, 1, 22, 15);

        const Date at0230 = utc(2025, 1, 10, 1, 30);
        // 02:30 does not exist on this day, so the result is 03:00 summer time, 01:00 UTC.
        QTest::newRow("skipped time: end of the gap") << at0230 << utc(2025, 3, 29, 23, 0) << utc(2025, 3, 30, 1, 0);
        QTest::newRow("after the gap: next day") << at0230 << utc(2025, 3, 30, 1, 10) << utc(2025, 3, 31, 0, 30);
        QTest::newRow("repeated time: first") << at0230 << utc(2025, 10, 25, 23, 0) << utc(2025, 10, 26, 0, 30);
        // Now is 02:45 summer time, past the first 02:30. The clock shows 02:30 again in winter
        // time, at 01:30 UTC, and that second one is taken.
        QTest::newRow("repeated time: second") << at0230 << utc(2025, 10, 26, 0, 45) << utc(2025, 10, 26, 1, 30);
        QTest::newRow("after both: next day") << at0230 << utc(2025, 10, 26, 1, 45) << utc(2025, 10, 27, 1, 30);
    }
    void resolvesTheNextTimeOfDay()
    {
        QFETCH(Date, picked);
        QFETCH(Date, now);
        QFETCH(Date, expected);
        const QTimeZone prague("Europe/Prague");
        // Stops here if the system has no data for this zone, before the wrong times could be
        // mistaken for a fault in the resolution.
        QVERIFY(prague.isValid());
        QCOMPARE(Duration::resolveTargetTime(picked, now, prague).toIsoString(), expected.toIsoString());
    }

    void unreadableNowFallsBackToThePickedDate()
    {
        const QTimeZone prague("Europe/Prague");
        const Date picked = utc(2025, 1, 10, 7, 30);
        // Both results agree with a plain "picked is later than now" test: it is false for NaN,
        // which adds a day of 86400 s, and true for -1e300, which keeps the picked date.
        QCOMPARE(Duration::resolveTargetTime(picked, Date(std::nan("")), prague), picked + 86400);
        QCOMPARE(Duration::resolveTargetTime(picked, Date(-1e300), prague), picked);
    }
};

QUELVAR_TEST(DurationTest);
#include "DurationTest.moc"
