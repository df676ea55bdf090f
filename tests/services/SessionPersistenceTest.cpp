/*
 * Checks what SessionPersistence writes into UserDefaults for a session and what it reads back
 * after a restart, a failed write, a damaged value or a changed clock. A record goes from save()
 * into several keys in memory, from there to the file at a flush, and back through load() once the
 * store is reopened. Many tests alter a single key between save() and load() to show how far the
 * damage spreads. Times come from a ManualClock, so ages are exact. Two tests build their store
 * themselves, because they replace the function that writes the file.
 */
#include "foundation/Clock.h"
#include "services/SessionPersistence.h"
#include "support/LogCapture.h"
#include "support/TemporaryUserDefaults.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <limits>
#include <memory>

using namespace quelvar;
using SavedSession = SessionPersistence::SavedSession;

namespace {

// In the form save() writes, upper case with hyphens: one test compares the stored text with this
// string directly.
const QString kProfileIdText = QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301");

// The names of the keys that hold one record. Four are passed to save() and load(); the others are
// made from the timestamp key, so two families stay apart as long as their timestamp keys differ.
struct Family {
    QString timestamp;
    QString duration;
    QString reasons;
    // Despite the ending of its name, this key holds the profile's id. The name to show is kept
    // under the timestamp key with ".profileName" added.
    QString profile;

    // The order matters: storedKeysOf() keeps it, and the tests compare its result with this list
    // as a whole.
    QStringList allKeys() const
    {
        return {timestamp, duration, reasons, profile, timestamp + ".settings", timestamp + ".profileName",
                timestamp + ".durationOverride", timestamp + ".boot"};
    }
};

// The names differ from the suspended family in their prefix only. The settings of this record,
// for example, lie under "activeSession.timestamp.settings".
const Family kActive{"activeSession.timestamp", "activeSession.duration", "activeSession.reasons",
                     "activeSession.profileName"};
const Family kSuspended{"suspendedSession.timestamp", "suspendedSession.duration", "suspendedSession.reasons",
                        "suspendedSession.profileName"};

// Sets each optional part, so that saving it fills all eight keys of a family. That makes it the
// record to store first when a test looks for leftovers.
SavedSession fullRecord(Date timestamp)
{
    SessionSettings settings;
    settings.duration = Duration::twoHours();
    settings.batteryLimitPercent = 35;
    // Exactly representable in binary, so the value can be compared for equality after its way
    // through the store.
    settings.heartbeatPipVolume = 0.75f;

    SavedSession session;
    session.timestamp = timestamp;
    // The half second shows whether an end time keeps its fraction when it is stored and read
    // back.
    session.duration = Duration::until(timestamp + 5400.5);
    session.reasons = {ActivationReason::timer, ActivationReason::trustedNetwork};
    session.profileID = QUuid::fromString(kProfileIdText);
    session.settings = settings;
    session.profileName = QStringLiteral("Prezentace");
    session.durationOverride = Duration::custom(2700);
    return session;
}

// Only a timestamp and a reason. Saving it over a full record must remove the keys of the parts it
// lacks.
SavedSession minimalRecord(Date timestamp)
{
    SavedSession session;
    session.timestamp = timestamp;
    session.reasons = {ActivationReason::manual};
    return session;
}

// A settings domain on disk, a wall clock and the persistence over them; relaunch() reads the file
// again as the next start of the program would.
struct Fixture {
    // The store and the clock come before the persistence built over them, and are destroyed after
    // it.
    test::TemporaryUserDefaults store;
    ManualClock clock;
    std::unique_ptr<SessionPersistence> persistence = std::make_unique<SessionPersistence>(store.defaults(), clock);

    // Asks the store at each call and keeps no reference, so it is right after relaunch() as well.
    UserDefaults& defaults() { return store.defaults(); }

    void save(const SavedSession& session, const Family& family)
    {
        persistence->save(session, family.timestamp, family.duration, family.reasons, family.profile);
    }
    // Reads a record whatever its age. Expiry belongs to loadActiveSession(), which the tests call
    // separately.
    std::optional<SavedSession> load(const Family& family) const
    {
        return persistence->load(family.timestamp, family.duration, family.reasons, family.profile);
    }
    void relaunch()
    {
        // The old persistence is destroyed before the store is reopened, so nothing still works on
        // the settings it was built over. The clock stays, so the new one starts at the time the
        // test has reached.
        persistence.reset();
        persistence = std::make_unique<SessionPersistence>(store.reopen(), clock);
    }
    QStringList storedKeysOf(const Family& family)
    {
        QStringList stored;
        for (const QString& key : family.allKeys()) {
            if (defaults().contains(key))
                stored.append(key);
        }
        return stored;
    }
};

} // namespace

// Lets a SavedSession be used as a test data column. The macro must stand at global scope and
// before the first use of the type in a column.
Q_DECLARE_METATYPE(quelvar::SessionPersistence::SavedSession)

class SessionPersistenceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordRoundTripsUnderItsFamily_data()
    {
        QTest::addColumn<bool>("suspended");
        QTest::newRow("active") << false;
        QTest::newRow("suspended") << true;
    }
    void recordRoundTripsUnderItsFamily()
    {
        QFETCH(bool, suspended);
        const Family& family = suspended ? kSuspended : kActive;
        const Family& other = suspended ? kActive : kSuspended;

        Fixture fixture;
        const SavedSession full = fullRecord(fixture.clock.now());
        fixture.save(full, family);
        // A record with a very different timestamp under the other family: if the two families
        // shared a key, one of the comparisons below would fail.
        fixture.save(minimalRecord(Date(1.0)), other);
        QCOMPARE(fixture.storedKeysOf(family), family.allKeys());
        // The id is stored as plain text in its upper-case form, not as encoded data.
        QCOMPARE(fixture.defaults().string(family.profile), std::optional<QString>(kProfileIdText));

        fixture.relaunch();
        QCOMPARE(fixture.load(family), std::optional<SavedSession>(full));

        // A later record without the optional parts leaves nothing of the earlier one behind.
        const SavedSession minimal = minimalRecord(fixture.clock.now() + 60);
        fixture.save(minimal, family);
        // The comparison covers the optional parts too, so a duration or profile left from the
        // full record would show here.
        QCOMPARE(fixture.load(family), std::optional<SavedSession>(minimal));

        if (suspended)
            fixture.persistence->clearSuspendedSession();
        else
            fixture.persistence->clearActiveSession();
        QCOMPARE(fixture.storedKeysOf(family), QStringList());
        QVERIFY(!fixture.load(family));
        // Clearing one family must leave the other as it was saved.
        QCOMPARE(fixture.load(other), std::optional<SavedSession>(minimalRecord(Date(1.0))));
    }

    void recordReachesTheFileWhole_data()
    {
        QTest::addColumn<int>("writesBeforeFailing");
        QTest::newRow("the first write fails") << 0;
        // A record that goes out in one write succeeds in this row and the two below. One written
        // key by key would break off after one, three or six keys and leave a mixed file.
        QTest::newRow("the second write fails") << 1;
        QTest::newRow("the fourth write fails") << 3;
        QTest::newRow("the seventh write fails") << 6;
    }
    void recordReachesTheFileWhole()
    {
        QFETCH(int, writesBeforeFailing);
        int attempts = 0;
        // Unlimited at first, so that the earlier record certainly reaches the file.
        int allowed = std::numeric_limits<int>::max();
        // Counts each attempt, then spends the budget. With allowed at 1, the first call finds 1,
        // lowers it to 0 and writes; the second finds 0 and fails.
        test::TemporaryUserDefaults store([&](const QString& path, const QByteArray& contents, QString& error) {
            ++attempts;
            if (allowed-- <= 0) {
                error = QStringLiteral("disk full");
                return false;
            }
            return UserDefaults::writeFileAtomically(path, contents, error);
        });
        ManualClock clock;
        // The earlier record has settings, a profile id and an override that the later one lacks,
        // and the two names differ. A mixture of both equals neither.
        const SavedSession earlier = fullRecord(clock.now() - 3600);
        SavedSession later = minimalRecord(clock.now());
        later.duration = Duration::oneHour();
        later.profileName = QStringLiteral("Noc");

        auto persistence = std::make_unique<SessionPersistence>(store.defaults(), clock);
        // Captures the pointer variable by reference, so after the restart below it reads through
        // the new persistence.
        const auto load = [&] {
            return persistence->load(kActive.timestamp, kActive.duration, kActive.reasons, kActive.profile);
        };
        persistence->save(earlier, kActive.timestamp, kActive.duration, kActive.reasons, kActive.profile);
        // Puts the earlier record on disk before writes begin to fail. This is what a crash would
        // have to fall back on.
        store->flush();

        // Every change is flushed as soon as it is announced, as a listener that needs its own change
        // on disk at once would: a record written key by key would reach the file in pieces.
        QObject::connect(&store.defaults(), &UserDefaults::valueChanged, [&] { store->flush(); });
        // Starts the count afresh, so that it covers the save below only.
        attempts = 0;
        allowed = writesBeforeFailing;
        test::LogCapture log;
        persistence->save(later, kActive.timestamp, kActive.duration, kActive.reasons, kActive.profile);
        // Reads from memory, so the later record is there even in the row where the file could not
        // be written.
        QCOMPARE(load(), std::optional<SavedSession>(later));
        // Only a budget of 0 can fail, since the whole record costs a single write.
        const bool failed = writesBeforeFailing == 0;
        if (!failed)
            QCOMPARE(attempts, 1); // the whole record in one write
        // Each failed attempt is logged, and the values stay in memory.
        QCOMPARE(log.texts(QStringLiteral("UserDefaults")).size(), failed ? attempts : 0);

        // What a crash now would leave for the next start: one record or the other, never a mix.
        {
            // Opens the same file independently. The store above still holds the later record in
            // memory and would hide what is really on disk.
            UserDefaults onDisk(store.filePath());
            QCOMPARE(SessionPersistence(onDisk, clock).load(kActive.timestamp, kActive.duration, kActive.reasons, kActive.profile),
                     std::optional<SavedSession>(failed ? earlier : later));
        }

        // Once the disk takes writes again, the next flush brings the file up to date.
        allowed = std::numeric_limits<int>::max();
        store->flush();
        persistence.reset();
        persistence = std::make_unique<SessionPersistence>(store.reopen(), clock);
        // The store was reopened from its file, so this shows that the retried write arrived there
        // and that the failed one had not been forgotten.
        QCOMPARE(load(), std::optional<SavedSession>(later));
    }

    // The session is saved at every decision and every heartbeat; only a record that says
    // something the stored one does not is written.
    void aRecordThatSaysNothingNewIsNotWritten_data()
    {
        QTest::addColumn<SavedSession>("stored");
        QTest::addColumn<SavedSession>("later");
        QTest::addColumn<bool>("written");
        const Date start = ManualClock().now();
        // A countdown seen "elapsed" seconds after the start with "left" seconds to go. It ends at
        // elapsed + left, and that sum decides whether a later record says something new.
        const auto countdown = [&](double elapsed, double left) {
            SavedSession session = minimalRecord(start + elapsed);
            session.reasons = {ActivationReason::timer};
            session.duration = Duration::custom(left);
            return session;
        };
        SavedSession full = fullRecord(start);
        // Only the timestamp moves. The duration is a fixed end time and the other parts are
        // copies, so nothing new is said.
        SavedSession fullLater = full;
        fullLater.timestamp = start + 30;
        SavedSession otherReasons = fullLater;
        otherReasons.reasons = {ActivationReason::manual};
        SavedSession otherName = fullLater;
        otherName.profileName = QStringLiteral("Noc");
        QTest::newRow("the same session, later") << minimalRecord(start) << minimalRecord(start + 30) << false;
        QTest::newRow("the same session with all its parts, later") << full << fullLater << false;
        // The time left was read at the countdown's last tick, up to a second before.
        QTest::newRow("a countdown to the same end") << countdown(0, 3600) << countdown(30, 3570.7) << false;
        // Ends at 30 + 4470 = 4500 seconds against 3600, so it is written. The row above ends at
        // 3600.7, within the second a tick may be late, and is not.
        QTest::newRow("a countdown extended") << countdown(0, 3600) << countdown(30, 3570 + 900) << true;
        // Ends at 30 + 1770 = 1800 seconds instead of 3600. An earlier end must be stored as
        // surely as a later one.
        QTest::newRow("a countdown shortened") << countdown(0, 3600) << countdown(30, 1770) << true;
        // Losing the duration altogether counts as news, although no new end time can be compared.
        QTest::newRow("a countdown that became open-ended") << countdown(0, 3600) << minimalRecord(start + 30) << true;
        QTest::newRow("other reasons") << full << otherReasons << true;
        QTest::newRow("another profile name") << full << otherName << true;
    }
    void aRecordThatSaysNothingNewIsNotWritten()
    {
        QFETCH(SavedSession, stored);
        QFETCH(SavedSession, later);
        QFETCH(bool, written);
        int writes = 0;
        // Counts the calls that write the file. A flush with nothing changed makes no such call,
        // which is how the test sees that a save was skipped.
        test::TemporaryUserDefaults store([&writes](const QString& path, const QByteArray& contents, QString& error) {
            ++writes;
            return UserDefaults::writeFileAtomically(path, contents, error);
        });
        ManualClock clock;
        SessionPersistence persistence(store.defaults(), clock);
        // The rule holds for both families. On the second pass the store already contains the
        // active record, which must not add a write.
        for (const Family& family : {kActive, kSuspended}) {
            persistence.save(stored, family.timestamp, family.duration, family.reasons, family.profile);
            store->flush();
            // The first save is meant to write, so its write is taken out of the count.
            writes = 0;

            persistence.save(later, family.timestamp, family.duration, family.reasons, family.profile);
            store->flush();
            QCOMPARE(writes, written ? 1 : 0);
            // What a restore reads is the record as saved either way.
            const std::optional<SavedSession> loaded = persistence.load(family.timestamp, family.duration, family.reasons, family.profile);
            // When the save was skipped, the earlier timestamp and the earlier time left remain
            // together. They still give the same end, so a restore loses nothing.
            QCOMPARE(loaded, std::optional<SavedSession>(written ? later : stored));
        }
    }

    void activeRecordExpiresByItsDuration_data()
    {
        QTest::addColumn<std::optional<Duration>>("duration");
        QTest::addColumn<double>("savedSecondsAgo");
        QTest::addColumn<bool>("kept");

        // The end times below are built on this clock and judged by the fixture's. That works only
        // because each new ManualClock starts at the same time.
        const Date now = ManualClock().now();
        QTest::newRow("one hour saved two hours ago") << std::optional(Duration::oneHour()) << 7200.0 << false;
        QTest::newRow("one hour saved thirty minutes ago") << std::optional(Duration::oneHour()) << 1800.0 << true;
        // The limits differ. A length of 3600 seconds that is exactly used up is still kept, and
        // 2701 of 2700 seconds is over; an end time equal to now already counts as passed.
        QTest::newRow("one hour ending this instant") << std::optional(Duration::oneHour()) << 3600.0 << true;
        QTest::newRow("custom run out") << std::optional(Duration::custom(2700)) << 2701.0 << false;
        // The age does not matter for a fixed end time: five hours old, but the end is still three
        // hours away.
        QTest::newRow("until later today, saved hours ago") << std::optional(Duration::until(now + 3 * 3600)) << 5 * 3600.0 << true;
        QTest::newRow("until already passed") << std::optional(Duration::until(now - 60)) << 7200.0 << false;
        QTest::newRow("until this instant") << std::optional(Duration::until(now)) << 7200.0 << false;
        QTest::newRow("indefinite of any age") << std::optional(Duration::indefinite()) << 400 * 86400.0 << true;
        QTest::newRow("no duration") << std::optional<Duration>() << 400 * 86400.0 << true;
    }
    void activeRecordExpiresByItsDuration()
    {
        QFETCH(std::optional<Duration>, duration);
        QFETCH(double, savedSecondsAgo);
        QFETCH(bool, kept);

        Fixture fixture;
        SavedSession active = fullRecord(fixture.clock.now() - savedSecondsAgo);
        active.duration = duration;
        // A day old, with an end time long past. It must come back all the same, because load() of
        // the suspended family does not judge the age.
        const SavedSession suspendedRecord = fullRecord(fixture.clock.now() - 86400);
        fixture.save(active, kActive);
        fixture.save(suspendedRecord, kSuspended);
        // Taken from the store and not from allKeys(), because the row without a duration leaves
        // one key fewer.
        const QStringList savedKeys = fixture.storedKeysOf(kActive);

        const std::optional<SavedSession> loaded = fixture.persistence->loadActiveSession();
        QCOMPARE(loaded, kept ? std::optional<SavedSession>(active) : std::nullopt);
        // An expired record is not just withheld: loadActiveSession() also removes all its keys,
        // so the next start does not meet it again.
        QCOMPARE(fixture.storedKeysOf(kActive), kept ? savedKeys : QStringList());
        QCOMPARE(fixture.load(kSuspended), std::optional<SavedSession>(suspendedRecord));
    }

    void unreadableFieldsDegradeOneByOne_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<QByteArray>>("stored"); // absent removes the key
        QTest::addColumn<QString>("logPrefix"); // empty: no log line
        QTest::addColumn<std::optional<Duration>>("duration");
        QTest::addColumn<QList<ActivationReason>>("reasons");

        const QList<ActivationReason> saved{ActivationReason::timer, ActivationReason::trustedNetwork};
        const QList<ActivationReason> manual{ActivationReason::manual};
        // Must equal the duration the test saves, since most rows expect it to survive.
        const auto savedDuration = std::optional(Duration::oneHour());
        const QString reasonsFailure = QStringLiteral("Failed to decode saved reasons, defaulting to .manual: ");
        const QString durationFailure = QStringLiteral("Failed to decode saved duration, discarding: ");

        // A missing value falls back to the manual reason without a log line. Only a value that is
        // present and cannot be read is reported.
        QTest::newRow("reasons missing") << kActive.reasons << std::optional<QByteArray>() << QString() << savedDuration << manual;
        // One unknown entry discards the whole list: "timer" is readable, but the result is the
        // manual reason alone.
        QTest::newRow("unknown reason") << kActive.reasons << std::optional<QByteArray>(R"(["timer","sideways"])")
                                        << reasonsFailure << savedDuration << manual;
        QTest::newRow("reasons not JSON") << kActive.reasons << std::optional<QByteArray>("manual") << reasonsFailure
                                          << savedDuration << manual;
        // A duration that cannot be read becomes none, and the reasons saved beside it stay as
        // they were.
        QTest::newRow("duration of unknown case") << kActive.duration << std::optional<QByteArray>(R"({"forever":{}})")
                                                  << durationFailure << std::optional<Duration>() << saved;
        // Settings that lack their fields are dropped as a whole, and without a log line.
        QTest::newRow("settings incomplete") << kActive.timestamp + ".settings" << std::optional<QByteArray>("{}")
                                             << QString() << savedDuration << saved;
    }
    void unreadableFieldsDegradeOneByOne()
    {
        QFETCH(QString, key);
        QFETCH(std::optional<QByteArray>, stored);
        QFETCH(QString, logPrefix);
        QFETCH(std::optional<Duration>, duration);
        QFETCH(QList<ActivationReason>, reasons);

        Fixture fixture;
        SavedSession session = fullRecord(fixture.clock.now());
        // Replaces the end time of the full record with the duration that the rows expect.
        session.duration = Duration::oneHour();
        fixture.save(session, kActive);
        if (stored)
            fixture.defaults().setData(key, *stored);
        else
            fixture.defaults().remove(key);

        test::LogCapture log;
        const std::optional<SavedSession> loaded = fixture.load(kActive);
        // The record as a whole survives: one unreadable part must not cost the session.
        QVERIFY(loaded);
        QCOMPARE(loaded->duration, duration);
        QCOMPARE(loaded->reasons, reasons);
        QCOMPARE(loaded->settings.has_value(), !key.endsWith(".settings"));
        QCOMPARE(loaded->profileID, session.profileID);

        const QStringList lines = log.texts(QStringLiteral("SessionPersistence"));
        if (logPrefix.isEmpty()) {
            QCOMPARE(lines, QStringList());
        } else {
            QCOMPARE(lines.size(), 1);
            // Only the beginning is fixed; what follows the colon differs from one decoding
            // failure to the next.
            QVERIFY2(lines.first().startsWith(logPrefix), qPrintable(lines.first()));
            QVERIFY(log.contains(lines.first(), LogLevel::error));
        }
    }

    void profileKeyHoldsAnIdOrALegacyName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("isId");

        QTest::newRow("upper-case id") << kProfileIdText << true;
        QTest::newRow("lower-case id") << kProfileIdText.toLower() << true;
        QTest::newRow("name") << QStringLiteral("Presentation") << false;
        // Only the hyphenated form without braces counts as an id. This text and the one below
        // contain the same digits, yet are taken as names.
        QTest::newRow("id in braces") << "{" + kProfileIdText + "}" << false;
        QTest::newRow("id without hyphens") << QString(kProfileIdText).remove(u'-') << false;
    }
    void profileKeyHoldsAnIdOrALegacyName()
    {
        QFETCH(QString, stored);
        QFETCH(bool, isId);

        Fixture fixture;
        // The record itself has no profile, so the text written next is the only thing under that
        // key.
        fixture.save(minimalRecord(fixture.clock.now()), kSuspended);
        fixture.defaults().setString(kSuspended.profile, stored);

        const std::optional<SavedSession> loaded = fixture.load(kSuspended);
        QVERIFY(loaded);
        // Exactly one of the two fields is filled: an id leaves the old name empty, and a name
        // leaves the id empty.
        QCOMPARE(loaded->profileID, isId ? std::optional(QUuid::fromString(kProfileIdText)) : std::nullopt);
        QCOMPARE(loaded->legacyProfileName, isId ? std::nullopt : std::optional(stored));

        // Saving it back without an id drops the old name: a legacy name is never written.
        SavedSession resaved = *loaded;
        // In the rows with a name, the old name is still set in this copy. The key must vanish all
        // the same, because it is written from the id alone.
        resaved.profileID.reset();
        fixture.save(resaved, kSuspended);
        QVERIFY(!fixture.defaults().contains(kSuspended.profile));
    }

    void unencodableValuesRemoveTheirKeys_data()
    {
        QTest::addColumn<double>("seconds");
        // JSON has no form for NaN or infinity, so a duration with such a value cannot be encoded.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    }
    void unencodableValuesRemoveTheirKeys()
    {
        QFETCH(double, seconds);

        Fixture fixture;
        // Fills all eight keys beforehand, so that a key which merely was not overwritten would
        // still hold an old value.
        const SavedSession previous = fullRecord(fixture.clock.now() - 600);
        fixture.save(previous, kActive);

        SessionSettings settings;
        // NaN and infinity keep their nature when converted to float, so the settings cannot be
        // encoded either.
        settings.lidCloseSoundVolume = static_cast<float>(seconds);
        SavedSession next = minimalRecord(fixture.clock.now());
        next.duration = Duration::custom(seconds);
        next.durationOverride = Duration::custom(seconds);
        next.settings = settings;
        // Kept so that one optional key remains, which shows that only the keys of the unencodable
        // or absent parts are removed.
        next.profileID = previous.profileID;

        test::LogCapture log;
        fixture.save(next, kActive);

        // None of the previous session's values may pass as this one's.
        QCOMPARE(fixture.storedKeysOf(kActive), QStringList({kActive.timestamp, kActive.reasons, kActive.profile, kActive.timestamp + ".boot"}));
        const std::optional<SavedSession> loaded = fixture.load(kActive);
        QVERIFY(loaded);
        QCOMPARE(loaded->timestamp, next.timestamp);
        QCOMPARE(loaded->duration, std::nullopt);
        QCOMPARE(loaded->durationOverride, std::nullopt);
        QCOMPARE(loaded->settings, std::nullopt);

        const QStringList lines = log.texts(QStringLiteral("SessionPersistence"));
        // Three parts could not be encoded, but only the duration is reported. The override and
        // the settings are removed silently.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("Failed to encode duration, removing stored value: "), qPrintable(lines.first()));
        QVERIFY(log.contains(lines.first(), LogLevel::error));
    }

    void timestampOfAnotherTypeMeansNoRecord_data()
    {
        QTest::addColumn<std::optional<UserDefaults::Value>>("timestamp"); // absent removes the key
        QTest::newRow("missing") << std::optional<UserDefaults::Value>();
        QTest::newRow("string") << std::optional(UserDefaults::Value::fromString("2026-01-01T00:00:00Z"));
        // A number is not accepted in place of a date, even though it could be read as seconds.
        QTest::newRow("double") << std::optional(UserDefaults::Value::fromDouble(800000000.0));
    }
    void timestampOfAnotherTypeMeansNoRecord()
    {
        QFETCH(std::optional<UserDefaults::Value>, timestamp);

        Fixture fixture;
        fixture.save(fullRecord(fixture.clock.now()), kActive);
        if (timestamp)
            fixture.defaults().setValue(kActive.timestamp, *timestamp);
        else
            fixture.defaults().remove(kActive.timestamp);

        // The other keys of the record are still there, but without a timestamp of the right type
        // they count as no record.
        QVERIFY(!fixture.load(kActive));
        QVERIFY(!fixture.persistence->loadActiveSession());
    }

    // A record read back on the boot that wrote it, while the program runs or after a restart, is
    // as old as it is in time, however the wall clock was set since it was written: a countdown
    // the battery stopped resumes with its end, and the active record neither runs out early nor
    // lasts longer. The file keeps the wall-clock form earlier versions read.
    void aSetWallClockAgesNoRecordWhileTheProgramRuns_data()
    {
        QTest::addColumn<double>("step");
        QTest::newRow("set back an hour") << -3600.0;
        QTest::newRow("set forward an hour") << 3600.0;
    }
    void aSetWallClockAgesNoRecordWhileTheProgramRuns()
    {
        QFETCH(double, step);
        Fixture fixture;
        // Saved 30 seconds after its own timestamp, so the age at the time of saving must be
        // counted too, not just the time since.
        SavedSession record = minimalRecord(fixture.clock.now() - 30);
        record.duration = Duration::custom(1200);
        fixture.save(record, kActive);
        fixture.save(record, kSuspended);
        // advance() lets real time pass for the wall clock and the continuous clock alike;
        // setNow() below moves the wall clock alone.
        fixture.clock.advance(100);
        fixture.clock.setNow(fixture.clock.now() + step);

        SavedSession inTime = record;
        // The true age is 30 + 100 = 130 seconds. Measured from the changed wall clock, the
        // timestamp therefore shifts by exactly the step.
        inTime.timestamp = fixture.clock.now() - 130;
        QCOMPARE(fixture.load(kSuspended), std::optional<SavedSession>(inTime));
        // Set forward an hour, the wall clock alone would give an age of 3730 seconds and end the
        // 1200-second session. By the true 130 seconds it is kept, with 1070 left.
        QCOMPARE(fixture.persistence->loadActiveSession(), std::optional<SavedSession>(inTime));
        // The shift happens only while reading; the stored timestamp stays as it was saved.
        QCOMPARE(fixture.defaults().date(kActive.timestamp), std::optional<Date>(record.timestamp));

        // The clock has not been rebooted, so the new persistence can still use the dating that
        // the old one wrote.
        fixture.relaunch();
        QCOMPARE(fixture.load(kSuspended), std::optional<SavedSession>(inTime));
        QCOMPARE(fixture.persistence->loadActiveSession(), std::optional<SavedSession>(inTime));
    }

    // Where the continuous clock cannot date a record, the wall clock alone does, as it always
    // did: after a reboot (the continuous clock began again), for a record an earlier version
    // wrote (it has no boot dating) or wrote again since (the dating is of another timestamp),
    // and for a dating that cannot be read.
    void theWallClockDatesWhatTheBootCannot_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("logged");
        QTest::newRow("reboot") << QStringLiteral("reboot") << false;
        QTest::newRow("written by an earlier version") << QStringLiteral("no dating") << false;
        QTest::newRow("written again by an earlier version") << QStringLiteral("rewritten") << false;
        QTest::newRow("unreadable dating") << QStringLiteral("unreadable") << true;
    }
    void theWallClockDatesWhatTheBootCannot()
    {
        QFETCH(QString, change);
        QFETCH(bool, logged);
        Fixture fixture;
        SavedSession record = minimalRecord(fixture.clock.now());
        record.duration = Duration::custom(1200);
        fixture.save(record, kActive);
        const QString dating = kActive.timestamp + ".boot";
        // Makes sure that save() wrote a dating at all. Otherwise the rows that remove or spoil it
        // would prove nothing.
        QVERIFY(fixture.defaults().data(dating));
        if (change == QLatin1String("reboot")) {
            // The continuous clock starts again, so its reading at the time of the save can no
            // longer be compared with the present one.
            fixture.clock.reboot(60);
        } else if (change == QLatin1String("no dating")) {
            // Without a dating the stored timestamp is taken as it is, and nothing is logged,
            // since a missing key is an expected state.
            fixture.defaults().remove(dating);
        } else if (change == QLatin1String("rewritten")) {
            // An earlier version saves a later session: it leaves the key it does not know.
            record.timestamp = fixture.clock.now() + 5;
            // Five seconds later than the timestamp the dating was made for. The mismatch shows
            // that the dating belongs to another record, so it must not be applied.
            fixture.defaults().setValue(kActive.timestamp, UserDefaults::Value::fromDate(record.timestamp));
        } else {
            // Data of the expected type whose content is not a dating. It is reported, unlike the
            // other three cases, but costs no more than the dating itself.
            fixture.defaults().setValue(dating, UserDefaults::Value::fromData("{\"boot\": 7}"));
        }
        fixture.clock.advance(100);
        // If the dating were used in spite of the change, the timestamp would come back an hour
        // earlier. An unchanged timestamp shows that the wall clock alone was relied on.
        fixture.clock.setNow(fixture.clock.now() - 3600);
        fixture.relaunch();
        // Opened after the restart, so the line counted below comes from this one load().
        test::LogCapture log;
        QCOMPARE(fixture.load(kActive), std::optional<SavedSession>(record));
        QCOMPARE(log.startingWith(QStringLiteral("Ignoring an unreadable boot dating")).size(), logged ? 1 : 0);
    }
};

QUELVAR_TEST(SessionPersistenceTest);
#include "SessionPersistenceTest.moc"
