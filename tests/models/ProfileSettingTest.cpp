/*
 * Checks the catalogue that maps each session setting to its field, its group, its display text
 * and its picker choices. Values travel in a variant, and a setting reads or writes them in two
 * kinds of record: the full settings, and a profile's overrides, where a field may be unset. The
 * central test writes one changed value at a time and compares whole records field by field, so a
 * setting wired to the wrong field is caught. Pseudo-localization is on throughout, so texts
 * appear as keys with their arguments.
 */
#include "foundation/LocalizedText.h"
#include "models/ProfileSetting.h"
#include "models/SessionSettingFields.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <limits>

using namespace quelvar;

// Lets the data tables below hold settings and their variant values as columns.
Q_DECLARE_METATYPE(quelvar::ProfileSetting)
Q_DECLARE_METATYPE(quelvar::ProfileSettingValue)

namespace {

// The names of the fields in which two records differ.
template <class Record>
QStringList differingFields(const Record& a, const Record& b)
{
    // Walks both records in step and collects the keys of unequal fields. The tests compare these
    // keys with the settings' raw values, so the two sets of names must agree.
    QStringList names;
    SessionSettingFields::forEach(
        [&names](const QString& key, const auto& left, const auto& right) {
            // The lambda is generic because field types vary, and it asks for nothing beyond
            // operator==.
            if (!(left == right))
                names.append(key);
        },
        a, b);
    return names;
}

// A value of the setting's type that differs from the stock default.
ProfileSettingValue otherValue(ProfileSetting setting)
{
    // The type is taken from the stock value itself, so a new setting of a known type needs no
    // entry here. The constants below must differ from the stock defaults, or the field would not
    // show up as changed.
    const ProfileSettingValue stock = setting.read(SessionSettings());
    if (std::holds_alternative<Duration>(stock))
        return Duration::custom(2700);
    if (std::holds_alternative<AssertionType>(stock))
        return AssertionType::noSystemSleep;
    // A flag is inverted, which differs from the default whichever way that is set.
    if (const auto* flag = std::get_if<bool>(&stock))
        return !*flag;
    if (std::holds_alternative<float>(stock))
        return 0.25f;
    // Only integers are left at this point; std::get throws for any other alternative, so a newly
    // added value type would fail loudly here.
    return std::get<qint64>(stock) + 5;
}

} // namespace

// The catalogue of the seventeen session settings: groups, value texts and field access.
class ProfileSettingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and data row, paired with cleanup, so every row starts with
    // keys instead of translated text.
    void init() { Localization::setPseudoLocalization(true); }
    void cleanup() { Localization::setPseudoLocalization(false); }

    // Each setting reaches exactly its own field, in the defaults and in a profile's overrides, so
    // an edit of one row can never change another setting.
    void eachSettingReachesOnlyItsOwnField()
    {
        // Pins the size of the catalogue, so adding or removing a setting has to be a deliberate
        // change here too.
        QCOMPARE(ProfileSetting::allCases().size(), 17);
        for (const ProfileSetting& setting : ProfileSetting::allCases()) {
            const QString name = setting.rawValue();
            const ProfileSettingValue value = otherValue(setting);

            SessionSettings settings;
            QVERIFY2(setting.write(settings, value), qPrintable(name));
            // The list must hold exactly this one name: an empty list means the write was lost, a
            // second name that it reached another field.
            QCOMPARE(differingFields(settings, SessionSettings()), QStringList{name});
            QVERIFY2(setting.read(settings) == value, qPrintable(name));

            ProfileOverrides overrides;
            QVERIFY2(!setting.isOverridden(overrides), qPrintable(name));
            QVERIFY2(setting.write(overrides, value), qPrintable(name));
            QCOMPARE(differingFields(overrides, ProfileOverrides()), QStringList{name});
            QVERIFY2(setting.isOverridden(overrides), qPrintable(name));
            // Overrides laid over the stock settings must equal the settings written directly, so
            // both ways of setting a value have the same effect.
            QCOMPARE(overrides.resolved(SessionSettings()), settings);
            // Writing no value clears the override, and the record is equal to an untouched one
            // again.
            QVERIFY2(setting.write(overrides, std::nullopt), qPrintable(name));
            QCOMPARE(overrides, ProfileOverrides());
        }
    }

    // A value of another type is refused with a log line and changes nothing.
    void refusesAValueOfAnotherType()
    {
        test::LogCapture log;
        SessionSettings settings;
        // No conversion is attempted: a count of seconds is not taken as a duration, nor a float
        // as a percentage, nor the integer 1 as a flag.
        QVERIFY(!ProfileSetting(ProfileSetting::duration).write(settings, qint64(3600)));
        QVERIFY(!ProfileSetting(ProfileSetting::batteryLimitPercent).write(settings, 30.0f));
        ProfileOverrides overrides;
        QVERIFY(!ProfileSetting(ProfileSetting::guardianEnabled).write(overrides, ProfileSettingValue(qint64(1))));
        QCOMPARE(settings, SessionSettings());
        QCOMPARE(overrides, ProfileOverrides());
        // Three refused writes, one log line each.
        QCOMPARE(log.startingWith(QStringLiteral("Setting ")).size(), 3);
    }

    void valueTexts_data()
    {
        QTest::addColumn<ProfileSetting>("setting");
        QTest::addColumn<ProfileSettingValue>("value");
        QTest::addColumn<QString>("text");
        using S = ProfileSetting;
        // A duration shows its menu title: a key for a preset, a formatted interval such as 45m
        // for a custom length.
        QTest::newRow("preset duration") << S(S::duration) << ProfileSettingValue(Duration::oneHour()) << "duration.1h";
        QTest::newRow("custom duration") << S(S::duration) << ProfileSettingValue(Duration::custom(2700)) << "45m";
        QTest::newRow("depth") << S(S::assertionType) << ProfileSettingValue(AssertionType::noSystemSleep)
                               << "assertion.no_system_sleep";
        QTest::newRow("on") << S(S::keepAwakeWithLidClosed) << ProfileSettingValue(true) << "profile.inheritance.on";
        QTest::newRow("off") << S(S::guardianEnabled) << ProfileSettingValue(false) << "profile.inheritance.off";
        // For this setting, zero means switched off, so the text is the same as for a flag that is
        // off. The first value shown as a percentage is 1.
        QTest::newRow("limit off") << S(S::batteryLimitPercent) << ProfileSettingValue(qint64(0)) << "profile.inheritance.off";
        QTest::newRow("limit below 0 acts as off") << S(S::batteryLimitPercent) << ProfileSettingValue(qint64(-5))
                                                   << "profile.inheritance.off";
        QTest::newRow("limit 1") << S(S::batteryLimitPercent) << ProfileSettingValue(qint64(1)) << "settings.percent(1)";
        QTest::newRow("limit 50") << S(S::batteryLimitPercent) << ProfileSettingValue(qint64(50)) << "settings.percent(50)";
        QTest::newRow("minutes") << S(S::predictiveBatteryMinutes) << ProfileSettingValue(qint64(15))
                                 << "settings.predictive_minutes(15)";
        QTest::newRow("hours") << S(S::guardianHours) << ProfileSettingValue(qint64(8)) << "settings.guardian_hours(8)";
        // Volumes run from 0 to 1 and are shown as whole percentages, so 0.4 becomes 40.
        QTest::newRow("volume 0.4") << S(S::heartbeatPipVolume) << ProfileSettingValue(0.4f) << "settings.percent(40)";
        QTest::newRow("volume 1") << S(S::lidCloseSoundVolume) << ProfileSettingValue(1.0f) << "settings.percent(100)";
        // 0.999 is 99.9 percent and is cut to 99, so 100 is not shown before the volume is really
        // full.
        QTest::newRow("volume truncates") << S(S::lidCloseSoundVolume) << ProfileSettingValue(0.999f) << "settings.percent(99)";
        QTest::newRow("volume 0.05") << S(S::lidCloseSoundVolume) << ProfileSettingValue(0.05f) << "settings.percent(5)";
        // In double precision this float would read 57.99… and so 57.
        QTest::newRow("volume in single precision") << S(S::heartbeatPipVolume) << ProfileSettingValue(0.58f) << "settings.percent(58)";
        // NaN has no integer value, and converting it directly would be undefined in C++, so the
        // expected text is a plain 0 percent.
        QTest::newRow("volume not a number") << S(S::heartbeatPipVolume)
                                             << ProfileSettingValue(std::numeric_limits<float>::quiet_NaN()) << "settings.percent(0)";
        // A value that does not fit the setting has an empty text.
        QTest::newRow("value of another type") << S(S::heartbeatPipVolume) << ProfileSettingValue(true) << "";
    }

    void valueTexts()
    {
        QFETCH(ProfileSetting, setting);
        QFETCH(ProfileSettingValue, value);
        QFETCH(QString, text);
        QCOMPARE(setting.textOf(value), text);
        SessionSettings settings;
        // Checks the second route, where the text is read from a settings record. A value the
        // setting refuses, such as a flag for a volume, never gets into the record, so there is
        // nothing to compare.
        if (setting.write(settings, value))
            QCOMPARE(setting.valueText(settings), text);
    }

    // The groups of the editor, with and without a battery, and their titles.
    void sectionsHoldTheirSettings_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("hasBattery");
        QTest::addColumn<QStringList>("settings");
        // The names are compared as a list, so the order of the rows in the editor is fixed as
        // well.
        QTest::newRow("session") << "session" << true
                                 << QStringList{"duration", "assertionType", "preventScreenSaver", "keepAwakeWithLidClosed",
                                                "sleepOnSessionEndWithLidClosed", "autoEnableLowPowerModeOnLidClose"};
        // Without a battery the last three settings, all about a closed lid or its low-power mode,
        // drop out of the group.
        QTest::newRow("session without battery") << "session" << false
                                                 << QStringList{"duration", "assertionType", "preventScreenSaver"};
        QTest::newRow("battery") << "battery" << true
                                 << QStringList{"batteryLimitPercent", "resumeOnCharger", "predictiveBatteryWarning",
                                                "predictiveBatteryMinutes"};
        // The sound and reminder groups are asked for without a battery and still hold all their
        // settings, including the lid-close sounds.
        QTest::newRow("sound") << "sound" << false
                               << QStringList{"lidCloseSoundEnabled", "lidCloseSoundVolume", "heartbeatPipEnabled",
                                              "heartbeatPipVolume", "heartbeatPipDecayEnabled"};
        QTest::newRow("reminders") << "reminders" << false << QStringList{"guardianEnabled", "guardianHours"};
    }

    void sectionsHoldTheirSettings()
    {
        QFETCH(QString, section);
        QFETCH(bool, hasBattery);
        QFETCH(QStringList, settings);
        const std::optional<ProfileSettingsSection> found = ProfileSettingsSection::fromRawValue(section);
        // Ends the test for an unknown group name before the optional is dereferenced below.
        QVERIFY(found);
        QStringList names;
        for (const ProfileSetting& setting : ProfileSetting::inSection(*found, hasBattery))
            names.append(setting.rawValue());
        QCOMPARE(names, settings);
        // The title key is built from the raw value, so renaming a group also changes the key its
        // translation needs.
        QCOMPARE(found->title(), QStringLiteral("profile.inheritance.tab.") + section);
    }

    void sectionRawValuesAreExact()
    {
        QCOMPARE(ProfileSettingsSection::allCases().size(), 4);
        // Lookup neither ignores case nor trims spaces, so a near miss gives no group instead of a
        // guessed one.
        QVERIFY(!ProfileSettingsSection::fromRawValue(u"Session"));
        QVERIFY(!ProfileSettingsSection::fromRawValue(u" session"));
        QVERIFY(!ProfileSettingsSection::fromRawValue(u""));
    }

    // Pickers always hold their selection: a duration that is no preset is offered after them.
    void pickersOfferTheirValues()
    {
        const ProfileSetting duration(ProfileSetting::duration);
        // The current value is already one of the eight presets, so nothing is added.
        QCOMPARE(duration.choices(Duration::oneHour()).size(), 8);
        const QList<ProfileSettingValue> withCustom = duration.choices(Duration::custom(2700));
        QCOMPARE(withCustom.size(), 9);
        // The custom length comes ninth, after the presets, which keep their order from fifteen
        // minutes on.
        QVERIFY(withCustom.last() == ProfileSettingValue(Duration::custom(2700)));
        QVERIFY(withCustom.first() == ProfileSettingValue(Duration::fifteenMinutes()));
        QCOMPARE(ProfileSetting(ProfileSetting::assertionType).choices(AssertionType::noIdleSleep).size(), 3);
        // Off comes before on. The extra parentheses keep the comma inside the braces from
        // splitting the macro's argument.
        QVERIFY(ProfileSetting(ProfileSetting::resumeOnCharger).choices(true) == (QList<ProfileSettingValue>{false, true}));
        // A number of hours has no fixed list to pick from, so the choices are empty whatever the
        // current value is.
        QVERIFY(ProfileSetting(ProfileSetting::guardianHours).choices(qint64(8)).isEmpty());
    }
};

// The moc output of the class above has to be included in this same file, since the class exists
// nowhere else.
QUELVAR_TEST(ProfileSettingTest);
#include "ProfileSettingTest.moc"
