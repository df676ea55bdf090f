/*
 * Tests naming and renaming a profile at two levels: ProfileEditorModel::edited() is called
 * directly with a typed name, and the QML sheet is loaded in a harness and worked by keys and
 * clicks. Before each test a fresh application state is filled with a built-in profile followed by
 * a user profile, and load() hands that state to the sheet together with a profile id as text.
 * Results are read from the sheet's saved and cancelled signals, since the sheet only reports
 * them. Views are locals of the tests, so they are gone before cleanup() destroys the state they
 * point to.
 */
#include "core/Localization.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "views/ProfileEditorModel.h"
#include "views/UiStyle.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace quelvar;
using quelvar::test::AppStateFixture;
using quelvar::test::QmlHarness;

// Makes Profile known to Qt's meta-type system, which the test data columns and value<Profile>()
// rely on. The macro has to stand outside every namespace, hence its place up here.
Q_DECLARE_METATYPE(quelvar::Profile)

namespace {

const QUuid kUserId = QUuid::fromString(QStringLiteral("0D6C1B7A-2F1E-4B8C-9A3D-5E6F7A8B9C0D"));

// The single override lets a test notice lost settings: a rename that rebuilt the profile from its
// name alone would come back without the 3 hours and compare unequal.
Profile userProfile()
{
    ProfileOverrides overrides;
    overrides.guardianHours = 3;
    return Profile{kUserId, QStringLiteral("Render"), overrides, std::nullopt};
}

// The Czech test expects this profile to read "Prezentace", so a different first entry in the
// default profiles would break it.
const Profile& builtInProfile()
{
    return Profile::defaultProfiles().first();
}

// The aliases lift the sheet's properties to the root item, so the values given to load() reach
// the sheet inside it.
const QByteArray kSheet = R"(
    import QtQuick
    import Quelvar
    Item {
        property alias appState: sheet.appState
        property alias profileId: sheet.profileId
        property alias initialName: sheet.initialName
        ProfileEditorView {
            id: sheet
            objectName: "profileEditor"
        }
    })";

} // namespace

// The sheet that names a new profile or renames one.
class ProfileEditorViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStateFixture> m_app;

    // Empty text as the id opens the sheet for a new profile; an id without braces opens that
    // profile for renaming.
    std::unique_ptr<QmlHarness> load(const QString& profileId, const QString& initialName = {})
    {
        auto view = std::make_unique<QmlHarness>();
        view->loadSource(kSheet,
                         {{QStringLiteral("appState"), QVariant::fromValue<QObject*>(&m_app->state())},
                          {QStringLiteral("profileId"), profileId},
                          {QStringLiteral("initialName"), initialName}},
                         {420, 300});
        return view;
    }

    // The root is only the wrapping Item, so the sheet's signals must be spied on the item found
    // by name.
    static QQuickItem* sheet(QmlHarness& view) { return view.find(QStringLiteral("profileEditor")); }

private Q_SLOTS:
    void init()
    {
        m_app = std::make_unique<AppStateFixture>();
        m_app->build();
        m_app->state().setProfiles({builtInProfile(), userProfile()});
    }

    // Language and look live outside the fixture, so a test that switched to Czech or to the
    // classic look would otherwise hand them to the next one.
    void cleanup()
    {
        m_app.reset();
        Localization::setBundle(Localization::mainBundle(), QLocale(QStringLiteral("en")));
        UiStyle::setDefaultModern(true);
    }

    // What Save delivers for a new profile, an unchanged one and a renamed one.
    void savedProfile_data()
    {
        QTest::addColumn<std::optional<Profile>>("profile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Profile>("expected");
        const Profile builtIn = builtInProfile();
        const QString shown = builtIn.displayName();
        QTest::newRow("built-in, shown name kept") << std::optional(builtIn) << shown << builtIn;
        // Trimming leaves exactly the shown name, so this counts as unchanged and the key must
        // survive.
        QTest::newRow("built-in, only blanks around") << std::optional(builtIn) << u"  "_qs + shown + u"\n"_qs << builtIn;
        Profile renamedBuiltIn = builtIn;
        renamedBuiltIn.name = QStringLiteral("Talks");
        // A real rename drops the localization key along with taking the new name; id and
        // overrides stay those of the built-in profile.
        renamedBuiltIn.localizationKey.reset();
        QTest::newRow("built-in renamed") << std::optional(builtIn) << QStringLiteral(" Talks ") << renamedBuiltIn;
        // The stored English name differs from the shown one only by case: still a rename.
        Profile recased = builtIn;
        recased.name = shown.toLower();
        recased.localizationKey.reset();
        QTest::newRow("built-in, case changed") << std::optional(builtIn) << shown.toLower() << recased;
        // A user profile has no key to lose: only the name changes, and guardianHours stays 3.
        Profile renamedUser = userProfile();
        renamedUser.name = QStringLiteral("Export");
        QTest::newRow("user profile renamed") << std::optional(userProfile()) << QStringLiteral("Export") << renamedUser;
        QTest::newRow("user profile kept") << std::optional(userProfile()) << QStringLiteral("Render\t") << userProfile();
    }

    void savedProfile()
    {
        QFETCH(std::optional<Profile>, profile);
        QFETCH(QString, name);
        QFETCH(Profile, expected);
        QCOMPARE(ProfileEditorModel::edited(profile, name), expected);
    }

    // A new profile: the name trimmed, a fresh id each time, no key, every setting inherited.
    void aNewProfileStartsFresh()
    {
        const Profile first = ProfileEditorModel::edited(std::nullopt, QStringLiteral("  Focus  "));
        // Equal to the first name once trimmed, so the ids compared below cannot be told apart by
        // the name.
        const Profile second = ProfileEditorModel::edited(std::nullopt, QStringLiteral("Focus"));
        QCOMPARE(first.name, QStringLiteral("Focus"));
        QVERIFY(!first.id.isNull());
        QVERIFY(first.id != second.id);
        QVERIFY(!first.localizationKey);
        QCOMPARE(first.overrides, ProfileOverrides());
    }

    // A blank name keeps Save disabled and Return does nothing; a typed name goes out trimmed,
    // once, and nothing is stored by the sheet itself.
    void savesOnlyANamedProfile()
    {
        auto view = load(QString());
        QVERIFY2(view->root(), qPrintable(view->errors().join(u'\n')));
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
        // The signal is declared in QML and has no C++ member pointer, so the spy needs the string
        // form.
        QSignalSpy saved(sheet(*view), SIGNAL(saved(QVariant)));
        QQuickItem* field = view->find(QStringLiteral("profileEditor.name"));
        QQuickItem* save = view->find(QStringLiteral("profileEditor.save"));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("profileEditor.title"))), L(QStringLiteral("profile.new_title")));
        QVERIFY(QmlHarness::isShown(view->find(QStringLiteral("profileEditor.note"))));
        QCOMPARE(field->property("placeholderText").toString(), L(QStringLiteral("profile.name")));

        view->type(field, QStringLiteral("   "));
        QVERIFY(!save->isEnabled());
        // Both ways to save are tried on the blank name, the key and the disabled button; neither
        // may emit.
        QTest::keyClick(view->window(), Qt::Key_Return);
        view->click(save);
        QCOMPARE(saved.size(), 0);

        view->type(field, QStringLiteral(" Focus "));
        QVERIFY(save->isEnabled());
        QTest::keyClick(view->window(), Qt::Key_Return);
        // The spy has counted since loading, so one means the blank attempts added nothing and
        // Return fired once.
        QCOMPARE(saved.size(), 1);
        const Profile result = saved.first().first().value<Profile>();
        QCOMPARE(result.name, QStringLiteral("Focus"));
        QCOMPARE(result.overrides, ProfileOverrides());
        QCOMPARE(m_app->state().profiles().size(), 2);
    }

    // A rename starts from the name the list shows, and delivers the same profile, settings
    // included; Escape and Cancel report cancelling.
    void renamesAndCancels()
    {
        auto view = load(kUserId.toString(QUuid::WithoutBraces));
        QSignalSpy saved(sheet(*view), SIGNAL(saved(QVariant)));
        QSignalSpy cancelled(sheet(*view), SIGNAL(cancelled()));
        QQuickItem* field = view->find(QStringLiteral("profileEditor.name"));
        QCOMPARE(QmlHarness::text(field), QStringLiteral("Render"));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("profileEditor.title"))), L(QStringLiteral("profile.edit_title")));
        QVERIFY(!QmlHarness::isShown(view->find(QStringLiteral("profileEditor.note"))));

        // Settings edited while the sheet is open are kept.
        Profile edited = userProfile();
        edited.overrides.guardianHours = 6;
        // Replaces the profile under the open sheet, raising guardianHours from 3 to 6. Saving
        // must use the profile as it is now, not a copy made at loading, and the name field must
        // not be disturbed.
        m_app->state().setProfiles({builtInProfile(), edited});
        view->settle();
        QCOMPARE(QmlHarness::text(field), QStringLiteral("Render"));

        field->setProperty("text", QStringLiteral("Export"));
        view->click(view->find(QStringLiteral("profileEditor.save")));
        QCOMPARE(saved.size(), 1);
        Profile expected = edited;
        expected.name = QStringLiteral("Export");
        QCOMPARE(saved.first().first().value<Profile>(), expected);

        QTest::keyClick(view->window(), Qt::Key_Escape);
        view->click(view->find(QStringLiteral("profileEditor.cancel")));
        // One from Escape and one from Cancel: the sheet stays usable after reporting, as closing
        // it is left to its owner.
        QCOMPARE(cancelled.size(), 2);
        QCOMPARE(saved.size(), 1);
    }

    // A built-in profile shows its name in the selected language and keeps its key when saved so.
    void aBuiltInProfileShowsItsLocalName()
    {
        // Set before loading, so the field is filled with the Czech name from the start.
        m_app->state().setLanguage(AppLanguage::cs);
        auto view = load(builtInProfile().id.toString(QUuid::WithoutBraces));
        QSignalSpy saved(sheet(*view), SIGNAL(saved(QVariant)));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("profileEditor.name"))), QStringLiteral("Prezentace"));
        QTest::keyClick(view->window(), Qt::Key_Return);
        QCOMPARE(saved.size(), 1);
        // Return is pressed without typing, so the field still holds the Czech display name. That
        // must count as unchanged; otherwise the translation would be saved as a fixed name and
        // the key lost.
        QCOMPARE(saved.first().first().value<Profile>(), builtInProfile());
    }

    // Pictures for review: new and rename, in both languages and both looks.
    void screenshots_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<bool>("modern");
        // Gives four rows: en-modern, en-classic, cs-modern and cs-classic.
        for (AppLanguage language : {AppLanguage::en, AppLanguage::cs}) {
            for (bool modern : {true, false})
                QTest::newRow(qPrintable(rawValue(language) + (modern ? QStringLiteral("-modern") : QStringLiteral("-classic"))))
                    << language << modern;
        }
    }

    void screenshots()
    {
        QFETCH(AppLanguage, language);
        QFETCH(bool, modern);
        m_app->state().setLanguage(language);
        UiStyle::setDefaultModern(modern);
        // Part of the file name, so the rows do not overwrite each other's pictures.
        const QString suffix = rawValue(language) + (modern ? QStringLiteral("-modern") : QStringLiteral("-classic"));
        auto fresh = load(QString());
        // Only the file's existence is checked; judging the picture is left to a person.
        QVERIFY(QFileInfo::exists(fresh->screenshot(QStringLiteral("profile-editor-new-") + suffix)));
        auto rename = load(builtInProfile().id.toString(QUuid::WithoutBraces));
        QVERIFY(QFileInfo::exists(rename->screenshot(QStringLiteral("profile-editor-rename-") + suffix)));
    }
};

// The moc output is included after this because the Q_OBJECT class is declared in a .cpp file.
QUELVAR_TEST(ProfileEditorViewTest);
#include "ProfileEditorViewTest.moc"
