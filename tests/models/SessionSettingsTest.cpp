/*
 * Checks the full session settings and the optional overrides that are laid over them. Settings
 * must have every key, while overrides may lack any, and both refuse a record as a whole when a
 * value is bad. The helpers derive damaged records from one literal set of defaults, and a second
 * set of values, all different from the defaults, serves to catch fields that get lost in
 * encoding, decoding or merging. The last test joins the two types: resolved() takes each field
 * from the overrides where present and from the given settings otherwise.
 */
#include "models/ProfileOverrides.h"
#include "models/SessionSettings.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>

using namespace quelvar;

// Makes the type usable as a column below. Only the overrides need this, since the settings rows
// carry their records as QJsonObject.
Q_DECLARE_METATYPE(quelvar::ProfileOverrides)

namespace {

// The stored form of a record made without arguments, spelled out: the keys, the defaults and the
// volumes as their short text.
const QByteArray kDefaultsJson = R"({"duration":{"indefinite":{}},"assertionType":"noIdleSleep",
    "preventScreenSaver":false,"keepAwakeWithLidClosed":false,"sleepOnSessionEndWithLidClosed":true,
    "autoEnableLowPowerModeOnLidClose":false,"batteryLimitPercent":20,"resumeOnCharger":true,
    "predictiveBatteryWarning":true,"predictiveBatteryMinutes":15,"lidCloseSoundEnabled":true,
    "lidCloseSoundVolume":1,"heartbeatPipEnabled":true,"heartbeatPipVolume":0.4,
    "heartbeatPipDecayEnabled":true,"guardianEnabled":true,"guardianHours":8})";

// Text that does not parse, or that is not an object, gives an empty object here and no error. A
// typing mistake in a literal therefore shows up as a failed comparison.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// The object is taken by value, so the caller's record stays whole and can serve the next row. An
// existing key is replaced, and a JSON null is stored as a value; it does not remove the key.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object.insert(key, value);
    return object;
}

// Also works on its own copy; a name that the object does not contain is simply passed over.
QJsonObject without(QJsonObject object, const QStringList& keys)
{
    for (const QString& key : keys)
        object.remove(key);
    return object;
}

// Every field away from its default, so a field that is dropped or crossed with another shows.
SessionSettings everyFieldChanged()
{
    // The values are given by position and must follow the order of the fields in SessionSettings.
    // The numbers 35, 40 and 3 and the volumes 0.3 and 0.7 all differ, so a mix-up among them is
    // visible.
    return SessionSettings{Duration::custom(2700), AssertionType::noDisplaySleep, true, true, false, true, 35, false, false,
                           40, false, 0.3f, false, 0.7f, false, false, 3};
}

// The same values as everyFieldChanged(), each one present as an override. Taking them from there
// keeps the two in step, which the encoding and merging tests depend on.
ProfileOverrides everyOverridePresent()
{
    const SessionSettings s = everyFieldChanged();
    // Positional again: a field added or moved in ProfileOverrides has to be added or moved here
    // at the same place.
    return ProfileOverrides{s.duration, s.assertionType, s.preventScreenSaver, s.keepAwakeWithLidClosed,
                            s.sleepOnSessionEndWithLidClosed, s.autoEnableLowPowerModeOnLidClose, s.batteryLimitPercent,
                            s.resumeOnCharger, s.predictiveBatteryWarning, s.predictiveBatteryMinutes, s.lidCloseSoundEnabled,
                            s.lidCloseSoundVolume, s.heartbeatPipEnabled, s.heartbeatPipVolume, s.heartbeatPipDecayEnabled,
                            s.guardianEnabled, s.guardianHours};
}

// The surrounding array lets any JSON value be read as one QJsonValue. Encodings can then be
// compared without depending on the order of their keys.
QJsonValue parsed(const QByteArray& json)
{
    return QJsonDocument::fromJson("[" + json + "]").array().at(0);
}

} // namespace

class SessionSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settingsAreStoredWithEveryKey()
    {
        // Checked in both directions against the literal, since a round trip alone would not
        // notice a key misspelled the same way in writing and reading.
        QCOMPARE(parsed(Json::encode(SessionSettings())), QJsonValue(object(kDefaultsJson)));
        QCOMPARE(Json::decode<SessionSettings>(kDefaultsJson), SessionSettings());
        // Uses no default values, so a field that was skipped in writing or reading could not come
        // back right by chance.
        QCOMPARE(Json::decode<SessionSettings>(Json::encode(everyFieldChanged())), everyFieldChanged());

        // Keys the record does not know are ignored.
        QCOMPARE(Json::decode<SessionSettings>(Json::serialize(with(object(kDefaultsJson), "note", "x"))), SessionSettings());
    }

    // A record is read whole or not at all; of several missing keys the first in field order is
    // the one reported.
    void badSettingsFailWhole_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("missingKey");

        const QJsonObject defaults = object(kDefaultsJson);
        QTest::newRow("no guardianHours") << without(defaults, {"guardianHours"}) << "keyNotFound" << QStringList() << "guardianHours";
        // Three keys are missing. preventScreenSaver is the third field, ahead of
        // lidCloseSoundVolume and guardianHours, so it is the one named, whatever the order of
        // removal.
        QTest::newRow("first missing in field order")
            << without(defaults, {"guardianHours", "lidCloseSoundVolume", "preventScreenSaver"}) << "keyNotFound" << QStringList()
            << "preventScreenSaver";
        // assertionType is missing as well, but duration is the first field and so wins.
        QTest::newRow("no duration") << without(defaults, {"duration", "assertionType"}) << "keyNotFound" << QStringList() << "duration";
        QTest::newRow("empty object") << QJsonObject() << "keyNotFound" << QStringList() << "duration";
        // The key is there, so the error is a missing value and its path names the key. A key that
        // is absent is reported with an empty path. Overrides differ here: for them a null is
        // simply absence.
        QTest::newRow("null Boolean") << with(defaults, "resumeOnCharger", QJsonValue::Null) << "valueNotFound"
                                      << QStringList{"resumeOnCharger"} << "";
        QTest::newRow("string for a Boolean") << with(defaults, "keepAwakeWithLidClosed", "yes") << "typeMismatch"
                                              << QStringList{"keepAwakeWithLidClosed"} << "";
        // 20.5 has the right JSON type but is not a whole number. It is refused and not rounded to
        // 20.
        QTest::newRow("fraction for an integer") << with(defaults, "batteryLimitPercent", 20.5) << "dataCorrupted"
                                                 << QStringList{"batteryLimitPercent"} << "";
        QTest::newRow("volume as text") << with(defaults, "heartbeatPipVolume", "0.4") << "typeMismatch"
                                        << QStringList{"heartbeatPipVolume"} << "";
        // A string is the right type here and only its content is wrong, hence corrupted data. The
        // Boolean given as text above is a type mismatch.
        QTest::newRow("unknown assertion type") << with(defaults, "assertionType", "noSleep") << "dataCorrupted"
                                                << QStringList{"assertionType"} << "";
        // A duration is stored as an object whose key names the case. An unknown key is reported
        // as a type mismatch on "duration" itself, unlike an unknown assertion type.
        QTest::newRow("duration of no case") << with(defaults, "duration", QJsonObject{{"forever", QJsonObject()}})
                                             << "typeMismatch" << QStringList{"duration"} << "";
    }
    void badSettingsFailWhole()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QString, kind);
        QFETCH(QStringList, path);
        QFETCH(QString, missingKey);

        try {
            Json::decode<SessionSettings>(Json::serialize(stored));
            QFAIL("decoded");
        } catch (const DecodingError& error) {
            QCOMPARE(DecodingError::kindName(error.kind()), kind);
            QCOMPARE(error.codingPath(), path);
            // Only rows about missing keys fill this column; for the others the message is left
            // unchecked.
            if (!missingKey.isEmpty())
                QCOMPARE(error.description(), QStringLiteral("No value associated with key \"%1\".").arg(missingKey));
        }
    }

    // Covers the floating-point fields, where equality and hash can easily disagree.
    void volumesTakePartInEqualityAndHash()
    {
        SessionSettings louder;
        louder.heartbeatPipVolume = 0.5f;
        QCOMPARE_NE(louder, SessionSettings());

        SessionSettings silentA;
        silentA.lidCloseSoundVolume = 0.0f;
        SessionSettings silentB;
        // 0.0 and -0.0 compare equal although their bits differ. A hash made from the raw bits
        // would split them, and a QSet could then hold both.
        silentB.lidCloseSoundVolume = -0.0f;
        QCOMPARE(silentA, silentB);
        QCOMPARE(qHash(silentA), qHash(silentB));
        // Five entries go in and the two silent ones count as one, which leaves 4.
        QCOMPARE(QSet<SessionSettings>({SessionSettings(), louder, silentA, silentB, everyFieldChanged()}).size(), 4);
    }

    // Null and missing are both absence; 0 is a battery limit, not absence.
    void overridesReadOnlyWhatIsThere_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<ProfileOverrides>("expected");

        ProfileOverrides noBatteryLimit;
        noBatteryLimit.batteryLimitPercent = 0;
        ProfileOverrides shortGuardian;
        shortGuardian.guardianHours = 3;

        QTest::newRow("empty") << QByteArray("{}") << ProfileOverrides();
        QTest::newRow("battery limit 0") << QByteArray(R"({"batteryLimitPercent":0})") << noBatteryLimit;
        QTest::newRow("null is absent") << QByteArray(R"({"preventScreenSaver":null})") << ProfileOverrides();
        QTest::newRow("unknown keys ignored") << QByteArray(R"({"note":true,"guardianHours":3})") << shortGuardian;
        // Settings and overrides share their keys, so a complete settings record reads as
        // overrides with every field present.
        QTest::newRow("all seventeen") << Json::encode(everyFieldChanged()) << everyOverridePresent();
    }
    void overridesReadOnlyWhatIsThere()
    {
        QFETCH(QByteArray, stored);
        QFETCH(ProfileOverrides, expected);

        const ProfileOverrides decoded = Json::decode<ProfileOverrides>(stored);
        QCOMPARE(decoded, expected);
        // Equal values must have equal hashes, also when one was decoded and the other built by
        // hand.
        QCOMPARE(qHash(decoded), qHash(expected));
        QCOMPARE(Json::decode<ProfileOverrides>(Json::encode(decoded)), decoded);
    }

    void badOverridesFailWhole_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("path");

        QTest::newRow("text for a Boolean") << QByteArray(R"({"preventScreenSaver":"yes"})") << "typeMismatch"
                                            << QStringList{"preventScreenSaver"};
        // The duration is valid and comes first, yet nothing of the record is returned: the error
        // replaces the whole result.
        QTest::newRow("bad value after good ones") << QByteArray(R"({"duration":{"oneHour":{}},"guardianHours":1.5})")
                                                   << "dataCorrupted" << QStringList{"guardianHours"};
        QTest::newRow("unknown assertion type") << QByteArray(R"({"assertionType":"NoIdleSleep"})") << "dataCorrupted"
                                                << QStringList{"assertionType"};
        // The path is empty because the record itself has the wrong type, before any key is looked
        // up.
        QTest::newRow("not an object") << QByteArray("[]") << "typeMismatch" << QStringList();
    }
    void badOverridesFailWhole()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, kind);
        QFETCH(QStringList, path);

        try {
            Json::decode<ProfileOverrides>(stored);
            QFAIL("decoded");
        } catch (const DecodingError& error) {
            QCOMPARE(DecodingError::kindName(error.kind()), kind);
            QCOMPARE(error.codingPath(), path);
        }
    }

    void overridesWriteOnlyPresentFields()
    {
        // No overrides are written as an empty object, not as null and not as a list of null
        // fields.
        QCOMPARE(parsed(Json::encode(ProfileOverrides())), QJsonValue(QJsonObject()));

        ProfileOverrides some;
        some.batteryLimitPercent = 0;
        // Must be written as 0.4. Widening the float to a double would give about 0.400000006,
        // which does not equal the 0.4 in the literal below.
        some.heartbeatPipVolume = 0.4f;
        some.duration = Duration::custom(2700);
        QCOMPARE(parsed(Json::encode(some)),
                 QJsonValue(object(R"({"duration":{"custom":{"_0":2700}},"batteryLimitPercent":0,"heartbeatPipVolume":0.4})")));

        // Every present field, under its own key.
        QCOMPARE(parsed(Json::encode(everyOverridePresent())), parsed(Json::encode(everyFieldChanged())));
    }

    void resolvedMergesFieldByField()
    {
        // Despite the name, these are the changed values, not the built-in defaults. If resolved()
        // fell back to a fresh SessionSettings instead of its argument, the next check would fail.
        const SessionSettings defaults = everyFieldChanged();
        // The two extremes: without overrides the given settings come back unchanged, and with
        // every override present nothing of them remains.
        QCOMPARE(ProfileOverrides().resolved(defaults), defaults);
        QCOMPARE(everyOverridePresent().resolved(SessionSettings()), everyFieldChanged());

        ProfileOverrides some;
        some.duration = Duration::until(Date(1000));
        // false and 0 must replace the true and 35 in the settings given. A merge that tested the
        // value instead of its presence would keep the old ones.
        some.preventScreenSaver = false;
        some.batteryLimitPercent = 0;
        some.heartbeatPipVolume = 1.0f;
        some.guardianHours = -2; // taken as stored: no range checks
        // Starts from the same settings and changes only the five overridden fields, so the
        // comparison also shows that the other twelve are left alone.
        SessionSettings expected = defaults;
        expected.duration = Duration::until(Date(1000));
        expected.preventScreenSaver = false;
        expected.batteryLimitPercent = 0;
        expected.heartbeatPipVolume = 1.0f;
        expected.guardianHours = -2;
        QCOMPARE(some.resolved(defaults), expected);
    }
};

QUELVAR_TEST(SessionSettingsTest);
#include "SessionSettingsTest.moc"
