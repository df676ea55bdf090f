#include "Version.h"
#include "core/Localization.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimSoftwareUpdater.h"
#include "services/NotificationService.h"
#include "services/UpdaterService.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// The service with the program's notices on the simulated desktop, the user's answer on
// notifications already taken.
struct Answering {
    SimPlatform sim;
    NotificationService notices{sim.platform()};
    SimSoftwareUpdater updater;
    UpdaterService service{updater, &notices};

    explicit Answering(bool notificationsAllowed)
    {
        sim.notifications.setAuthorization(notificationsAllowed);
        notices.setup();
        drainPostedEvents();
    }
};

} // namespace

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

    // Where the package manager brings new versions there is no updater to name: the log says so
    // rather than naming one that is not there.
    void logsThatThePackageManagerUpdates()
    {
        class PackageManaged final : public SoftwareUpdater {
        public:
            QString updaterName() const override { return {}; }
            std::optional<QUrl> feedURL() const override { return std::nullopt; }
            bool canCheckForUpdates() const override { return true; }
            void checkForUpdates() override { Q_EMIT foundNoUpdateForPackageManager(); }
        } updater;
        LogCapture log;
        UpdaterService service(updater);
        QCOMPARE(log.texts(QStringLiteral("Updater")),
                 QStringList{QStringLiteral("No updater of its own — new versions come through the package manager")});
    }

    void cleanup() { Localization::updateBundle(AppLanguage::en); }

    void answersEachCheckWithOneNotice_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << "en" << "This is Quelvar %1. Quelvar does not look for updates itself: on this system they come through the package manager.";
        QTest::newRow("cs") << "cs" << "Toto je Quelvar %1. Quelvar aktualizace sám nehledá: v tomto systému přicházejí přes správce balíčků.";
    }

    // The updater shows no answer of its own, so each click brings one notice naming this version
    // and the package manager, and claiming nothing that was not checked (no "newest version"); a
    // second click replaces the first on screen rather than stacking.
    void answersEachCheckWithOneNotice()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        Localization::updateBundle(language == QLatin1String("cs") ? AppLanguage::cs : AppLanguage::en);
        Answering answering(true);
        QVERIFY(answering.sim.notifications.requests().isEmpty());

        answering.service.checkForUpdates();
        QCOMPARE(answering.sim.notifications.requests().size(), 1);
        const NotificationRequest notice = answering.sim.notifications.requests().first();
        QCOMPARE(notice.identifier, QStringLiteral("update-check"));
        QCOMPARE(notice.title, QStringLiteral("Quelvar"));
        QCOMPARE(notice.body, text.arg(QString::fromLatin1(kVersion)));

        answering.service.checkForUpdates();
        QCOMPARE(answering.sim.notifications.requests().size(), 2);
        QCOMPARE(answering.sim.notifications.shown().size(), 1);
    }

    // Without the desktop's notifications the answer still reaches the user: the menu shows it.
    void answerWithoutNotificationsGoesToTheMenu()
    {
        Answering answering(false);
        answering.service.checkForUpdates();
        QVERIFY(waitUntil([&] { return answering.notices.lastStatusMessage().has_value(); }));
        QVERIFY(answering.sim.notifications.requests().isEmpty());
        QVERIFY(answering.notices.lastStatusMessage()->contains(QString::fromLatin1(kVersion)));
    }
};

QUELVAR_TEST(UpdaterServiceTest);
#include "UpdaterServiceTest.moc"
