#include "platform/sim/SimSoftwareUpdater.h"
#include "services/UpdaterService.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

class UpdaterServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsTheUpdaterOnTheMainThread()
    {
        SimSoftwareUpdater updater;
        updater.setCanCheckForUpdates(false);
        UpdaterService service(updater);
        QSignalSpy changes(&service, &UpdaterService::canCheckForUpdatesChanged);
        // True until the first answer arrives on the next turn of the event loop.
        QVERIFY(service.canCheckForUpdates());
        drainPostedEvents();
        QVERIFY(!service.canCheckForUpdates());
        updater.setCanCheckForUpdates(true);
        QVERIFY(!service.canCheckForUpdates());
        QVERIFY(waitUntil([&] { return service.canCheckForUpdates(); }));
        QCOMPARE(changes.count(), 2);
    }

    void logsTheFeedAndTheUsersCheck_data()
    {
        QTest::addColumn<QUrl>("feed");
        QTest::addColumn<QString>("line");
        QTest::newRow("no feed") << QUrl() << QStringLiteral("Sparkle initialized — feed=<nil>");
        QTest::newRow("feed") << QUrl(QStringLiteral("https://updates.example/appcast.xml"))
                              << QStringLiteral("Sparkle initialized — feed=https://updates.example/appcast.xml");
    }
    void logsTheFeedAndTheUsersCheck()
    {
        QFETCH(QUrl, feed);
        QFETCH(QString, line);
        LogCapture log;
        SimSoftwareUpdater updater(feed.isEmpty() ? std::nullopt : std::optional(feed));
        UpdaterService service(updater);
        QVERIFY(log.contains(line, LogLevel::info));
        service.checkForUpdates();
        QVERIFY(log.contains(QStringLiteral("User-triggered update check"), LogLevel::info));
        QCOMPARE(updater.checks(), 1);
    }
};

QUELVAR_TEST(UpdaterServiceTest);
#include "UpdaterServiceTest.moc"
