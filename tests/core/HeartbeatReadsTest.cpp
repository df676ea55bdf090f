#include "core/AppState.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

// What the heartbeat of a running session asks the system for: the live lid costs a call, so it
// is read only when a pip could sound.
class HeartbeatReadsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theLiveLidIsReadOnlyForAPip_data()
    {
        QTest::addColumn<bool>("pipEnabled");
        QTest::addColumn<int>("lidReads");
        QTest::addColumn<int>("pips");
        QTest::newRow("pips off") << false << 0 << 0;
        QTest::newRow("pips on") << true << 3 << 3;
    }

    void theLiveLidIsReadOnlyForAPip()
    {
        QFETCH(bool, pipEnabled);
        QFETCH(int, lidReads);
        QFETCH(int, pips);
        AppStateFixture f;
        f.build();
        f->setHeartbeatPipEnabled(pipEnabled);
        f.startManualSession(Duration::indefinite());
        int reads = 0;
        f->setLiveLidClosedProvider([&reads] {
            ++reads;
            return std::optional<bool>(true);
        });
        for (int tick = 0; tick < 3; ++tick)
            f.advance(30);
        QVERIFY(f->isActive());
        QCOMPARE(reads, lidReads);
        QCOMPARE(int(f.audio->pipVolumes.size()), pips);
    }

    // A heartbeat that finds what it found before announces nothing, so the menu and the tray are
    // not built again every 30 seconds; a new battery figure is announced.
    void aHeartbeatThatFindsNothingNewAnnouncesNothing()
    {
        AppStateFixture f;
        AppState& state = f.build();
        f.startManualSession(Duration::indefinite());
        f.advance(30);
        QSignalSpy changes(&state, &AppState::changed);
        f.advance(30);
        QCOMPARE(changes.count(), 0);
        f.receiveBattery(40, false);
        QVERIFY(changes.count() > 0);
        QVERIFY(state.isActive());
    }

    // The heartbeat does not wait for the lid: the pip sounds when the answer comes, and an answer
    // that comes after the session ended sounds nothing.
    void thePipFollowsTheLidsAnswer()
    {
        AppStateFixture f;
        f.build();
        f->setHeartbeatPipEnabled(true);
        f.startManualSession(Duration::indefinite());
        QList<AppState::LidReading> asked;
        f->setLiveLidClosedRequest([&asked](AppState::LidReading done) { asked.append(std::move(done)); });

        f.advance(30);
        QCOMPARE(asked.size(), 1);
        QVERIFY(f.audio->pipVolumes.isEmpty());
        asked.takeFirst()(true);
        QCOMPARE(f.audio->pipVolumes.size(), 1);

        f.advance(30);
        asked.takeFirst()(std::nullopt); // unreadable counts as open
        QCOMPARE(f.audio->pipVolumes.size(), 1);

        f.advance(30);
        f->deactivateAll();
        asked.takeFirst()(true);
        QCOMPARE(f.audio->pipVolumes.size(), 1);
    }
};

QUELVAR_TEST(HeartbeatReadsTest);
#include "HeartbeatReadsTest.moc"
