#include "core/IntentService.h"
#include "core/MirtelIntents.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

const QList<RunningAppInfo> kRunning{{QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"), 10},
                                     {QStringLiteral("org.videolan.VLC"), QStringLiteral("VLC media player"), 11},
                                     {QStringLiteral("com.example.term"), QStringLiteral("Xterm Deluxe"), 12}};

QStringList ids(const QList<RunningAppEntity>& entities)
{
    QStringList result;
    for (const RunningAppEntity& entity : entities)
        result.append(entity.id);
    return result;
}

} // namespace

class MirtelIntentsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Without a state object every request fails the same way and the queries list nothing.
    void withoutStateObject()
    {
        const IntentResult notReady = IntentResult::failed(MirtelIntentError::appNotReady);
        QCOMPARE(ActivateMirtelIntent::perform(nullptr), notReady);
        QCOMPARE(DeactivateMirtelIntent::perform(nullptr), notReady);
        QCOMPARE(GetMirtelStatusIntent::perform(nullptr), notReady);
        QCOMPARE((KeepAwakeWhileAppRunsIntent{{QStringLiteral("org.gnome.Terminal"), {}}}.perform(nullptr)), notReady);
        QVERIFY(RunningAppQuery::suggestedEntities(nullptr).isEmpty());
        QVERIFY(RunningAppQuery::entitiesMatching(nullptr, QStringLiteral("t")).isEmpty());

        IntentService service([] { return static_cast<AppState*>(nullptr); });
        QCOMPARE(service.status(), (DesktopIntents::Answer{QStringLiteral("intent.error.not_ready"), std::nullopt, true}));
        QVERIFY(service.runningApps({}).isEmpty());
    }

    // Activating replaces a profile's session with an indefinite manual one.
    void activateReplacesProfileSession()
    {
        AppStateFixture f;
        f.build();
        f.startProfileSession(Profile::defaultProfiles().constFirst());
        QVERIFY(f->activeProfileID());
        QCOMPARE(ActivateMirtelIntent::perform(&f.state()), (IntentResult{QStringLiteral("intent.dialog.awake"), {}, {}}));
        QVERIFY(!f->activeProfileID());
        QCOMPARE(f->activeSessionDurationOverride(), std::optional(Duration::indefinite()));
        QCOMPARE(DeactivateMirtelIntent::perform(&f.state()).dialogKey, QStringLiteral("intent.dialog.off"));
        QVERIFY(!f->isActive());
    }

    // Below the battery limit the gate refuses: an answer, not an error.
    void activateBelowBatteryLimit()
    {
        AppStateFixture f;
        f.build();
        f->setBatteryLimitEnabled(true);
        f->setBatteryLimitPercent(20);
        f.setBattery(10, false);
        QCOMPARE(ActivateMirtelIntent::perform(&f.state()), (IntentResult{QStringLiteral("intent.activate.dialog.vetoed"), {}, {}}));
        QVERIFY(!f->isActive());
        QCOMPARE(f.notificationIDs(), QStringList{"battery-denied"});
    }

    void statusWhenIdle()
    {
        AppStateFixture f;
        f.build();
        QCOMPARE(GetMirtelStatusIntent::perform(&f.state()), (IntentResult{QStringLiteral("intent.dialog.off"), false, {}}));
    }

    // Names are searched ignoring letter case; bundle identifiers never are.
    void queries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("other case") << "TERM" << QStringList{"org.gnome.Terminal", "com.example.term"};
        QTest::newRow("inside a name") << "media" << QStringList{"org.videolan.VLC"};
        QTest::newRow("identifier only") << "gnome" << QStringList{};
        QTest::newRow("no match") << "Firefox" << QStringList{};
    }

    void queries()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        AppStateFixture f;
        f.build();
        f->setProcessRunningAppsProvider([] { return kRunning; });
        QCOMPARE(ids(RunningAppQuery::entitiesMatching(&f.state(), text)), expected);
        QCOMPARE(ids(RunningAppQuery::suggestedEntities(&f.state())).size(), kRunning.size());
        QCOMPARE(ids(RunningAppQuery::entities(&f.state(), {QStringLiteral("org.videolan.VLC"), QStringLiteral("VLC media player")})),
                 QStringList{"org.videolan.VLC"});
    }

    // An application that quit between choosing and asking changes nothing: no watch, and a pause
    // of automatic activation stays.
    void keepAwakeForAppThatQuit()
    {
        AppStateFixture f;
        f.build();
        const Date pausedUntil = f.sim.clock.now() + 3600;
        f.setPause(pausedUntil);
        QList<std::optional<QString>> watched;
        f->setProcessTransientBundleWatcher([&](std::optional<QString> id) { watched.append(id); });
        f->setProcessRunningAppsProvider([] { return kRunning; });

        const IntentResult result = KeepAwakeWhileAppRunsIntent{{QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox")}}.perform(&f.state());
        QCOMPARE(result.dialogKey, QStringLiteral("intent.keep_awake_app.not_running"));
        QVERIFY(watched.isEmpty());
        QCOMPARE(f->automationPausedUntil(), std::optional(pausedUntil));
    }

    void keepAwakeWatchesTheApp()
    {
        AppStateFixture f;
        f.build();
        QList<std::optional<QString>> watched;
        f->setProcessTransientBundleWatcher([&](std::optional<QString> id) { watched.append(id); });
        f->setProcessRunningAppsProvider([] { return kRunning; });
        IntentService service([&f] { return &f.state(); });

        f.setPause(f.sim.clock.now() + 3600);
        const DesktopIntents::Answer answer = service.keepAwakeWhileAppRuns(QStringLiteral("org.videolan.VLC"));
        QCOMPARE(watched, (QList<std::optional<QString>>{QStringLiteral("org.videolan.VLC")}));
        QVERIFY(!f->automationPausedUntil());
        QVERIFY(!answer.refused);
        QCOMPARE(answer.textKey, f->isActive() ? QStringLiteral("intent.dialog.awake") : QStringLiteral("intent.activate.dialog.vetoed"));
    }
};

QUELVAR_TEST(MirtelIntentsTest);
#include "MirtelIntentsTest.moc"
