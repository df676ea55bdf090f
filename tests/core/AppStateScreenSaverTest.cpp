#include "core/AppState.h"
#include "core/SleepPreventionService.h"
#include "foundation/LocalizedText.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

using namespace quelvar;

namespace {

QStringList screenSaverNotices(const AppStateFixture& f)
{
    QStringList bodies;
    for (const NotificationRequest& request : f.sim.notifications.requests()) {
        if (request.identifier == QStringLiteral("screen-saver-failure"))
            bodies.append(request.body);
    }
    return bodies;
}

} // namespace

// What the session shows about the screen saver is what holds now: a screen-saver service that
// leaves takes "Display on" and "Screen saver off" with it at once, and brings them back when it
// returns, with the lasting hold-off of the Linux desktop (no renewals that would notice).
class AppStateScreenSaverTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theScreenSaverLinesFollowTheServiceAndEachLossIsToldOnce()
    {
        AppStateFixture f;
        f.sim.powerAssertions.setUserActivityLastsUntilReleased(true);
        f.build();
        f->setPreventScreenSaver(true);
        f.startManualSession(Duration::indefinite());
        f.settle();
        QVERIFY(f->isScreenSaverHeldOff());
        QVERIFY(f->isDisplayHeld());
        QSignalSpy heldOffChanges(&f.state(), &AppState::isScreenSaverHeldOffChanged);

        for (int loss = 1; loss <= 2; ++loss) {
            // No heartbeat passes: the change itself is shown.
            f.sim.powerAssertions.setDisplayServiceAvailable(false);
            f.settle();
            QVERIFY(f->isActive());
            QVERIFY(!f->isScreenSaverHeldOff());
            QVERIFY(!f->isDisplayHeld());
            QCOMPARE(screenSaverNotices(f).size(), loss);
            QCOMPARE(screenSaverNotices(f).constLast(), L(QStringLiteral("notification.screen_saver_unavailable")));
            // The passes and heartbeats of a long outage say nothing more.
            f.advance(5 * 60);
            f.settle();
            QVERIFY(!f->isScreenSaverHeldOff());
            QCOMPARE(screenSaverNotices(f).size(), loss);

            f.sim.powerAssertions.setDisplayServiceAvailable(true);
            f.settle();
            QVERIFY(f->isScreenSaverHeldOff());
            QVERIFY(f->isDisplayHeld());
        }
        QCOMPARE(heldOffChanges.size(), 4);
        // Nothing but the screen saver was told.
        QCOMPARE(f.notificationIDs(), (QStringList{QStringLiteral("screen-saver-failure"), QStringLiteral("screen-saver-failure")}));

        // Without a session nothing is shown, and a loss is nobody's news.
        f->deactivateAll();
        f.settle();
        QVERIFY(!f->isScreenSaverHeldOff());
        f.sim.powerAssertions.setDisplayServiceAvailable(false);
        f.settle();
        QCOMPARE(screenSaverNotices(f).size(), 2);
    }
};

QUELVAR_TEST(AppStateScreenSaverTest);
#include "AppStateScreenSaverTest.moc"
