#include "core/AppState.h"
#include "core/Localization.h"
#include "core/TimerManager.h"
#include "foundation/NotificationCenter.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "views/ProfileEditorModel.h"
#include "views/ProfilesPageModel.h"
#include "views/SettingsNavigation.h"

#include <QSignalSpy>
#include <QTest>

using namespace quelvar;
using quelvar::test::AppStateFixture;
using quelvar::test::PseudoLocalization;

namespace {

Profile makeProfile(const QString& name, ProfileOverrides overrides = {})
{
    return Profile{QUuid::createUuid(), name, overrides, std::nullopt};
}

} // namespace

// The Profiles page's logic over the real state object: what it shows for the selection, its
// commands, the session dock and the comparison.
class ProfilesPageModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStateFixture> m_fixture;
    std::unique_ptr<SettingsNavigation> m_navigation;
    std::unique_ptr<ProfilesPageModel> m_page;
    std::unique_ptr<PseudoLocalization> m_pseudo;

    AppState& state() { return m_fixture->state(); }
    Profile add(const Profile& profile)
    {
        state().setProfiles(state().profiles() + QList<Profile>{profile});
        return profile;
    }
    void select(const Profile& profile) { m_navigation->setSelectedProfileID(profile.id); }
    // The rows of the comparison whose running value is accented.
    QStringList highlighted() const
    {
        QStringList settings;
        for (const QVariant& row : m_page->comparisonRows()) {
            if (row.toMap().value(QStringLiteral("changed")).toBool())
                settings.append(row.toMap().value(QStringLiteral("setting")).toString());
        }
        return settings;
    }

private Q_SLOTS:
    void init()
    {
        m_pseudo = std::make_unique<PseudoLocalization>();
        m_fixture = std::make_unique<AppStateFixture>();
        m_fixture->build();
        state().setProfiles({});
        m_fixture->setBattery(80, true);
        m_navigation = std::make_unique<SettingsNavigation>(SettingsTab::profiles);
        m_page = std::make_unique<ProfilesPageModel>();
        m_page->setState(&state());
        m_page->setNavigation(m_navigation.get());
    }

    void cleanup()
    {
        m_page.reset();
        m_navigation.reset();
        m_fixture.reset();
        m_pseudo.reset();
    }

    // Default shows the base settings; a profile counts every setting it sets itself, one equal to
    // the default too, whatever group is shown; a selection no profile has is Default again.
    void headerAndOwnCount()
    {
        QCOMPARE(m_page->title(), QStringLiteral("profile.inheritance.default"));
        QCOMPARE(m_page->counter(), QStringLiteral("profile.inheritance.base"));
        QCOMPARE(m_page->ownCount(), 0);
        QVERIFY(!m_page->isProfile());

        ProfileOverrides overrides;
        overrides.duration = Duration::oneHour();
        overrides.guardianHours = state().defaultSessionSettings().guardianHours;
        const Profile profile = add(makeProfile(QStringLiteral("Focus"), overrides));
        QSignalSpy changes(m_page.get(), &ProfilesPageModel::changed);
        select(profile);
        QVERIFY(!changes.isEmpty());
        QCOMPARE(m_page->title(), QStringLiteral("Focus"));
        QCOMPARE(m_page->counter(), QStringLiteral("profile.inheritance.child"));
        QCOMPARE(m_page->ownCount(), 2);
        QCOMPARE(m_page->summaryText(), QStringLiteral("profile.inheritance.count(2|15)"));
        QCOMPARE(m_page->profileId(), SettingsNavigation::idText(profile.id));

        m_navigation->setSelectedProfileID(QUuid::createUuid());
        QCOMPARE(m_page->title(), QStringLiteral("profile.inheritance.default"));
        QCOMPARE(m_page->profileId(), QString());
        QCOMPARE(m_page->ownCount(), 0);
    }

    // The closed-lid note sends the user to install the sleep-control component only on a system
    // where there is one to install; where the system holds the lid itself it stays away.
    void closedLidNoteOnlyWhereSomethingIsInstalled_data()
    {
        QTest::addColumn<bool>("needsGrant");
        QTest::newRow("the component is installed") << true;
        QTest::newRow("the system holds the lid") << false;
    }
    void closedLidNoteOnlyWhereSomethingIsInstalled()
    {
        QFETCH(bool, needsGrant);
        m_page.reset();
        m_fixture = std::make_unique<AppStateFixture>();
        m_fixture->sim.powerSwitches.setNeedsInstalledGrant(needsGrant);
        ProfilesPageModel page;
        page.setState(&m_fixture->buildWithOwnPrivilegedServices());
        QCOMPARE(page.sleepControlNeedsInstallation(), needsGrant);
    }

    // Without a battery only the session and reminder groups are offered.
    void sectionsFollowTheBattery()
    {
        auto values = [&] {
            QStringList list;
            for (const QVariant& entry : m_page->sections())
                list.append(entry.toMap().value(QStringLiteral("value")).toString());
            return list;
        };
        QCOMPARE(values(), (QStringList{"session", "battery", "sound", "reminders"}));
        m_fixture->setBattery(100, true, false);
        QCOMPARE(values(), (QStringList{"session", "reminders"}));
    }

    // A profile counts, compares and resets only what the machine is offered: without a battery,
    // its stored lid, battery and sound values are neither counted as its own nor listed, and
    // Reset all leaves them as stored, for the machine that has a use for them.
    void countsComparesAndResetsWhatTheMachineOffers_data()
    {
        QTest::addColumn<bool>("hasBattery");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("compared");
        QTest::addColumn<bool>("keptAfterReset");
        QStringList all;
        for (const ProfileSetting& setting : ProfileSetting::allCases())
            all.append(setting.rawValue());
        QTest::newRow("laptop") << true << "profile.inheritance.count(4|13)" << all << false;
        QTest::newRow("desktop") << false << "profile.inheritance.count(1|4)"
                                 << QStringList{"duration", "assertionType", "preventScreenSaver", "guardianEnabled", "guardianHours"} << true;
    }
    void countsComparesAndResetsWhatTheMachineOffers()
    {
        QFETCH(bool, hasBattery);
        QFETCH(QString, summary);
        QFETCH(QStringList, compared);
        QFETCH(bool, keptAfterReset);
        m_fixture->setBattery(100, true, hasBattery);
        ProfileOverrides overrides;
        overrides.guardianHours = 3;
        overrides.keepAwakeWithLidClosed = true;
        overrides.batteryLimitPercent = 20;
        overrides.heartbeatPipEnabled = false;
        select(add(makeProfile(QStringLiteral("Travel"), overrides)));
        QCOMPARE(m_page->summaryText(), summary);
        QStringList rows;
        for (const QVariant& row : m_page->comparisonRows())
            rows.append(row.toMap().value(QStringLiteral("setting")).toString());
        QCOMPARE(rows, compared);

        m_page->resetAll();
        ProfileOverrides kept = overrides;
        kept.guardianHours.reset();
        QCOMPARE(state().profiles().first().overrides, keptAfterReset ? kept : ProfileOverrides());
        QCOMPARE(m_page->ownCount(), 0);
    }

    // The button stops the entry's own running session, else starts the entry: a profile, or a
    // manual session of the default duration (also while some profile runs).
    void startStop_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("profileSelected");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("afterwards");
        QTest::newRow("nothing runs, Default") << "" << false << "start" << "manual";
        QTest::newRow("nothing runs, profile") << "" << true << "start" << "profile";
        QTest::newRow("manual runs, Default") << "manual" << false << "stop" << "";
        QTest::newRow("profile runs, profile") << "profile" << true << "stop" << "";
        QTest::newRow("profile runs, Default") << "profile" << false << "start" << "manual";
        QTest::newRow("manual runs, profile") << "manual" << true << "start" << "profile";
    }

    void startStop()
    {
        QFETCH(QString, running);
        QFETCH(bool, profileSelected);
        QFETCH(QString, title);
        QFETCH(QString, afterwards);
        const Profile profile = add(makeProfile(QStringLiteral("Focus")));
        if (running == QLatin1String("manual"))
            m_fixture->startManualSession(Duration::oneHour());
        else if (running == QLatin1String("profile"))
            m_fixture->startProfileSession(profile);
        if (profileSelected)
            select(profile);
        QCOMPARE(m_page->startStopTitle(), "profile.inheritance." + title);

        m_page->startStop();
        QCOMPARE(state().activeSessionSettings().has_value(), !afterwards.isEmpty());
        if (afterwards == QLatin1String("profile"))
            QCOMPARE(state().activeProfileID(), std::optional(profile.id));
        if (afterwards == QLatin1String("manual"))
            QCOMPARE(state().activeProfileID(), std::nullopt);
    }

    // Deleting the running profile leaves its session running and selects Default, whose button
    // then starts a manual session rather than stopping the orphan.
    void deletingTheRunningProfileKeepsItsSession()
    {
        const Profile keep = add(makeProfile(QStringLiteral("Keep")));
        const Profile profile = add(makeProfile(QStringLiteral("Focus")));
        const Profile last = add(makeProfile(QStringLiteral("Last")));
        m_fixture->startProfileSession(profile);
        select(profile);
        QCOMPARE(m_page->deleteMessage(), QStringLiteral("settings.delete_profile_message(Focus)"));
        m_page->deleteSelected();
        QCOMPARE(state().profiles(), (QList<Profile>{keep, last}));
        QCOMPARE(m_navigation->selectedProfileID(), std::nullopt);
        QVERIFY(state().isActive());
        QCOMPARE(state().activeProfileID(), std::optional(profile.id));
        QCOMPARE(m_page->startStopTitle(), QStringLiteral("profile.inheritance.start"));
        m_page->startStop();
        QCOMPARE(state().activeProfileID(), std::nullopt);
        QVERIFY(state().activeSessionSettings().has_value());
    }

    // Saving replaces a renamed profile in place and appends a new one; either becomes the
    // selection and the sheet closes. A built-in profile renamed to the name it shows keeps its
    // key, and so its name in every language.
    void savingRenamesInPlaceAndAppendsNew()
    {
        const QList<Profile> builtIn = Profile::defaultProfiles();
        state().setProfiles(builtIn);
        const Profile second = builtIn.at(1);
        select(second);
        m_page->setSheet(QStringLiteral("rename"));
        m_page->saveProfile(QVariant::fromValue(ProfileEditorModel::edited(second, " " + second.displayName() + " ")));
        QCOMPARE(state().profiles(), builtIn);
        QCOMPARE(m_page->sheet(), QString());

        m_page->saveProfile(QVariant::fromValue(ProfileEditorModel::edited(second, QStringLiteral("Mine"))));
        QCOMPARE(state().profiles().at(1).name, QStringLiteral("Mine"));
        QCOMPARE(state().profiles().at(1).localizationKey, std::nullopt);
        QCOMPARE(state().profiles().size(), builtIn.size());

        const Profile fresh = ProfileEditorModel::edited(std::nullopt, QStringLiteral("New one"));
        m_page->setSheet(QStringLiteral("new"));
        m_page->saveProfile(QVariant::fromValue(fresh));
        QCOMPARE(state().profiles().last(), fresh);
        QCOMPARE(m_navigation->selectedProfileID(), std::optional(fresh.id));
        QCOMPARE(m_page->sheet(), QString());
    }

    // Duplicate selects the copy; Reset all clears every setting of the profile shown, and does
    // nothing for Default.
    void duplicateAndResetAll()
    {
        ProfileOverrides overrides;
        overrides.preventScreenSaver = true;
        const Profile profile = add(makeProfile(QStringLiteral("Focus"), overrides));
        m_page->resetAll();
        QCOMPARE(state().profiles().first().overrides, overrides);
        select(profile);
        m_page->duplicate();
        QCOMPARE(state().profiles().size(), 2);
        const Profile copy = state().profiles().last();
        QCOMPARE(m_navigation->selectedProfileID(), std::optional(copy.id));
        QCOMPARE(copy.overrides, overrides);
        m_page->resetAll();
        QCOMPARE(state().profiles().last().overrides, ProfileOverrides());
        QCOMPARE(state().profiles().first().overrides, overrides);
    }

    // The sidebar's add-profile request opens the new-profile sheet whatever is open.
    void newProfileRequestReplacesTheSheet()
    {
        const Profile profile = add(makeProfile(QStringLiteral("Focus")));
        select(profile);
        m_page->setSheet(QStringLiteral("rename"));
        NotificationCenter::shared().post(QString::fromLatin1(ProfilesPageModel::newProfileNotification));
        QCOMPARE(m_page->sheet(), QStringLiteral("new"));
        m_page->setSheet(QStringLiteral("bogus"));
        QCOMPARE(m_page->sheet(), QStringLiteral("new"));
    }

    // Without a session the dock says so and the comparison's running column is a dash on every
    // one of its seventeen rows, none accented.
    void dockWithoutASession()
    {
        QVERIFY(!m_page->hasSession());
        QCOMPARE(m_page->sessionName(), QStringLiteral("profile.inheritance.no_session"));
        QVERIFY(!m_page->hasPendingChanges());
        QCOMPARE(m_page->dockNote(), QStringLiteral("profile.inheritance.snapshot_note"));
        const QVariantList rows = m_page->comparisonRows();
        QCOMPARE(rows.size(), 17);
        for (const QVariant& row : rows)
            QCOMPARE(row.toMap().value(QStringLiteral("runningText")).toString(), QString(QChar(0x2014)));
        QVERIFY(highlighted().isEmpty());
        QCOMPARE(rows.first().toMap().value(QStringLiteral("tag")).toString(), QString());
    }

    // Two volumes that show as the same whole percent: the session is pending (Apply is offered),
    // but no row is accented, as they read alike.
    void pendingEditThatReadsTheSame()
    {
        ProfileOverrides overrides;
        overrides.heartbeatPipVolume = 0.404f;
        const Profile profile = add(makeProfile(QStringLiteral("Focus"), overrides));
        m_fixture->startProfileSession(profile);
        select(profile);
        QCOMPARE(m_page->sessionName(), QStringLiteral("profile.inheritance.running(Focus)"));
        QVERIFY(!m_page->hasPendingChanges());
        QList<Profile> profiles = state().profiles();
        profiles[0].overrides.heartbeatPipVolume = 0.409f;
        state().setProfiles(profiles);
        QVERIFY(m_page->hasPendingChanges());
        QCOMPARE(m_page->dockNote(), QStringLiteral("profile.inheritance.pending"));
        QVERIFY(highlighted().isEmpty());

        profiles[0].overrides.guardianHours = 2;
        state().setProfiles(profiles);
        QCOMPARE(highlighted(), QStringList{QStringLiteral("guardianHours")});
        QCOMPARE(m_page->comparisonRows().at(16).toMap().value(QStringLiteral("tag")).toString(), QStringLiteral("profile.inheritance.own"));
        m_page->apply();
        QVERIFY(!m_page->hasPendingChanges());
        QVERIFY(highlighted().isEmpty());
    }

    // A manual session with a duration chosen in the menu: the duration alone is not pending,
    // yet on Default the duration row is accented, as the running duration is not the default.
    // Viewing another entry than the running one accents nothing.
    void menuChosenDurationOfAManualSession()
    {
        state().setDefaultDuration(Duration::indefinite());
        m_fixture->startManualSession(Duration::twoHours());
        QCOMPARE(m_page->sessionName(), QStringLiteral("profile.inheritance.running(profile.inheritance.default)"));
        QVERIFY(!m_page->hasPendingChanges());
        QCOMPARE(highlighted(), QStringList{QStringLiteral("duration")});
        const Profile profile = add(makeProfile(QStringLiteral("Focus")));
        select(profile);
        QVERIFY(highlighted().isEmpty());
    }

    // The dock says what Apply does to the countdown before the user chooses it, and Apply does
    // that: an edit that keeps the length leaves the time left, time added in the menu included;
    // a new length starts the countdown anew for its whole length, dropping the time added; an
    // endless one ends the countdown.
    void applyRestartsTheCountdownOnlyForANewDuration()
    {
        ProfileOverrides overrides;
        overrides.duration = Duration::oneHour();
        const Profile profile = add(makeProfile(QStringLiteral("Focus"), overrides));
        m_fixture->startProfileSession(profile);
        m_fixture->advance(600);
        m_fixture->timerManager->extend(900);
        const double left = m_fixture->timerManager->remainingSeconds();
        QVERIFY(left > 3600);

        QList<Profile> profiles = state().profiles();
        profiles[0].overrides.preventScreenSaver = !state().defaultSessionSettings().preventScreenSaver;
        state().setProfiles(profiles);
        QCOMPARE(m_page->dockNote(), QStringLiteral("profile.inheritance.pending"));
        m_page->apply();
        QCOMPARE(m_fixture->timerManager->remainingSeconds(), left);

        profiles[0].overrides.duration = Duration::twoHours();
        state().setProfiles(profiles);
        QVERIFY(m_page->hasPendingChanges());
        QCOMPARE(m_page->dockNote(), QStringLiteral("profile.inheritance.pending_restart"));
        m_page->apply();
        QCOMPARE(m_fixture->timerManager->remainingSeconds(), 7200.0);
        QCOMPARE(state().activeSessionSettings()->duration, Duration::twoHours());

        profiles[0].overrides.duration = Duration::indefinite();
        state().setProfiles(profiles);
        QCOMPARE(m_page->dockNote(), QStringLiteral("profile.inheritance.pending_indefinite"));
        m_page->apply();
        QVERIFY(!m_fixture->timerManager->isRunning());
        QVERIFY(state().isActive());
    }

    // Reset all says it keeps what this machine is not offered, only when the profile holds some:
    // a profile brought from a laptop keeps its battery limit on a desktop, and the question says so.
    void resetQuestionNamesWhatStays_data()
    {
        QTest::addColumn<bool>("hasBattery");
        QTest::addColumn<bool>("batteryLimitOwn");
        QTest::addColumn<QString>("message");
        QTest::newRow("laptop") << true << true << "profile.inheritance.reset_note";
        QTest::newRow("desktop, battery limit of its own") << false << true << "profile.inheritance.reset_note_kept";
        QTest::newRow("desktop, nothing hidden") << false << false << "profile.inheritance.reset_note";
    }
    void resetQuestionNamesWhatStays()
    {
        QFETCH(bool, hasBattery);
        QFETCH(bool, batteryLimitOwn);
        QFETCH(QString, message);
        m_fixture->setBattery(100, true, hasBattery);
        ProfileOverrides overrides;
        overrides.guardianHours = 3;
        if (batteryLimitOwn)
            overrides.batteryLimitPercent = 30;
        select(add(makeProfile(QStringLiteral("Travel"), overrides)));
        QCOMPARE(m_page->resetMessage(), message);
        m_page->resetAll();
        QCOMPARE(state().profiles().first().overrides.batteryLimitPercent.has_value(), batteryLimitOwn && !hasBattery);
    }
};

QUELVAR_TEST(ProfilesPageModelTest);
#include "ProfilesPageModelTest.moc"
