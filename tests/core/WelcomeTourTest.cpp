/*
 * Checks how the welcome tour decides what to show after a launch, from raw version text up to the
 * model that drives the views. The first tests fix how a version is split into numbers and
 * ordered; the tests for notes, steps and new-feature marks rest on that order. Where a test has a
 * table, its _data slot supplies the rows and the slot of the same name runs once per row. Notes
 * come from the program's own release table unless a test passes one, so editing that table can
 * change the ids, counts and symbols expected here.
 */
#include "core/WelcomeTour.h"
#include "core/WelcomeTourModel.h"
#include "foundation/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

using namespace quelvar;
using namespace quelvar::WelcomeTour;

// Registers Occasion with Qt's meta-type system, through which QTest stores and type-checks column
// values. The macro specialises a Qt template, so it has to stay outside the anonymous namespace
// below.
Q_DECLARE_METATYPE(quelvar::WelcomeTour::Occasion)

namespace {

using Parts = QList<qint64>;

// The note ids ("app_file_name") of a list of notes, read back from their title keys.
QStringList noteIds(const QList<Note>& list)
{
    QStringList ids;
    // Splitting "tour.news.agent_trigger.title" at the dots and taking field 2, counted from 0,
    // gives "agent_trigger". A key with fewer fields would give an empty id, which then shows up
    // in the comparison.
    for (const Note& n : list)
        ids.append(n.titleKey.section(u'.', 2, 2));
    return ids;
}

// Keeps the order of the steps, so a comparison checks both which steps are present and their
// sequence.
QStringList stepNames(const QList<Step>& list)
{
    QStringList names;
    for (Step step : list)
        names.append(rawValue(step));
    return names;
}

// Passes the text on unparsed, so rows can also use last-seen versions that hold no number, such
// as "beta" or an empty string.
Occasion updateFrom(const char* version)
{
    return Occasion::update(QString::fromLatin1(version));
}

// Ids of the 1.10 notes in the order they are shown. Several rows of selectsNotes_data() share
// them, alone or joined with the notes of a neighbouring release.
const QStringList kNotes110{"settings_redesign", "profile_inheritance", "icon_and_fixes"};

} // namespace

// QTest runs the private slots in the order they are declared. Q_OBJECT inside a .cpp file is why
// the generated .moc file is included at the end.
class WelcomeTourTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesVersions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Parts>("parts");
        QTest::newRow("plain") << "1.10.2" << Parts{1, 10, 2};
        // Dropping trailing zeros is what makes "1.10" and "1.10.0" equal, as ordersVersions()
        // checks.
        QTest::newRow("trailing zeros dropped") << "1.10.0.0" << Parts{1, 10};
        QTest::newRow("empty pieces skipped") << "1..2" << Parts{1, 2};
        QTest::newRow("leading dot") << ".5" << Parts{5};
        QTest::newRow("a word counts 0") << "1.x.3" << Parts{1, 0, 3};
        QTest::newRow("signs") << "+2.-1" << Parts{2, -1};
        // The unreadable piece turns into 0 and, being last, is dropped as a trailing zero: {3, 0}
        // becomes {3}.
        QTest::newRow("two signs count 0") << "3.+-5" << Parts{3};
        QTest::newRow("a doubled sign counts 0") << "3.--5.++5.-+5" << Parts{3};
        // Here the zeros stay, because a nonzero piece follows them: {3, 0, 0, 4}.
        QTest::newRow("a lone sign counts 0") << "3.+.-.4" << Parts{3, 0, 0, 4};
        QTest::newRow("a space is no digit") << "1. 2.3" << Parts{1, 0, 3};
        // The middle number does not fit in a qint64. It counts as 0 instead of being clamped, and
        // the pieces around it are kept.
        QTest::newRow("overflow counts 0") << "1.99999999999999999999.4" << Parts{1, 0, 4};
        QTest::newRow("zero") << "0" << Parts{};
        QTest::newRow("empty") << "" << Parts{};
        QTest::newRow("no digits") << "abc" << Parts{};
    }

    void parsesVersions()
    {
        QFETCH(QString, text);
        QFETCH(Parts, parts);
        QCOMPARE(Version(text).parts(), parts);
    }

    void ordersVersions_data()
    {
        QTest::addColumn<QString>("smaller");
        QTest::addColumn<QString>("larger");
        // As text "1.10" would sort before "1.9", since '1' comes before '9'. As numbers, {1, 9}
        // is below {1, 10}.
        QTest::newRow("by number, not text") << "1.9" << "1.10";
        QTest::newRow("a prefix is smaller") << "1" << "1.0.1";
        // "abc" has no parts at all, and an empty list ranks below {0, 0, 1}. The note selection
        // relies on this for an unreadable last-seen version.
        QTest::newRow("empty below all") << "abc" << "0.0.1";
        QTest::newRow("negative piece") << "1.-1" << "1.0.1";
        QTest::newRow("major first") << "1.99" << "2";
    }

    void ordersVersions()
    {
        QFETCH(QString, smaller);
        QFETCH(QString, larger);
        QVERIFY(Version(smaller) < Version(larger));
        // Checking the reverse direction too catches an ordering that calls both versions smaller.
        QVERIFY(!(Version(larger) < Version(smaller)));
        QVERIFY(Version(larger) != Version(smaller));
        QCOMPARE(Version(QStringLiteral("1.10")), Version(QStringLiteral("1.10.0")));
    }

    // The occasion read from the stored last-seen version; a value of another type reads as none.
    void decidesPendingOccasion_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("hasSeenOnboarding");
        QTest::addColumn<std::optional<Occasion>>("expected");
        // The streamed value must have exactly the column's type, so a bare std::nullopt would not
        // do; the other rows wrap their occasion in std::optional for the same reason.
        const std::optional<Occasion> nothing;
        QTest::newRow("first launch") << QVariant() << "1.11" << false << std::optional(Occasion::firstLaunch());
        QTest::newRow("onboarded before versions were kept")
            << QVariant() << "1.11" << true << std::optional(Occasion::update(std::nullopt));
        // A stored version outweighs the onboarding flag: although the flag is false, this is not
        // a first launch.
        QTest::newRow("same version") << QVariant(QStringLiteral("1.11")) << "1.11" << false << nothing;
        // The match is made on the text, not on the parsed version. "1.11" and "1.11.0" are equal
        // as versions, yet this still counts as an update; it simply brings no notes.
        QTest::newRow("same number, other text")
            << QVariant(QStringLiteral("1.11")) << "1.11.0" << true << std::optional(updateFrom("1.11"));
        QTest::newRow("downgrade") << QVariant(QStringLiteral("1.11")) << "1.10" << true << std::optional(updateFrom("1.11"));
        QTest::newRow("empty string") << QVariant(QString("")) << "1.11" << false << std::optional(updateFrom(""));
        QTest::newRow("not a string") << QVariant(qint64(11)) << "1.11" << false << std::optional(Occasion::firstLaunch());
    }

    void decidesPendingOccasion()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, current);
        QFETCH(bool, hasSeenOnboarding);
        QFETCH(std::optional<Occasion>, expected);
        UserDefaults defaults;
        const QString key = QString::fromLatin1(lastSeenVersionKey);
        // Pins the literal key. Under another name, values already stored would no longer be
        // found, and their owners would look as if no version had been kept.
        QCOMPARE(key, QStringLiteral("welcomeTourLastSeenVersion"));
        // Stores the value under its own type, so that the integer row really puts a non-string
        // behind the key.
        if (stored.typeId() == QMetaType::QString)
            defaults.setString(key, stored.toString());
        else if (stored.isValid())
            defaults.setInteger(key, stored.toLongLong());
        QCOMPARE(pendingOccasion(defaults, current, hasSeenOnboarding), expected);
        // Asking for the occasion must not write anything: the store still holds just what the
        // test put there, or nothing.
        QCOMPARE(defaults.keys().size(), stored.isValid() ? 1 : 0);
    }

    void selectsNotes_data()
    {
        QTest::addColumn<Occasion>("occasion");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("first launch") << Occasion::firstLaunch() << "1.11" << QStringList{};
        // Takes releases after the last-seen version up to and including the current one: above
        // 1.9 and at most 1.11.2, which leaves 1.11 and then 1.10.
        QTest::newRow("1.9 to 1.11.2, newest first") << updateFrom("1.9") << "1.11.2"
                                                      << QStringList{"app_file_name"} + kNotes110;
        QTest::newRow("1.8 to 1.9.2") << updateFrom("1.8") << "1.9.2"
                                       << QStringList{"agent_trigger", "menu_bar_icon", "menu_fixes"};
        QTest::newRow("1.11 to 1.11.1") << updateFrom("1.11") << "1.11.1" << QStringList{};
        QTest::newRow("downgrade") << updateFrom("1.11") << "1.10" << QStringList{};
        // "beta" parses to no parts and so ranks below the releases in the table; only the current
        // version, 1.10, still limits the list, which keeps 1.11 out.
        QTest::newRow("unreadable last seen: all up to current")
            << updateFrom("beta") << "1.10" << kNotes110 + QStringList{"agent_trigger", "menu_bar_icon", "menu_fixes"};
        // With no last-seen version there is no lower bound, so only the release sharing the
        // current major and minor number counts: 1.10.5 belongs to 1.10.
        QTest::newRow("no last seen: current line") << Occasion::update(std::nullopt) << "1.10.5" << kNotes110;
        QTest::newRow("no last seen: new line has none") << Occasion::update(std::nullopt) << "2.0" << QStringList{};
        QTest::newRow("unversioned build") << updateFrom("1.9") << "0" << QStringList{};
    }

    void selectsNotes()
    {
        QFETCH(Occasion, occasion);
        QFETCH(QString, current);
        QFETCH(QStringList, ids);
        QCOMPARE(noteIds(notes(occasion, current)), ids);
    }

    void notesCarryTheirSymbolStepAndFeature()
    {
        const QList<Note> list = notes(updateFrom("1.8"), QStringLiteral("1.9"));
        QCOMPARE(list.size(), 3);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(list[0], (Note{"terminal", "tour.news.agent_trigger.title", "tour.news.agent_trigger.detail",
                                Step::activation, Feature::agentTrigger}));
        QCOMPARE(list[1].symbol, QStringLiteral("hand.thumbsup"));
        QCOMPARE(list[1].setUpIn, std::optional(Step::basics));
        QCOMPARE(list[2].feature, std::nullopt);
    }

    void selectsSteps_data()
    {
        QTest::addColumn<Occasion>("occasion");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("hasBattery");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("first launch, desktop") << Occasion::firstLaunch() << "1.11" << false
                                               << QStringList{"basics", "activation", "done"};
        QTest::newRow("first launch, laptop") << Occasion::firstLaunch() << "1.11" << true
                                              << QStringList{"basics", "closedLid", "activation", "battery", "done"};
        // An update with notes puts whatsNew in front, while closedLid and battery depend on
        // hasBattery alone.
        QTest::newRow("update with notes, laptop")
            << updateFrom("1.9") << "1.11" << true
            << QStringList{"whatsNew", "basics", "closedLid", "activation", "battery", "done"};
        // "1.11" and "1.11.0" are the same version, so there are no notes and whatsNew is left
        // out.
        QTest::newRow("update without notes") << updateFrom("1.11") << "1.11.0" << false
                                              << QStringList{"basics", "activation", "done"};
    }

    void selectsSteps()
    {
        QFETCH(Occasion, occasion);
        QFETCH(QString, current);
        QFETCH(bool, hasBattery);
        QFETCH(QStringList, steps);
        // The local variable named steps hides the function, hence the qualified call.
        QCOMPARE(stepNames(WelcomeTour::steps(occasion, current, hasBattery)), steps);
        // Raw names are case-sensitive: the step is "whatsNew", so this spelling finds nothing.
        QCOMPARE(fromRawValue<Step>(u"whatsnew"), std::nullopt);
    }

    // The earliest release naming a feature introduces it; equal versions keep the first met.
    void findsIntroducingRelease()
    {
        QCOMPARE(introducedIn(Feature::agentTrigger), std::optional<QString>(QStringLiteral("1.9")));
        QCOMPARE(introducedIn(Feature::menuBarIcon), std::optional<QString>(QStringLiteral("1.9")));
        const Note tagged{"x", "t", "d", std::nullopt, Feature::menuBarIcon};
        // "2.1.0" and "2.1" are equal versions. "10" would come first as text but is the latest as
        // a number, and the note under "3" names no feature.
        const ReleaseNotes table{{QStringLiteral("2.1.0"), {tagged}},
                                 {QStringLiteral("2.1"), {tagged}},
                                 {QStringLiteral("10"), {tagged}},
                                 {QStringLiteral("3"), {Note{}}}};
        // The answer is the table's key text, here "2.1", although "2.1.0" is listed before it
        // above.
        QCOMPARE(introducedIn(Feature::menuBarIcon, table), std::optional<QString>(QStringLiteral("2.1")));
        QCOMPARE(introducedIn(Feature::agentTrigger, table), std::nullopt);
        // In the settings window a bare major version is its .0 release, in series and order.
        const ReleaseNotes major{{QStringLiteral("2.0"), {tagged}}};
        QVERIFY(isNewInSettings(Feature::menuBarIcon, QStringLiteral("2"), major));
        QVERIFY(!isNewInSettings(Feature::menuBarIcon, QStringLiteral("1.99"), major));
    }

    // A feature introduced in 1.9, in a tour and in the settings window.
    void decidesWhetherAFeatureIsNew_data()
    {
        QTest::addColumn<Occasion>("occasion");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("inTour");
        QTest::addColumn<bool>("inSettings");
        QTest::newRow("update 1.8 to 1.9.2") << updateFrom("1.8") << "1.9.2" << true << true;
        QTest::newRow("update 1.9 to 1.10") << updateFrom("1.9") << "1.10" << false << false;
        // The two answers part here. The tour looks at what arrived since 1.8, which includes 1.9,
        // while the settings window only marks features of the running 1.9 or 1.10 series itself.
        QTest::newRow("update 1.8 to 1.10") << updateFrom("1.8") << "1.10" << true << false;
        // On a first launch the tour marks nothing as new, as there is no earlier version to
        // compare with; the settings window does not look at the occasion.
        QTest::newRow("first launch") << Occasion::firstLaunch() << "1.9" << false << true;
        QTest::newRow("no last seen at 1.9.1") << Occasion::update(std::nullopt) << "1.9.1" << true << true;
        QTest::newRow("trailing zero") << Occasion::update(std::nullopt) << "1.9.0" << true << true;
        QTest::newRow("older running version") << updateFrom("1.7") << "1.8.2" << false << false;
        QTest::newRow("unversioned build") << updateFrom("1.7") << "0" << false << false;
    }

    void decidesWhetherAFeatureIsNew()
    {
        QFETCH(Occasion, occasion);
        QFETCH(QString, version);
        QFETCH(bool, inTour);
        QFETCH(bool, inSettings);
        QCOMPARE(WelcomeTourModel(occasion, version, false).isNew(Feature::agentTrigger), inTour);
        QCOMPARE(isNewInSettings(Feature::agentTrigger, version), inSettings);
        // The release matches some of the rows, but its note names no feature, so nothing may be
        // marked in any of them.
        const ReleaseNotes none{{QStringLiteral("1.9"), {Note{}}}};
        QVERIFY(!isNewInSettings(Feature::agentTrigger, version, none));
    }

    void movesThroughTheTour()
    {
        // Without a battery the tour is basics, activation, done. No step is current at the start,
        // which stands for the welcome screen.
        WelcomeTourModel model(Occasion::firstLaunch(), QStringLiteral("1.11"), false);
        int closes = 0;
        int dones = 0;
        model.setCloseAction([&] { ++closes; });
        model.setReachedDoneAction([&] { ++dones; });
        QSignalSpy changes(&model, &WelcomeTourModel::currentChanged);

        model.back();
        QCOMPARE(model.current(), std::nullopt);
        model.next(); // from the welcome screen
        // From the welcome screen next() closes the tour instead of entering the first step; a
        // step is entered by setting it.
        QCOMPARE(closes, 1);
        QCOMPARE(model.current(), std::nullopt);

        model.setCurrentName(QStringLiteral("basics"));
        model.next();
        QCOMPARE(model.currentName(), QStringLiteral("activation"));
        model.next();
        QCOMPARE(model.current(), std::optional(Step::done));
        QCOMPARE(dones, 1);
        model.setCurrent(Step::done);
        // The done action runs on each arrival at done, even when it is already current.
        QCOMPARE(dones, 2);
        // The three changes are basics, activation and done. Setting done a second time changed
        // nothing, so no signal was sent.
        QCOMPARE(changes.size(), 3);
        model.next();
        QCOMPARE(closes, 2);

        model.setCurrent(Step::basics);
        model.back();
        // Going back from the first step returns to the welcome screen, whose step name is empty.
        QCOMPARE(model.currentName(), QString());
        // A step the tour does not have: next closes, back does nothing.
        model.setCurrent(Step::battery);
        model.back();
        QCOMPARE(model.current(), std::optional(Step::battery));
        model.next();
        QCOMPARE(closes, 3);
        model.openSettings(); // no action set: nothing happens
    }

    void exposesStepsAndNotesToViews()
    {
        WelcomeTourModel model(updateFrom("1.10"), QStringLiteral("1.11"), false);
        QCOMPARE(model.stepNames(), (QStringList{"whatsNew", "basics", "activation", "done"}));
        // value(0) gives an empty value if the list is empty, so a missing note fails the
        // comparison below instead of reading out of bounds.
        const QVariantMap first = model.noteMaps().value(0).toMap();
        QCOMPARE(first.value(QStringLiteral("symbol")).toString(), QStringLiteral("folder"));
        // A note without a set-up step reaches the views as an empty string.
        QCOMPARE(first.value(QStringLiteral("setUpIn")).toString(), QString());
        QVERIFY(model.isUpdate());
        // agentTrigger came with 1.9, before the last-seen 1.10. An unknown feature name, as on
        // the next line, also answers false.
        QVERIFY(!model.isNew(QStringLiteral("agentTrigger")));
        QVERIFY(!model.isNew(QStringLiteral("noSuchFeature")));
    }
};

QUELVAR_TEST(WelcomeTourTest);
#include "WelcomeTourTest.moc"
