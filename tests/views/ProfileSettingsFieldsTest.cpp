/*
 * Tests the QML editor for one group of session settings in its two modes: over the defaults, and
 * over a stored profile whose overrides may replace them. init() builds a fresh state with one
 * profile that overrides nothing and turns on pseudo-localization, under which a text reads as its
 * key with the arguments in parentheses, so most expectations do not depend on wording. A test
 * loads a group with load(), acts through pick() and slide(), then compares the stored settings
 * with the texts on screen. Pseudo-localization, language and look outlive the fixture, so
 * cleanup() has to put them back.
 */
#include "core/Localization.h"
#include "models/ProfileSetting.h"
#include "support/AppStateFixture.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "views/UiStyle.h"

#include <QAccessible>
#include <QFileInfo>
#include <QTest>

using namespace quelvar;
using quelvar::test::AppStateFixture;
using quelvar::test::QmlHarness;

namespace {

// Fixed, so load() can pass it as text and storedProfile() can find the profile again.
const QUuid kProfileId = QUuid::fromString(QStringLiteral("0D6C1B7A-2F1E-4B8C-9A3D-5E6F7A8B9C0D"));

// The editor as the profiles page places it, under a page margin.
const QByteArray kPage = R"(
    import QtQuick
    import QtQuick.Layouts
    import Quelvar
    ColumnLayout {
        property alias appState: fields.appState
        property alias profileId: fields.profileId
        property alias section: fields.section
        property alias hasBattery: fields.hasBattery
        ProfileSettingsFields {
            id: fields
            objectName: "fields"
            Layout.margins: 16
        }
        Item { Layout.fillHeight: true }
    })";

QString profileIdText()
{
    return kProfileId.toString(QUuid::WithoutBraces);
}

} // namespace

// The editor of one group of the session settings, for the defaults and for a profile, over the
// real state object.
class ProfileSettingsFieldsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStateFixture> m_app;

    // Usable only between init() and cleanup(), while the fixture exists.
    AppState& state() { return m_app->state(); }

    // Returns a copy of the profile as it is now, so it has to be called again after each edit.
    // Without a match the result is a default-constructed Profile, which is why the test of a
    // vanished profile looks at the list itself.
    Profile storedProfile() const
    {
        for (const Profile& profile : m_app->state().profiles()) {
            if (profile.id == kProfileId)
                return profile;
        }
        return {};
    }

    // Replaces the whole list with this one profile, so earlier overrides are gone rather than
    // merged. Id and name stay the same, so an open editor sees its own profile change; passing {}
    // makes it inherit everything again.
    void storeOverrides(const ProfileOverrides& overrides)
    {
        state().setProfiles({Profile{kProfileId, QStringLiteral("Render"), overrides, std::nullopt}});
    }

    // The editor of `section` for the profile (or, with `profile` false, the defaults).
    std::unique_ptr<QmlHarness> load(const QString& section, bool profile, bool hasBattery = true, QSize size = {640, 640})
    {
        // Both modes work on the fixture's state, so an edit made in the view can be read back
        // through storedProfile() or defaultSessionSettings(). The battery flag is passed in,
        // which lets a test choose the rows it gets.
        auto view = std::make_unique<QmlHarness>();
        view->loadSource(kPage,
                         {{QStringLiteral("appState"), QVariant::fromValue<QObject*>(&state())},
                          {QStringLiteral("profileId"), profile ? profileIdText() : QString()},
                          {QStringLiteral("section"), section},
                          {QStringLiteral("hasBattery"), hasBattery}},
                         size);
        return view;
    }

    // Without a suffix the row itself is looked up: "duration" gives fields.duration, and with
    // "picker" it gives fields.duration.picker. The result is null when the row was not created,
    // as for the lid rows without a battery.
    static QQuickItem* part(QmlHarness& view, const char* setting, const char* suffix = nullptr)
    {
        QString name = QStringLiteral("fields.") + QLatin1String(setting);
        if (suffix)
            name += u'.' + QLatin1String(suffix);
        return view.find(name);
    }

    // The position of an entry in this list is the option number that pick() takes.
    static QStringList pickerEntries(QQuickItem* picker)
    {
        return picker->property("model").toStringList();
    }

    // Emits the picker's activated signal directly instead of opening its popup. Nothing here sets
    // currentIndex, so a changed index afterwards shows that the editor followed the stored value.
    static void pick(QmlHarness& view, QQuickItem* picker, int option)
    {
        QVERIFY(QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, option)));
        view.settle();
    }

    // A slider emits moved only when the user moves it, so setting the value alone would edit
    // nothing. The value has to be in place before the signal, because the handler is given no
    // argument and can only read it from the slider.
    static void slide(QmlHarness& view, QQuickItem* slider, double value)
    {
        slider->setProperty("value", value);
        QVERIFY(QMetaObject::invokeMethod(slider, "moved"));
        view.settle();
    }

private Q_SLOTS:
    void init()
    {
        // Turned on before any view is loaded, so texts are keys from the first reading on.
        Localization::setPseudoLocalization(true);
        m_app = std::make_unique<AppStateFixture>();
        m_app->build();
        storeOverrides({});
    }

    // The state is destroyed first, so resetting the language and the look afterwards does not
    // touch a state that is about to go.
    void cleanup()
    {
        m_app.reset();
        Localization::setPseudoLocalization(false);
        Localization::setBundle(Localization::mainBundle(), QLocale(QStringLiteral("en")));
        UiStyle::setDefaultModern(true);
    }

    // The defaults: no captions and no reset buttons, pickers of the values alone, numeric rows
    // with the slider beneath and its value beside it, shown once (not again beside the title); a
    // slider edits the defaults at once.
    void theDefaultsEditorShowsValuesAndSliders()
    {
        auto view = load(QStringLiteral("battery"), false);
        QVERIFY2(view->root(), qPrintable(view->errors().join(u'\n')));
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
        for (const char* setting : {"batteryLimitPercent", "resumeOnCharger", "predictiveBatteryWarning", "predictiveBatteryMinutes"}) {
            QVERIFY2(QmlHarness::isShown(part(*view, setting)), setting);
            // A piece that was never created passes as well as a hidden one.
            QVERIFY2(!QmlHarness::isShown(part(*view, setting, "caption")), setting);
            QVERIFY2(!QmlHarness::isShown(part(*view, setting, "reset")), setting);
        }
        // The defaults have nothing to inherit from, so off is option 0 and on is option 1. In a
        // profile's editor an inherit entry comes first and moves them to 1 and 2.
        QCOMPARE(pickerEntries(part(*view, "resumeOnCharger", "picker")),
                 (QStringList{"profile.inheritance.off", "profile.inheritance.on"}));
        QCOMPARE(part(*view, "resumeOnCharger", "picker")->property("currentIndex").toInt(), 1);
        QVERIFY(!QmlHarness::isShown(part(*view, "batteryLimitPercent", "picker")));
        QCOMPARE(QmlHarness::text(part(*view, "batteryLimitPercent", "sliderValue")), QStringLiteral("settings.percent(20)"));
        QVERIFY(QmlHarness::isShown(part(*view, "batteryLimitPercent", "slider")));
        for (const char* setting : {"batteryLimitPercent", "predictiveBatteryMinutes"})
            QVERIFY2(!QmlHarness::isShown(part(*view, setting, "value")), setting);
        QVERIFY(QmlHarness::isShown(part(*view, "batteryLimitPercent", "note")));
        QVERIFY(QmlHarness::isShown(view->find(QStringLiteral("fields.safetyNote"))));
        // The slider shows no title of its own, so a screen reader depends on this name to tell
        // which setting it changes.
        QCOMPARE(QAccessible::queryAccessibleInterface(part(*view, "predictiveBatteryMinutes", "slider"))->text(QAccessible::Name),
                 QStringLiteral("profile.inheritance.warning_minutes"));

        // At 0 the limit reads as off beside its slider; the profile keeps nothing of it.
        slide(*view, part(*view, "batteryLimitPercent", "slider"), 0);
        QCOMPARE(state().defaultSessionSettings().batteryLimitPercent, 0);
        QCOMPARE(QmlHarness::text(part(*view, "batteryLimitPercent", "sliderValue")), QStringLiteral("profile.inheritance.off"));
        slide(*view, part(*view, "predictiveBatteryMinutes", "slider"), 35);
        QCOMPARE(state().defaultSessionSettings().predictiveBatteryMinutes, 35);
        QCOMPARE(QmlHarness::text(part(*view, "predictiveBatteryMinutes", "sliderValue")), QStringLiteral("settings.predictive_minutes(35)"));
        // Option 0 is off here, as the list has no inherit entry.
        pick(*view, part(*view, "resumeOnCharger", "picker"), 0);
        QVERIFY(!state().resumeOnCharger());
        // After three edits to the defaults the profile must still override nothing.
        QCOMPARE(storedProfile().overrides, ProfileOverrides());
    }

    // A profile that inherits everything: every caption says so, every reset is disabled, no
    // slider shows and each picker rests on its inherit entry, which names the default.
    void aProfileThatInheritsEverything_data()
    {
        // Each row pairs a group with the raw names of its settings, which also form the object
        // names looked up below. A setting missing from its row goes unchecked without any
        // failure.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QStringList>("settings");
        QTest::newRow("session") << "session"
                                 << QStringList{"duration", "assertionType", "preventScreenSaver", "keepAwakeWithLidClosed",
                                                "sleepOnSessionEndWithLidClosed", "autoEnableLowPowerModeOnLidClose"};
        QTest::newRow("battery") << "battery"
                                 << QStringList{"batteryLimitPercent", "resumeOnCharger", "predictiveBatteryWarning",
                                                "predictiveBatteryMinutes"};
        QTest::newRow("sound") << "sound"
                               << QStringList{"lidCloseSoundEnabled", "lidCloseSoundVolume", "heartbeatPipEnabled",
                                              "heartbeatPipVolume", "heartbeatPipDecayEnabled"};
        QTest::newRow("reminders") << "reminders" << QStringList{"guardianEnabled", "guardianHours"};
    }

    void aProfileThatInheritsEverything()
    {
        QFETCH(QString, section);
        QFETCH(QStringList, settings);
        auto view = load(section, true);
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
        for (const QString& name : settings) {
            // Kept in a variable because part() and the failure messages take it as a plain C
            // string, which must stay alive through the loop body.
            const QByteArray setting = name.toLatin1();
            QCOMPARE(QmlHarness::text(part(*view, setting, "caption")), QStringLiteral("profile.inheritance.from_default"));
            QQuickItem* reset = part(*view, setting, "reset");
            // With nothing to reset the button stays visible and is only disabled.
            QVERIFY2(QmlHarness::isShown(reset) && !reset->isEnabled(), setting);
            QVERIFY2(!QmlHarness::isShown(part(*view, setting, "sliderRow")), setting);
            QQuickItem* picker = part(*view, setting, "picker");
            QCOMPARE(picker->property("currentIndex").toInt(), 0);
            // Only the beginning is compared, since the default named in the parentheses differs
            // from setting to setting.
            QVERIFY2(pickerEntries(picker).first().startsWith(QStringLiteral("profile.inheritance.default_value(")), setting);
        }
        // The note belongs to the battery group. In the others it may be absent or hidden, and the
        // null test lets both count as not shown.
        QCOMPARE(view->find(QStringLiteral("fields.safetyNote")) && QmlHarness::isShown(view->find(QStringLiteral("fields.safetyNote"))),
                 section == QLatin1String("battery"));
    }

    // Choosing the default's own depth makes it the profile's: caption and reset follow, the
    // defaults stay; the reset button gives it back.
    void choosingTheDefaultsValueMakesItTheProfiles()
    {
        auto view = load(QStringLiteral("session"), true);
        QQuickItem* picker = part(*view, "assertionType", "picker");
        // The default's depth appears twice on purpose: at 0 as the value inherited, at 1 as a
        // value the profile can own.
        QCOMPARE(pickerEntries(picker),
                 (QStringList{"profile.inheritance.default_value(assertion.no_idle_sleep)", "assertion.no_idle_sleep",
                              "assertion.no_system_sleep", "assertion.no_display_sleep"}));
        // A copy taken before the edit, to prove that the profile's choice leaves the defaults
        // alone.
        const SessionSettings defaults = state().defaultSessionSettings();
        pick(*view, picker, 1);
        // The override is stored although it equals the default. Treating equal values as
        // inherited would make this choice impossible to keep.
        QCOMPARE(storedProfile().overrides.assertionType, AssertionType::noIdleSleep);
        QCOMPARE(state().defaultSessionSettings(), defaults);
        QCOMPARE(QmlHarness::text(part(*view, "assertionType", "caption")), QStringLiteral("profile.inheritance.own"));
        QCOMPARE(picker->property("currentIndex").toInt(), 1);
        QQuickItem* reset = part(*view, "assertionType", "reset");
        QVERIFY(reset->isEnabled());
        // The name contains the field's own title, so the reset buttons of different rows do not
        // all sound alike to a screen reader.
        QCOMPARE(QAccessible::queryAccessibleInterface(reset)->text(QAccessible::Name),
                 QStringLiteral("profile.inheritance.reset_field(profile.inheritance.depth)"));

        // A real click this time, which works only because the override above has enabled the
        // button.
        view->click(reset);
        view->settle();
        QCOMPARE(storedProfile().overrides, ProfileOverrides());
        QCOMPARE(picker->property("currentIndex").toInt(), 0);
        QVERIFY(!reset->isEnabled());

        // The inherit entry clears an override just the same.
        pick(*view, part(*view, "preventScreenSaver", "picker"), 2);
        // Option 2 is on: the entries are inherit, off, on.
        QCOMPARE(storedProfile().overrides.preventScreenSaver, true);
        pick(*view, part(*view, "preventScreenSaver", "picker"), 0);
        QCOMPARE(storedProfile().overrides, ProfileOverrides());
    }

    // The custom entry of a slider setting starts the profile's value at the default and shows the
    // slider there; moving it edits only the profile; the inherit entry clears it.
    void customSliderSettingsStartAtTheDefault_data()
    {
        // The texts are what the slider's label must read right after choosing custom and again
        // after the move to moveTo.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<double>("moveTo");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<QString>("movedText");
        QTest::newRow("warning minutes") << "battery" << "predictiveBatteryMinutes" << 30.0
                                         << "settings.predictive_minutes(15)" << "settings.predictive_minutes(30)";
        // Moving to 0 must read as off, not as 0 percent.
        QTest::newRow("battery limit") << "battery" << "batteryLimitPercent" << 0.0 << "settings.percent(20)" << "profile.inheritance.off";
        QTest::newRow("guardian hours") << "reminders" << "guardianHours" << 3.0 << "settings.guardian_hours(8)"
                                        << "settings.guardian_hours(3)";
        // Volumes are moved as fractions but shown as percentages: 0.75 reads 75, and 0.05 in the
        // next row reads 5.
        QTest::newRow("heartbeat volume") << "sound" << "heartbeatPipVolume" << 0.75 << "settings.percent(40)"
                                          << "settings.percent(75)";
        QTest::newRow("lid-close volume") << "sound" << "lidCloseSoundVolume" << 0.05 << "settings.percent(100)"
                                          << "settings.percent(5)";
    }

    void customSliderSettingsStartAtTheDefault()
    {
        QFETCH(QString, section);
        QFETCH(QString, setting);
        QFETCH(double, moveTo);
        QFETCH(QString, startText);
        QFETCH(QString, movedText);
        const QByteArray name = setting.toLatin1();
        // Gives one way to read whichever setting the row names, so the checks below need no case
        // per setting. The result is dereferenced at once, so each name in the table must be a raw
        // value that ProfileSetting knows.
        const ProfileSetting catalogued = *ProfileSetting::fromRawValue(setting);
        const SessionSettings defaults = state().defaultSessionSettings();
        auto view = load(section, true);
        QQuickItem* picker = part(*view, name, "picker");
        // A slider setting offers two entries only, inherit and custom; the value itself is chosen
        // on the slider.
        const QStringList entries{QStringLiteral("profile.inheritance.default_value(%1)").arg(catalogued.valueText(defaults)),
                                  QStringLiteral("profile.inheritance.custom")};
        QCOMPARE(pickerEntries(picker), entries);

        pick(*view, picker, 1);
        // Choosing custom already writes the default's value as an override, before the slider is
        // touched. The slider therefore starts where the setting stood, for example at 15 minutes,
        // and the effective value does not jump.
        QVERIFY(catalogued.read(storedProfile().overrides) == catalogued.read(defaults));
        QVERIFY(QmlHarness::isShown(part(*view, name, "slider")));
        QCOMPARE(QmlHarness::text(part(*view, name, "sliderValue")), startText);
        QCOMPARE(QmlHarness::text(part(*view, name, "caption")), QStringLiteral("profile.inheritance.own"));

        slide(*view, part(*view, name, "slider"), moveTo);
        QCOMPARE(QmlHarness::text(part(*view, name, "sliderValue")), movedText);
        // This matters most for the battery limit, which was moved to 0: zero is a value of the
        // profile's own and must not be taken for an absent override.
        QVERIFY(catalogued.isOverridden(storedProfile().overrides));
        QCOMPARE(state().defaultSessionSettings(), defaults);

        pick(*view, picker, 0);
        QCOMPARE(storedProfile().overrides, ProfileOverrides());
        // The profile inherits again, so there is no value of its own left to slide.
        QVERIFY(!QmlHarness::isShown(part(*view, name, "sliderRow")));
    }

    // The duration picker always holds its selection: a custom length follows the presets.
    void durationPickerHoldsItsSelection()
    {
        ProfileOverrides overrides;
        // 2700 seconds are 45 minutes, a length that none of the presets has, so the picker needs
        // an extra entry for it.
        overrides.duration = Duration::custom(2700);
        storeOverrides(overrides);
        auto view = load(QStringLiteral("session"), true);
        QQuickItem* picker = part(*view, "duration", "picker");
        // Ten entries: the inherit entry, eight presets and the custom length. The last one, at
        // index 9, is the selected one.
        QCOMPARE(pickerEntries(picker).size(), 10);
        QCOMPARE(pickerEntries(picker).last(), QStringLiteral("45m"));
        QCOMPARE(picker->property("currentIndex").toInt(), 9);

        SessionSettings defaults = state().defaultSessionSettings();
        // One hour is a preset, so no entry is appended for it.
        defaults.duration = Duration::oneHour();
        state().setDefaultSessionSettings(defaults);
        auto defaultsView = load(QStringLiteral("session"), false);
        QQuickItem* defaultsPicker = part(*defaultsView, "duration", "picker");
        // The eight presets alone, as the defaults have no inherit entry; one hour is the third of
        // them.
        QCOMPARE(pickerEntries(defaultsPicker).size(), 8);
        QCOMPARE(defaultsPicker->property("currentIndex").toInt(), 2);
    }

    // Without a battery the lid settings are left out: three rows, two dividers.
    void withoutABatteryTheLidRowsAreLeftOut()
    {
        auto view = load(QStringLiteral("session"), true, false);
        int rows = 0;
        int dividers = 0;
        for (const char* setting : {"duration", "assertionType", "preventScreenSaver", "keepAwakeWithLidClosed",
                                    "sleepOnSessionEndWithLidClosed", "autoEnableLowPowerModeOnLidClose"}) {
            // The lookup gives null for the rows left out, and isShown() counts those as not
            // shown.
            rows += QmlHarness::isShown(part(*view, setting)) ? 1 : 0;
            dividers += QmlHarness::isShown(part(*view, setting, "divider")) ? 1 : 0;
        }
        QCOMPARE(rows, 3);
        // Dividers stand only between visible rows, so there is always one fewer than rows;
        // counting them catches a stray line left behind by a missing row.
        QCOMPARE(dividers, 2);
        // The row is not even created, as opposed to created and hidden.
        QVERIFY(!part(*view, "keepAwakeWithLidClosed"));
    }

    // What changes elsewhere shows at once: a new default reaches the inherit entry, a profile
    // reset on another page clears the caption, and a language switch re-reads every text.
    void followsChangesMadeElsewhere()
    {
        ProfileOverrides overrides;
        overrides.guardianHours = 4;
        storeOverrides(overrides);
        auto view = load(QStringLiteral("reminders"), true);
        QQuickItem* caption = part(*view, "guardianHours", "caption");
        QCOMPARE(QmlHarness::text(caption), QStringLiteral("profile.inheritance.own"));
        // Runs the given change and returns a description of what went wrong, or empty text when
        // the property reached the expected value. Here the override of 4 hours is removed from
        // outside the editor.
        QString fault = view->liveUpdateFault(caption, "text", [&] { storeOverrides({}); },
                                              QStringLiteral("profile.inheritance.from_default"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QQuickItem* picker = part(*view, "guardianEnabled", "picker");
        // The profile inherits this setting, so its picker rests on the inherit entry, and the
        // text shown must follow the default as it turns off.
        fault = view->liveUpdateFault(picker, "displayText", [&] { state().setGuardianEnabled(false); },
                                      QStringLiteral("profile.inheritance.default_value(profile.inheritance.off)"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        // The checks so far needed keys; the ones below look for real Czech words, so
        // pseudo-localization has to go first.
        Localization::setPseudoLocalization(false);
        state().setLanguage(AppLanguage::cs);
        view->settle();
        QCOMPARE(QmlHarness::text(part(*view, "guardianHours", "title")), QStringLiteral("Připomenout po"));
        QCOMPARE(part(*view, "guardianEnabled", "picker")->property("displayText").toString(), QStringLiteral("Výchozí (Vypnuto)"));
    }

    // An edit meant for a profile that is no longer in the list is dropped with a log line; it
    // never lands in the defaults.
    void anEditForAVanishedProfileIsDropped()
    {
        auto view = load(QStringLiteral("battery"), true);
        // Fetched while the profile still exists, so the edit below comes from an editor opened in
        // time.
        QQuickItem* picker = part(*view, "resumeOnCharger", "picker");
        state().setProfiles({});
        // Taken after the list is emptied, so the comparison covers the edit alone.
        const SessionSettings defaults = state().defaultSessionSettings();
        // Has to exist before the edit, or the log line would be missed.
        test::LogCapture log;
        // Option 1 is off in a profile's picker, while the default is on. An edit that fell
        // through to the defaults would therefore change them and be noticed.
        pick(*view, picker, 1);
        // The edit must not bring the profile back either.
        QVERIFY(state().profiles().isEmpty());
        QCOMPARE(state().defaultSessionSettings(), defaults);
        QCOMPARE(log.startingWith(QStringLiteral("Settings editor: profile ")).size(), 1);
    }

    // Pictures for review: every group of a profile with some values of its own, and the defaults'
    // battery group, in both languages and both looks.
    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("modern");
        for (const char* language : {"en", "cs"}) {
            for (bool modern : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(QLatin1String(language), modern ? "modern" : "classic")))
                    << QString::fromLatin1(language) << modern;
        }
    }

    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(bool, modern);
        // The pictures are meant to show real texts, not keys.
        Localization::setPseudoLocalization(false);
        state().setLanguage(language == QLatin1String("cs") ? AppLanguage::cs : AppLanguage::en);
        UiStyle::setDefaultModern(modern);
        // One override for each of the four groups, so each profile picture has a row with its own
        // value next to inherited ones, except where all others are of one kind.
        ProfileOverrides overrides;
        overrides.assertionType = AssertionType::noDisplaySleep;
        overrides.batteryLimitPercent = 30;
        overrides.heartbeatPipVolume = 0.6f;
        overrides.guardianHours = 4;
        storeOverrides(overrides);
        const QString look = modern ? QStringLiteral("modern") : QStringLiteral("classic");
        for (const QString& section : {QStringLiteral("session"), QStringLiteral("battery"), QStringLiteral("sound"), QStringLiteral("reminders")}) {
            // Taller than the 640 used by the other tests.
            auto view = load(section, true, true, {640, 720});
            QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
            // Group, language and look are all in the name, so the pictures of a run stay apart.
            QVERIFY(QFileInfo::exists(view->screenshot(QStringLiteral("profile-fields-%1-%2-%3").arg(section, language, look))));
        }
        // The fifth picture of each row, taken from the defaults, which the overrides stored above
        // do not affect.
        auto view = load(QStringLiteral("battery"), false, true, {640, 720});
        QVERIFY(QFileInfo::exists(view->screenshot(QStringLiteral("profile-fields-defaults-battery-%1-%2").arg(language, look))));
    }
};

QUELVAR_TEST(ProfileSettingsFieldsTest);
#include "ProfileSettingsFieldsTest.moc"
