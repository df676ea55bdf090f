/*
 * Checks how a profile is read from JSON, written back, localised and compared. The helpers build
 * the stored text and the value expected from it, so a decoding row can state both sides briefly.
 * Good rows are decoded, compared and encoded again; bad rows are placed in a list after a valid
 * profile, and the error's kind, path and sometimes its text are compared. The built-in profiles
 * are held to literal JSON, so a change to their ids, order or values fails here.
 * Pseudo-localization is state shared by the whole process and is reset after every test.
 */
#include "foundation/LocalizedText.h"
#include "models/Profile.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

using namespace quelvar;

// Lets a Profile be a column of a data table, where Qt Test keeps the cells by metatype. It has to
// stand at global scope, ahead of the addColumn<Profile> call that needs it.
Q_DECLARE_METATYPE(quelvar::Profile)

namespace {

// In upper case because this is also the text expected in written JSON: an id read in lower case
// must come back in this form.
const QString kId = QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301");

// A stored profile with the id and name every case shares, followed by `rest`.
QByteArray storedProfile(const char* rest)
{
    // The literal leaves its object open after the name, so `rest` must be empty or begin with a
    // comma. For example `,"overrides":{}` adds one more key before the closing brace.
    return R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","name":"Render")" + QByteArray(rest) + "}";
}

// Puts the text inside a one-element array, so objects and arrays alike come back as a single
// QJsonValue. Comparing parsed values leaves key order and white space out of the comparison. Text
// that does not parse gives an undefined value, which equals no real object or array.
QJsonValue parsed(const QByteArray& json)
{
    return QJsonDocument::fromJson("[" + json + "]").array().at(0);
}

// A user's profile with the given overrides.
Profile userProfile(ProfileOverrides overrides)
{
    return Profile{QUuid::fromString(kId), QStringLiteral("Render"), overrides, std::nullopt};
}

// Builds the overrides that the earlier top-level keys should turn into. Fields with no earlier
// key stay unset, and so does the battery limit when none is passed.
ProfileOverrides earlierForm(Duration duration, AssertionType type, std::optional<qint64> batteryLimit = std::nullopt)
{
    ProfileOverrides overrides;
    overrides.duration = duration;
    overrides.assertionType = type;
    // The earlier form has no key for the screen saver, so it follows from the type:
    // noDisplaySleep gives true, noIdleSleep and noSystemSleep give false. It is set in both cases
    // and never left absent.
    overrides.preventScreenSaver = type == AssertionType::noDisplaySleep;
    overrides.batteryLimitPercent = batteryLimit;
    return overrides;
}

} // namespace

// Qt Test runs the private slots. A slot ending in _data fills the table for the slot of the same
// name without that ending, which then runs once per row.
class ProfileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also after a failed one. A
    // comparison that fails and returns early therefore cannot leave pseudo-localization on for
    // the next test.
    void cleanup() { Localization::setPseudoLocalization(false); }

    // Profiles saved before overrides existed are read into overrides; "overrides", once there,
    // wins over the earlier keys.
    void readsCurrentAndEarlierForms_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<Profile>("expected");

        // A limit of 0 is a present value. If it were treated as unset, the first row would no
        // longer match.
        ProfileOverrides noLimit;
        noLimit.batteryLimitPercent = 0;
        Profile builtIn = userProfile(noLimit);
        builtIn.localizationKey = QStringLiteral("default_profile.download");

        QTest::newRow("current form")
            << storedProfile(R"(,"overrides":{"batteryLimitPercent":0},"localizationKey":"default_profile.download")")
            << builtIn;
        // Written out in full because storedProfile() fixes the id's spelling. Both spellings are
        // the same QUuid, and the null key must read as no key at all.
        QTest::newRow("lower-case id, null key")
            << QByteArray(R"({"id":"3f2504e0-4f89-41d3-9a0c-0305e82c3301","name":"Render","overrides":{},"localizationKey":null})")
            << userProfile({});
        QTest::newRow("earlier form")
            << storedProfile(R"(,"duration":{"eightHours":{}},"assertionType":"noIdleSleep")")
            << userProfile(earlierForm(Duration::eightHours(), AssertionType::noIdleSleep));
        // A custom duration carries its value under "_0", so 600 here becomes
        // Duration::custom(600). The limit moves from "batteryLimitOverride" to
        // batteryLimitPercent.
        QTest::newRow("earlier display profile with limit")
            << storedProfile(R"(,"duration":{"custom":{"_0":600}},"assertionType":"noDisplaySleep","batteryLimitOverride":25)")
            << userProfile(earlierForm(Duration::custom(600), AssertionType::noDisplaySleep, 25));
        // A null "overrides" counts as missing, so the earlier keys are used; a null limit
        // likewise leaves the limit unset.
        QTest::newRow("earlier form, null overrides and limit")
            << storedProfile(R"(,"overrides":null,"duration":{"oneHour":{}},"assertionType":"noSystemSleep","batteryLimitOverride":null)")
            << userProfile(earlierForm(Duration::oneHour(), AssertionType::noSystemSleep));
        // Even an empty "overrides" object counts as the current form. The result has no overrides
        // at all, although three earlier keys hold usable values.
        QTest::newRow("overrides beat earlier keys")
            << storedProfile(R"(,"overrides":{},"duration":{"oneHour":{}},"assertionType":"noDisplaySleep","batteryLimitOverride":25)")
            << userProfile({});
    }
    void readsCurrentAndEarlierForms()
    {
        QFETCH(QByteArray, stored);
        QFETCH(Profile, expected);

        const Profile profile = Json::decode<Profile>(stored);
        QCOMPARE(profile, expected);

        // Always written back in the current form, never with the earlier keys or a null key.
        QJsonObject written{{"id", kId}, {"name", "Render"}, {"overrides", expected.overrides.encode()}};
        // The key is added only when the profile has one. The objects are compared whole, so an
        // encoder that wrote a null key would fail the rows without one.
        if (expected.localizationKey)
            written.insert("localizationKey", *expected.localizationKey);
        QCOMPARE(parsed(Json::encode(profile)), QJsonValue(written));
    }

    // Each row gives the error kind, the path inside the bad profile and the description. An empty
    // description means that the text is not compared.
    void badProfilesFailWhole_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("description");

        const auto missing = [](const char* key) { return QStringLiteral("No value associated with key \"%1\".").arg(key); };
        // A missing key is reported at the object that lacks it, so the path stays empty and only
        // the description names the key.
        QTest::newRow("no id")
            << QByteArray(R"({"name":"Render","overrides":{}})") << "keyNotFound" << QStringList() << missing("id");
        // QUuid itself accepts braces around an id, so the decoder has to be stricter than QUuid
        // for this row to fail.
        QTest::newRow("id in braces")
            << QByteArray(R"({"id":"{3F2504E0-4F89-41D3-9A0C-0305E82C3301}","name":"Render","overrides":{}})")
            << "dataCorrupted" << QStringList{"id"} << "";
        QTest::newRow("no name")
            << QByteArray(R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","overrides":{}})") << "keyNotFound"
            << QStringList() << missing("name");
        QTest::newRow("key not a string")
            << storedProfile(R"(,"overrides":{},"localizationKey":1)") << "typeMismatch" << QStringList{"localizationKey"} << "";
        // The path runs from the outer key to the inner one, which shows that errors in nested
        // overrides keep their place.
        QTest::newRow("bad override")
            << storedProfile(R"(,"overrides":{"preventScreenSaver":"yes"})") << "typeMismatch"
            << QStringList{"overrides", "preventScreenSaver"} << "";
        // With both earlier keys missing, assertionType is the one reported, so it is looked up
        // before duration.
        QTest::newRow("neither form")
            << storedProfile("") << "keyNotFound" << QStringList() << missing("assertionType");
        QTest::newRow("earlier form without type")
            << storedProfile(R"(,"duration":{"oneHour":{}})") << "keyNotFound" << QStringList() << missing("assertionType");
        QTest::newRow("earlier form without duration")
            << storedProfile(R"(,"assertionType":"noIdleSleep","batteryLimitOverride":25)") << "keyNotFound" << QStringList()
            << missing("duration");
        // 2.5 is a JSON number but not a whole one, which is why this is corrupted data and not a
        // type mismatch.
        QTest::newRow("earlier limit a fraction")
            << storedProfile(R"(,"assertionType":"noIdleSleep","duration":{"oneHour":{}},"batteryLimitOverride":2.5)")
            << "dataCorrupted" << QStringList{"batteryLimitOverride"} << "";
    }
    void badProfilesFailWhole()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, kind);
        QFETCH(QStringList, path);
        QFETCH(QString, description);

        // One bad profile fails the whole stored list.
        const QByteArray list = "[" + Json::encode(Profile::defaultProfiles().first()) + "," + stored + "]";
        try {
            Json::decode<QList<Profile>>(list);
            QFAIL("decoded");
        } catch (const DecodingError& error) {
            QCOMPARE(DecodingError::kindName(error.kind()), kind);
            // The valid profile takes index 0, so the bad one is at index 1. For the bad override
            // the full path is "Index 1", "overrides", "preventScreenSaver".
            QCOMPARE(error.codingPath(), QStringList{"Index 1"} + path);
            if (!description.isEmpty())
                QCOMPARE(error.description(), description);
        }
    }

    void builtInProfilesAreFixed()
    {
        const QJsonArray expected = QJsonDocument::fromJson(R"([
            {"id":"A7D20001-0000-0000-0000-000000000001","name":"Presentation","localizationKey":"default_profile.presentation",
             "overrides":{"duration":{"indefinite":{}},"assertionType":"noDisplaySleep","preventScreenSaver":true,"batteryLimitPercent":15}},
            {"id":"A7D20001-0000-0000-0000-000000000002","name":"Download","localizationKey":"default_profile.download",
             "overrides":{"duration":{"eightHours":{}},"assertionType":"noIdleSleep","preventScreenSaver":false,"batteryLimitPercent":0}},
            {"id":"A7D20001-0000-0000-0000-000000000003","name":"Cooking","localizationKey":"default_profile.cooking",
             "overrides":{"duration":{"custom":{"_0":2700}},"assertionType":"noDisplaySleep","preventScreenSaver":true,"batteryLimitPercent":0}},
            {"id":"A7D20001-0000-0000-0000-000000000004","name":"AI","localizationKey":"default_profile.ai",
             "overrides":{"duration":{"indefinite":{}},"assertionType":"noIdleSleep","preventScreenSaver":false,"batteryLimitPercent":10}}
        ])").array();
        const QList<Profile>& builtIns = Profile::defaultProfiles();
        // Compared as parsed values: the order of the profiles matters, the order of keys within
        // one does not.
        QCOMPARE(parsed(Json::encode(builtIns)), QJsonValue(expected));
        QCOMPARE(Json::decode<QList<Profile>>(Json::encode(builtIns)), builtIns);
        // Compares addresses, not contents: every call must return the same list, so references to
        // it stay usable.
        QCOMPARE(&Profile::defaultProfiles(), &builtIns);

        // A limit of 0 survives the merge: these profiles switch the soft limit off.
        QCOMPARE(builtIns[1].overrides.resolved(SessionSettings()).batteryLimitPercent, 0);
    }

    void builtInNamesAreLocalised()
    {
        // With pseudo-localization on, a built-in shows its key in place of a translation. A
        // profile without a key shows its own name either way.
        Localization::setPseudoLocalization(true);
        QCOMPARE(Profile::defaultProfiles()[2].displayName(), QStringLiteral("default_profile.cooking"));
        QCOMPARE(userProfile({}).displayName(), QStringLiteral("Render"));

        for (const QString& language : {QStringLiteral("en"), QStringLiteral("cs")}) {
            const StringTable table = StringTable::load(language, Localization::tableRoot());
            // Dereferencing the key relies on every built-in having one, as the literal list in
            // builtInProfilesAreFixed() requires.
            for (const Profile& profile : Profile::defaultProfiles())
                QVERIFY2(table.find(*profile.localizationKey), qPrintable(language + u' ' + *profile.localizationKey));
        }
    }

    // Each copy differs from the first built-in in one respect: its name, its key or its duration.
    void everyFieldTakesPartInEqualityAndHash()
    {
        const Profile profile = Profile::defaultProfiles().first();
        Profile renamed = profile;
        renamed.name = QStringLiteral("Talk");
        Profile unkeyed = profile;
        unkeyed.localizationKey.reset();
        Profile emptyKey = profile;
        // A key that is present but empty is not the same as no key. The two must stay unequal and
        // must both survive being written and read.
        emptyKey.localizationKey = QString();
        Profile longer = profile;
        longer.overrides.duration = Duration::twoHours();

        QCOMPARE(Json::decode<Profile>(Json::encode(unkeyed)), unkeyed);
        QCOMPARE(Json::decode<Profile>(Json::encode(emptyKey)), emptyKey);
        // Six entries go in and the repeated profile collapses, which leaves 5. Fewer would mean
        // that a differing field is ignored by equality; more would mean that equal profiles are
        // not recognised as such.
        QCOMPARE(QSet<Profile>({profile, profile, renamed, unkeyed, emptyKey, longer}).size(), 5);
    }
};

QUELVAR_TEST(ProfileTest);
#include "ProfileTest.moc"
