/*
 * Checks two operations on the user's profiles: giving the first version's stock profiles a
 * localisation key, and making copies with names of their own. Migration turns one list into
 * another and needs no state object. Copying works on the list held by the state: a free name is
 * looked for among all its profiles, and the copy is then added at the end and written to the user
 * defaults. Texts appear as their keys throughout, with arguments in brackets, so a copy of "Work"
 * is called "profile.copy_name(Work)".
 */
#include "core/AppState.h"
#include "foundation/LocalizedText.h"
#include "foundation/UserDefaults.h"
#include "support/AppStateFixture.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// An argument of std::nullopt leaves that override absent, so a row can tell an absent value from
// a default that is spelled out. Without a key the profile is an ordinary one, shown under its
// stored name.
Profile stored(const QString& name, std::optional<Duration> duration, std::optional<AssertionType> type,
               std::optional<qint64> battery, std::optional<QString> key = std::nullopt)
{
    Profile profile;
    profile.id = QUuid::createUuid();
    profile.name = name;
    profile.overrides.duration = duration;
    profile.overrides.assertionType = type;
    profile.overrides.batteryLimitPercent = battery;
    profile.localizationKey = std::move(key);
    return profile;
}

} // namespace

class AppStateProfilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Localization::setPseudoLocalization(true); }
    void cleanup() { Localization::setPseudoLocalization(false); }

    // The first version's stock profiles are recognised only by their exact name and settings;
    // an absent override counts as the stock default.
    void migration_data()
    {
        QTest::addColumn<Profile>("profile");
        QTest::addColumn<QString>("key"); // empty: unchanged
        const auto none = std::nullopt;
        const auto display = AssertionType::noDisplaySleep;
        const auto idle = AssertionType::noIdleSleep;
        // An absent duration counts as indefinite, as the presentation rows show. This profile
        // therefore differs from the stock one of eight hours, and the name alone is not enough.
        QTest::newRow("download without overrides") << stored(QStringLiteral("Download"), none, none, none) << QString();
        QTest::newRow("download, eight hours") << stored(QStringLiteral("Download"), Duration::eightHours(), none, none)
                                               << QStringLiteral("default_profile.download");
        // The idle type and a limit of 0 are the defaults written out, so the row matches just as
        // the one above does without them.
        QTest::newRow("download in Czech, defaults spelled out")
            << stored(QStringLiteral("Stahování"), Duration::eightHours(), idle, 0) << QStringLiteral("default_profile.download");
        QTest::newRow("presentation, 15 %") << stored(QStringLiteral("Presentation"), none, display, 15)
                                            << QStringLiteral("default_profile.presentation");
        QTest::newRow("presentation in Czech") << stored(QStringLiteral("Prezentace"), Duration::indefinite(), display, 15)
                                               << QStringLiteral("default_profile.presentation");
        // The limit has to be exactly 15; another one means the user has changed the profile.
        QTest::newRow("presentation, 20 %") << stored(QStringLiteral("Presentation"), none, display, 20) << QString();
        QTest::newRow("presentation, other case") << stored(QStringLiteral("presentation"), none, display, 15) << QString();
        // 2700 s is 45 minutes. A minute more, 2760 s in the next row, is no longer the stock
        // profile.
        QTest::newRow("cooking, 45 min") << stored(QStringLiteral("Vaření"), Duration::custom(2700), display, none)
                                         << QStringLiteral("default_profile.cooking");
        QTest::newRow("cooking, 46 min") << stored(QStringLiteral("Cooking"), Duration::custom(2760), display, none) << QString();
        // Name and settings are both stock but belong to different profiles. They have to match as
        // a pair.
        QTest::newRow("cooking's settings, download's name")
            << stored(QStringLiteral("Download"), Duration::custom(2700), display, none) << QString();
        // Name and settings match the stock profile, but a key that is already there is kept.
        QTest::newRow("already keyed") << stored(QStringLiteral("Download"), Duration::eightHours(), none, none, QStringLiteral("mine"))
                                       << QStringLiteral("mine");
    }
    void migration()
    {
        QFETCH(Profile, profile);
        QFETCH(QString, key);
        // An ordinary profile goes first, to show that the order is kept and that such a profile
        // passes through unchanged.
        const Profile other = stored(QStringLiteral("Other"), std::nullopt, std::nullopt, std::nullopt);
        LogCapture log;
        const QList<Profile> migrated = AppState::migrateProfiles({other, profile});
        QCOMPARE(migrated.size(), 2);
        QCOMPARE(migrated.first(), other);
        // Whole profiles are compared, so the key is the only field the migration may change.
        Profile expected = profile;
        if (!key.isEmpty())
            expected.localizationKey = key;
        QCOMPARE(migrated.last(), expected);
        // The row with an existing key expects that key in the result but no log line, because
        // nothing was migrated.
        const bool migratedNow = !key.isEmpty() && !profile.localizationKey;
        QCOMPARE(log.contains(QStringLiteral("Migrated profile '%1' -> localizationKey '%2'").arg(profile.name, key), LogLevel::info),
                 migratedNow);
    }

    // A copy's name is taken when any profile shows or stores it; then " 2", " 3"... are tried.
    void copyName_data()
    {
        // The two lists run in parallel: the key at an index belongs to the name at the same
        // index.
        QTest::addColumn<QStringList>("names"); // of the other profiles
        QTest::addColumn<QStringList>("keys"); // their localisation keys, "" for none
        QTest::addColumn<QString>("expected");
        // The name of a first copy carries no number; counting starts at 2 when this one is taken.
        const QString base = QStringLiteral("profile.copy_name(Work)");
        QTest::newRow("free") << QStringList{} << QStringList{} << base;
        QTest::newRow("taken") << QStringList{base} << QStringList{QString()} << base + QStringLiteral(" 2");
        // Both the plain name and the one with 2 are taken, so the search goes on to 3.
        QTest::newRow("taken twice") << QStringList{base, base + QStringLiteral(" 2")} << QStringList{QString(), QString()}
                                     << base + QStringLiteral(" 3");
        // A built-in profile is shown under its key's text: that counts, and so does its stored name.
        QTest::newRow("shown name taken") << QStringList{QStringLiteral("Anything")} << QStringList{base} << base + QStringLiteral(" 2");
        // This profile is shown as "default_profile.ai", so only its stored name stands in the
        // way.
        QTest::newRow("stored name of a built-in taken") << QStringList{base} << QStringList{QStringLiteral("default_profile.ai")}
                                                         << base + QStringLiteral(" 2");
    }
    void copyName()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, keys);
        QFETCH(QString, expected);
        AppStateFixture f;
        f.build();
        const Profile work = stored(QStringLiteral("Work"), std::nullopt, std::nullopt, std::nullopt);
        QList<Profile> profiles{work};
        for (qsizetype i = 0; i < names.size(); ++i) {
            // An empty string in the table becomes an absent key. Passed on as it is, it would
            // give the profile a key that is empty.
            profiles.append(stored(names.at(i), std::nullopt, std::nullopt, std::nullopt,
                                   keys.at(i).isEmpty() ? std::nullopt : std::optional<QString>(keys.at(i))));
        }
        f->setProfiles(profiles);
        QCOMPARE(f->uniqueProfileCopyName(work), expected);
    }

    // The profile to copy is a built-in one here, so the new name is made from the text it is
    // shown under and not from "Stored".
    void copyNameOfShownNameOfABuiltIn()
    {
        AppStateFixture f;
        f.build();
        Profile shown = stored(QStringLiteral("Stored"), std::nullopt, std::nullopt, std::nullopt, QStringLiteral("default_profile.ai"));
        // Takes the wanted name by its stored name alone, as it is shown under a key of its own.
        // The copy therefore gets the number 2.
        const Profile taken = stored(QStringLiteral("profile.copy_name(default_profile.ai)"), std::nullopt, std::nullopt, std::nullopt,
                                     QStringLiteral("default_profile.cooking"));
        f->setProfiles({shown, taken});
        QCOMPARE(f->uniqueProfileCopyName(shown), QStringLiteral("profile.copy_name(default_profile.ai) 2"));
    }

    // A copy of a built-in profile is an ordinary profile at the end of the list, stored at once.
    void duplicateABuiltInProfile()
    {
        AppStateFixture f;
        f.build();
        // Taken before the copy is made, for comparing the sizes. A new state already has
        // profiles, and the first of them has a key.
        const QList<Profile> before = f->profiles();
        const Profile original = before.first();
        QVERIFY(original.localizationKey);
        const Profile copy = f->duplicateProfile(original);
        QCOMPARE(f->profiles().size(), before.size() + 1);
        QCOMPARE(f->profiles().last(), copy);
        QVERIFY(copy.id != original.id && !copy.id.isNull());
        // A key left in the copy would show it under the built-in's text and hide its new name.
        QVERIFY(!copy.localizationKey);
        QCOMPARE(copy.overrides, original.overrides);
        QCOMPARE(copy.name, QStringLiteral("profile.copy_name(%1)").arg(original.displayName()));

        // Read straight after the call, without settling or moving the clock, so the new list must
        // already be written.
        const QJsonArray storedList = QJsonDocument::fromJson(*f.defaults.data(QStringLiteral("profiles"))).array();
        const QString storedID = storedList.last().toObject().value(QStringLiteral("id")).toString();
        // The id is stored in upper case without braces. Qt writes it in lower case, so it is
        // converted before comparing.
        QCOMPARE(storedID, copy.id.toString(QUuid::WithoutBraces).toUpper());
        // The first copy is in the list by now and has taken the plain name, so a second copy of
        // the same profile gets the number 2.
        QCOMPARE(f->duplicateProfile(original).name, copy.name + QStringLiteral(" 2"));
    }
};

QUELVAR_TEST(AppStateProfilesTest);
#include "AppStateProfilesTest.moc"
