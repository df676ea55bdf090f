#include "core/AppState.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "views/ActivationPageModel.h"

#include <QTest>

using namespace quelvar;
using quelvar::test::AppStateFixture;
using quelvar::test::PseudoLocalization;

// The Activation page's logic over the real state object: the watched applications and the
// user's own coding-agent names.
class ActivationPageModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStateFixture> m_fixture;
    std::unique_ptr<ActivationPageModel> m_page;
    QList<RunningAppInfo> m_running;

    AppState& state() { return m_fixture->state(); }
    QStringList names(const QVariantList& entries) const
    {
        QStringList list;
        for (const QVariant& entry : entries)
            list.append(entry.toMap().value(QStringLiteral("name")).toString());
        return list;
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<AppStateFixture>();
        m_fixture->build();
        m_running = {{QStringLiteral("org.example.editor"), QStringLiteral("Editor"), 10},
                     {QStringLiteral("org.example.player"), QStringLiteral("Player"), 11},
                     {QStringLiteral("org.example.shell"), QStringLiteral("Shell"), 12}};
        state().setProcessRunningAppsProvider([this] { return m_running; });
        m_page = std::make_unique<ActivationPageModel>();
        m_page->setClock(m_fixture->sim.clock);
        m_page->setState(&state());
    }

    void cleanup()
    {
        m_page.reset();
        m_fixture.reset();
    }

    // An application added from the menu leaves the menu and is stored with the clock's date;
    // removing it offers it again. Two stored entries of one application are removed one by one.
    void watchedApplications()
    {
        QCOMPARE(names(m_page->addableApps()), (QStringList{"Editor", "Player", "Shell"}));
        m_page->addWatchedApp(QStringLiteral("org.example.player"));
        QCOMPARE(state().watchedApps().size(), 1);
        QCOMPARE(state().watchedApps().first().name, QStringLiteral("Player"));
        QCOMPARE(state().watchedApps().first().addedAt, m_fixture->sim.clock.now());
        QCOMPARE(names(m_page->addableApps()), (QStringList{"Editor", "Shell"}));

        WatchedApp twin = state().watchedApps().first();
        twin.id = QUuid::createUuid();
        state().setWatchedApps(state().watchedApps() + QList<WatchedApp>{twin});
        QCOMPARE(names(m_page->watchedApps()), (QStringList{"Player", "Player"}));
        m_page->removeWatchedApp(twin.id.toString(QUuid::WithoutBraces));
        QCOMPARE(state().watchedApps().size(), 1);
        QVERIFY(state().watchedApps().first().id != twin.id);
        m_page->removeWatchedApp(m_page->watchedApps().first().toMap().value(QStringLiteral("id")).toString());
        QVERIFY(state().watchedApps().isEmpty());
        QCOMPARE(names(m_page->addableApps()), (QStringList{"Editor", "Player", "Shell"}));

        // Every running application watched: nothing left to offer. Without a provider, neither.
        for (const RunningAppInfo& app : m_running)
            m_page->addWatchedApp(app.bundleID);
        QVERIFY(m_page->addableApps().isEmpty());
        state().setProcessRunningAppsProvider({});
        QVERIFY(m_page->addableApps().isEmpty());
    }

    // Names are trimmed of spaces and tabs only; a blank one is refused and keeps the field, a
    // repeat clears the field without a second copy, other capitals are another name.
    void customAgentNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("clearsField");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("trimmed") << " \tmytool  " << true << QStringList{"aider", "mytool"};
        QTest::newRow("repeat") << "aider" << true << QStringList{"aider"};
        QTest::newRow("other capitals") << "Aider" << true << QStringList{"aider", "Aider"};
        QTest::newRow("spaces only") << "   " << false << QStringList{"aider"};
        QTest::newRow("no-break space") << QString(QChar(0x00A0)) + "x" << true << QStringList{"aider", "x"};
        QTest::newRow("pasted line break kept") << "tool\n" << true << QStringList{"aider", "tool\n"};
    }

    void customAgentNames()
    {
        QFETCH(QString, typed);
        QFETCH(bool, clearsField);
        QFETCH(QStringList, stored);
        state().setCustomAgentNames({QStringLiteral("aider")});
        QCOMPARE(m_page->addCustomAgent(typed), clearsField);
        QCOMPARE(state().customAgentNames(), stored);
    }

    void removingACustomAgent()
    {
        state().setCustomAgentNames({QStringLiteral("a"), QStringLiteral("b")});
        m_page->removeCustomAgent(QStringLiteral("a"));
        QCOMPARE(state().customAgentNames(), QStringList{QStringLiteral("b")});
        QCOMPARE(m_page->recognisedAgents().size(), 15);
    }

    // Where the system reports no mirrored screens and keeps no list of running applications,
    // each switch's note says so; the switches still write their settings and the watched list
    // stays as stored.
    void unreportedServices_data()
    {
        QTest::addColumn<bool>("displaysReported");
        QTest::addColumn<bool>("appsReported");
        QTest::addColumn<QString>("mirroringNote");
        QTest::addColumn<QString>("appsNote");
        QTest::newRow("both reported") << true << true << "settings.mirroring_note" << "";
        QTest::newRow("no mirror sets") << false << true << "settings.mirroring_unreported" << "";
        QTest::newRow("no application list") << true << false << "settings.mirroring_note"
                                             << "settings.process_trigger.no_app_list";
    }

    void unreportedServices()
    {
        QFETCH(bool, displaysReported);
        QFETCH(bool, appsReported);
        QFETCH(QString, mirroringNote);
        QFETCH(QString, appsNote);
        const PseudoLocalization pseudo;
        m_fixture->sim.displayConfiguration.setReported(displaysReported);
        m_fixture->sim.runningApplications.setReported(appsReported);
        state().setWatchedApps({WatchedApp{QUuid::createUuid(), QStringLiteral("org.example.editor"), QStringLiteral("Editor"),
                                           m_fixture->sim.clock.now()}});

        QCOMPARE(m_page->mirroringReported(), displaysReported);
        QCOMPARE(m_page->runningAppsReported(), appsReported);
        QCOMPARE(m_page->mirroringNote(), mirroringNote);
        QCOMPARE(m_page->runningAppsNote(), appsNote);

        m_page->setMirroring(true);
        m_page->setProcessTriggerEnabled(true);
        QVERIFY(state().autoActivateOnMirroring());
        QVERIFY(state().processTriggerEnabled());
        QCOMPARE(names(m_page->watchedApps()), QStringList{QStringLiteral("Editor")});
    }

    // The grace stepper stays within 0…60; a stored value outside is shown, not rewritten.
    void graceMinutesStayInRange()
    {
        m_page->setGraceMinutes(75);
        QCOMPARE(state().workTriggerGraceMinutes(), 60);
        m_page->setGraceMinutes(-1);
        QCOMPARE(state().workTriggerGraceMinutes(), 0);
        state().setWorkTriggerGraceMinutes(90);
        QCOMPARE(m_page->graceMinutes(), 60);
        QCOMPARE(state().workTriggerGraceMinutes(), 90);
    }
};

QUELVAR_TEST(ActivationPageModelTest);
#include "ActivationPageModelTest.moc"
