/*
 * Exercises the intents and the IntentService wrapper against an AppState whose battery, power
 * manager, clock and list of applications are simulated. Apart from the test that passes a null
 * state, each test builds its own AppStateFixture, puts the simulation into the wanted condition,
 * performs an intent and then compares the returned dialog key and value with what the state, the
 * notifications or a recorded callback show. The simulation has to be prepared before the intent
 * runs, because the answer is decided during that call.
 */
#include "core/IntentService.h"
#include "core/MirtelIntents.h"
#include "foundation/LocalizedText.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// Names and identifiers differ on purpose: "gnome" occurs only in an identifier, "media" only in a
// name, and "term" in two names. The queries test also relies on this order.
const QList<RunningAppInfo> kRunning{{QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"), 10},
                                     {QStringLiteral("org.videolan.VLC"), QStringLiteral("VLC media player"), 11},
                                     {QStringLiteral("com.example.term"), QStringLiteral("Xterm Deluxe"), 12}};

// Keeps order and duplicates, so comparing the result checks the sequence as well as the members.
QStringList ids(const QList<RunningAppEntity>& entities)
{
    QStringList result;
    for (const RunningAppEntity& entity : entities)
        result.append(entity.id);
    return result;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data only fills the table for the
// slot of the same name, which then runs once per row.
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
        // The extra parentheses are needed because the preprocessor would split the macro argument
        // at the commas inside the braces.
        QCOMPARE((KeepAwakeWhileAppRunsIntent{{QStringLiteral("org.gnome.Terminal"), {}}}.perform(nullptr)), notReady);
        QVERIFY(RunningAppQuery::suggestedEntities(nullptr).isEmpty());
        QVERIFY(RunningAppQuery::entitiesMatching(nullptr, QStringLiteral("t")).isEmpty());

        // The service takes a function that yields the state, so a null state is met when a
        // request arrives, not at construction. The cast makes the lambda return AppState* instead
        // of nullptr_t.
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
        // Without this check the later one, that no profile is active, could pass even if the
        // profile session had never started.
        QVERIFY(f->activeProfileID());
        QCOMPARE(ActivateMirtelIntent::perform(&f.state()), (IntentResult{QStringLiteral("intent.dialog.awake"), {}, {}}));
        QVERIFY(!f->activeProfileID());
        // Wrapped in an optional because QCOMPARE needs both sides to have the same type.
        QCOMPARE(f->activeSessionDurationOverride(), std::optional(Duration::indefinite()));
        QCOMPARE(DeactivateMirtelIntent::perform(&f.state()).dialogKey, QStringLiteral("intent.dialog.off"));
        QVERIFY(!f->isActive());
    }

    // Nothing kept awake is an answer, not an error, and it says why: the battery gate's refusal
    // names the battery; a system without a power manager says that, whatever the battery reads.
    void activateThatKeepsNothingAwakeSaysWhy_data()
    {
        // Streamed values must have exactly the column's type, hence qint64(10) in the rows; plain
        // string literals are turned into QString by Qt Test.
        QTest::addColumn<qint64>("percent");
        QTest::addColumn<bool>("onACPower");
        QTest::addColumn<bool>("powerManager");
        QTest::addColumn<bool>("refuses");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("body");
        // 10 is under the limit of 20 with no charger. The notice is formatted with the limit, 20,
        // not with the reading.
        QTest::newRow("below the battery limit")
            << qint64(10) << false << true << false << "intent.activate.dialog.vetoed" << "battery-denied"
            << L(QStringLiteral("notification.battery_denied"), 20);
        // 80 percent on the charger rules the battery out as the cause. The notice identifier is
        // the same as in the next row, so only the dialog and the body tell the two apart.
        QTest::newRow("no power manager, on the charger")
            << qint64(80) << true << false << false << "intent.activate.dialog.unavailable" << "assertion-failure"
            << L(QStringLiteral("notification.keep_awake_unavailable"));
        // The dialog is the one a low battery gives; the notice carries the difference.
        QTest::newRow("the power manager refuses")
            << qint64(80) << true << true << true << "intent.activate.dialog.vetoed" << "assertion-failure"
            << L(QStringLiteral("notification.assertion_failure"));
    }
    void activateThatKeepsNothingAwakeSaysWhy()
    {
        QFETCH(qint64, percent);
        QFETCH(bool, onACPower);
        QFETCH(bool, powerManager);
        QFETCH(bool, refuses);
        QFETCH(QString, dialog);
        QFETCH(QString, notice);
        QFETCH(QString, body);
        AppStateFixture f;
        f.build();
        // The limit is on in every row, so the rows at 80 percent also show that it does not
        // interfere.
        f->setBatteryLimitEnabled(true);
        f->setBatteryLimitPercent(20);
        f.setBattery(percent, onACPower);
        f.sim.powerAssertions.setAvailable(powerManager);
        // Has to be armed before the intent runs, since it applies to the next create call.
        if (refuses)
            f.sim.powerAssertions.failNext(SimPowerAssertions::Call::create, qint32(0xE00002C1));
        QCOMPARE(ActivateMirtelIntent::perform(&f.state()), (IntentResult{dialog, {}, {}}));
        QVERIFY(!f->isActive());
        f.settle();
        const QList<NotificationRequest> sent = f.sim.notifications.requests();
        // Exactly one notice, not one per failed step. A failed comparison leaves the function, so
        // first() below is not reached on an empty list.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().identifier, notice);
        QCOMPARE(sent.first().body, body);
    }

    void statusWhenIdle()
    {
        AppStateFixture f;
        f.build();
        // An idle status carries the value false, whereas activating returns no value at all.
        QCOMPARE(GetMirtelStatusIntent::perform(&f.state()), (IntentResult{QStringLiteral("intent.dialog.off"), false, {}}));
    }

    // Names are searched ignoring letter case; bundle identifiers never are.
    void queries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Matches "Terminal" and, in the middle of a word, "Xterm Deluxe".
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
        // Lookup by identifier is exact: the second entry is an application's name, so it finds
        // nothing and is dropped without failing the request.
        QCOMPARE(ids(RunningAppQuery::entities(&f.state(), {QStringLiteral("org.videolan.VLC"), QStringLiteral("VLC media player")})),
                 QStringList{"org.videolan.VLC"});
    }

    // An application that quit between choosing and asking changes nothing: no watch, and a pause
    // of automatic activation stays. On a system that keeps no list of running applications no
    // request can name one, not even by a running process's id, and the answer says why.
    void keepAwakeForAppThatQuit_data()
    {
        QTest::addColumn<bool>("listReported");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("answer");
        QTest::newRow("quit") << true << "org.mozilla.firefox" << "intent.keep_awake_app.not_running";
        QTest::newRow("no list, a listed id") << false << "org.videolan.VLC" << "intent.keep_awake_app.unreported";
        // The test's own process certainly runs, so the refusal can come only from the missing
        // list.
        QTest::newRow("no list, a process id") << false << QString::number(QCoreApplication::applicationPid())
                                               << "intent.keep_awake_app.unreported";
    }

    void keepAwakeForAppThatQuit()
    {
        QFETCH(bool, listReported);
        QFETCH(QString, id);
        QFETCH(QString, answer);
        AppStateFixture f;
        f.build();
        f.sim.runningApplications.setReported(listReported);
        const Date pausedUntil = f.sim.clock.now() + 3600;
        f.setPause(pausedUntil);
        // Records empty optionals too, so an empty list proves that the watcher was not even
        // called to clear a watch.
        QList<std::optional<QString>> watched;
        f->setProcessTransientBundleWatcher([&](std::optional<QString> watchedID) { watched.append(watchedID); });
        // The provider still returns VLC in the unreported rows; the refusal there follows from
        // setReported(false).
        f->setProcessRunningAppsProvider([] { return kRunning; });

        const IntentResult result = KeepAwakeWhileAppRunsIntent{{id, {}}}.perform(&f.state());
        QCOMPARE(result.dialogKey, answer);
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
        // The lambda holds a reference to the fixture, which therefore must be declared before the
        // service and outlive it.
        IntentService service([&f] { return &f.state(); });

        // Paused first, so that the check below can see the request lift the pause.
        f.setPause(f.sim.clock.now() + 3600);
        const DesktopIntents::Answer answer = service.keepAwakeWhileAppRuns(QStringLiteral("org.videolan.VLC"));
        QCOMPARE(watched, (QList<std::optional<QString>>{QStringLiteral("org.videolan.VLC")}));
        QVERIFY(!f->automationPausedUntil());
        QVERIFY(!answer.refused);
        // Either text is accepted, provided it agrees with whether a session is really active.
        QCOMPARE(answer.textKey, f->isActive() ? QStringLiteral("intent.dialog.awake") : QStringLiteral("intent.activate.dialog.vetoed"));
    }
};

// The moc output is included after the class because a Q_OBJECT class defined in a source file has
// no header for moc to process.
QUELVAR_TEST(MirtelIntentsTest);
#include "MirtelIntentsTest.moc"
