#include "core/AppState.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"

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
};

QUELVAR_TEST(HeartbeatReadsTest);
#include "HeartbeatReadsTest.moc"
