#include "models/ProfileInheritance.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

Q_DECLARE_METATYPE(quelvar::ProfileSetting)
Q_DECLARE_METATYPE(quelvar::ProfileSettingValue)

namespace {

ProfileInheritance profileEditor(ProfileOverrides overrides = {})
{
    return ProfileInheritance{SessionSettings(), overrides};
}

} // namespace

// How one editor row reads and writes a setting while the defaults or a profile are edited.
class ProfileInheritanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A profile without overrides shows the defaults everywhere and owns nothing.
    void aProfileWithoutOverridesShowsTheDefaults()
    {
        SessionSettings defaults;
        defaults.batteryLimitPercent = 35;
        defaults.duration = Duration::twoHours();
        const ProfileInheritance editor{defaults, ProfileOverrides()};
        for (const ProfileSetting& setting : ProfileSetting::allCases()) {
            QVERIFY2(editor.value(setting) == setting.read(defaults), qPrintable(setting.rawValue()));
            QVERIFY2(!editor.optionalValue(setting), qPrintable(setting.rawValue()));
            QVERIFY2(!editor.isCustom(setting), qPrintable(setting.rawValue()));
        }
    }

    // Choosing the default's own value still makes the setting the profile's: a later change of the
    // default no longer reaches it, until the override is reset.
    void theDefaultsOwnValueIsStillAnOverride()
    {
        const ProfileSetting depth(ProfileSetting::assertionType);
        ProfileInheritance editor = profileEditor();
        QVERIFY(editor.setValue(depth, AssertionType::noIdleSleep));
        QVERIFY(depth.isOverridden(*editor.overrides));
        QCOMPARE(editor.defaults, SessionSettings());

        editor.defaults.assertionType = AssertionType::noDisplaySleep;
        QVERIFY(editor.value(depth) == ProfileSettingValue(AssertionType::noIdleSleep));
        editor.reset(depth);
        QVERIFY(!depth.isOverridden(*editor.overrides));
        QVERIFY(editor.value(depth) == ProfileSettingValue(AssertionType::noDisplaySleep));

        // The picker's inherit entry writes nothing, which restores inheritance the same way.
        QVERIFY(editor.setOptionalValue(depth, AssertionType::noSystemSleep));
        QVERIFY(editor.value(depth) == ProfileSettingValue(AssertionType::noSystemSleep));
        QVERIFY(editor.setOptionalValue(depth, std::nullopt));
        QCOMPARE(*editor.overrides, ProfileOverrides());
    }

    // Editing the defaults writes the defaults; the profile-only operations change nothing.
    void theDefaultsEditorTouchesOnlyTheDefaults()
    {
        const ProfileSetting limit(ProfileSetting::batteryLimitPercent);
        ProfileInheritance editor{SessionSettings(), std::nullopt};
        QVERIFY(!editor.isProfile());
        QVERIFY(editor.setValue(limit, qint64(30)));
        QCOMPARE(editor.defaults.batteryLimitPercent, 30);

        const SessionSettings before = editor.defaults;
        editor.reset(limit);
        QVERIFY(!editor.setOptionalValue(limit, qint64(40)));
        QVERIFY(!editor.setOptionalValue(limit, std::nullopt));
        editor.setCustom(limit, true);
        QCOMPARE(editor.defaults, before);
        QVERIFY(!editor.overrides);
        QVERIFY(!editor.optionalValue(limit));
        QVERIFY(!editor.isCustom(limit));
    }

    // The custom switch of each slider setting: on starts the override at the inherited value, off
    // clears it; switching on what is already custom keeps the profile's value.
    void customSwitchStartsAtTheDefault_data()
    {
        QTest::addColumn<ProfileSetting>("setting");
        QTest::addColumn<ProfileSettingValue>("edited");
        using S = ProfileSetting;
        QTest::newRow("battery limit") << S(S::batteryLimitPercent) << ProfileSettingValue(qint64(40));
        QTest::newRow("warning minutes") << S(S::predictiveBatteryMinutes) << ProfileSettingValue(qint64(30));
        QTest::newRow("guardian hours") << S(S::guardianHours) << ProfileSettingValue(qint64(3));
        QTest::newRow("lid-close volume") << S(S::lidCloseSoundVolume) << ProfileSettingValue(0.35f);
        QTest::newRow("heartbeat volume") << S(S::heartbeatPipVolume) << ProfileSettingValue(0.8f);
    }

    void customSwitchStartsAtTheDefault()
    {
        QFETCH(ProfileSetting, setting);
        QFETCH(ProfileSettingValue, edited);
        QVERIFY(setting.isNumeric());
        ProfileInheritance editor = profileEditor();
        editor.setCustom(setting, true);
        QVERIFY(editor.isCustom(setting));
        QVERIFY(editor.optionalValue(setting) == setting.read(SessionSettings()));

        QVERIFY(editor.setValue(setting, edited));
        editor.setCustom(setting, true);
        QVERIFY(editor.optionalValue(setting) == edited);

        editor.setCustom(setting, false);
        QVERIFY(!editor.isCustom(setting));
        QCOMPARE(*editor.overrides, ProfileOverrides());
        QCOMPARE(editor.defaults, SessionSettings());
    }
};

QUELVAR_TEST(ProfileInheritanceTest);
#include "ProfileInheritanceTest.moc"
