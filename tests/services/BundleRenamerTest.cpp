/*
 * Checks how a bundle is renamed in place and relaunched, with the file system, the login item and
 * the relaunch helper all simulated. rename() hands the renamer four functions that read and
 * change the World's sets of paths; a test sets errors beforehand and then looks at the effects,
 * the login item, the stored flag and the log. A true result means the process is to quit, false
 * that it goes on running as it is. The launching of the helper command is tested apart, at the
 * end.
 */
#include "foundation/UserDefaults.h"
#include "platform/sim/SimDetachedLauncher.h"
#include "platform/sim/SimLoginItems.h"
#include "services/BundleRenamer.h"
#include "services/LoginItemService.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QSet>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

// The rename's decisions over a file system of paths in memory.
class BundleRenamerTest : public QObject {
    Q_OBJECT

private:
    // loginItems is built from defaults and items, so it has to be declared after them.
    struct World {
        QSet<QString> files{QStringLiteral("/Applications/Mirtel.app")};
        QSet<QString> readOnlyFolders;
        std::optional<QString> moveError;
        std::optional<QString> moveBackError;
        std::optional<QString> helperError;
        // Attempts in order, failed ones included, since each is noted before its error is looked
        // at.
        QStringList effects;
        UserDefaults defaults;
        SimLoginItems items;
        LoginItemService loginItems{defaults, items};

        BundleRenamer::Effects effectsFunctions()
        {
            // The functions are matched by position: does a path exist, can a folder be written
            // to, move, start the helper. They capture this, so the World must outlive the call.
            return {
                [this](const QString& path) { return files.contains(path); },
                [this](const QString& path) { return !readOnlyFolders.contains(path); },
                [this](const QString& from, const QString& to) -> std::optional<QString> {
                    effects << QStringLiteral("move %1 %2").arg(from, to);
                    // Presence of the old path tells the two moves apart: on the first it is in
                    // files, so moveError applies; after that move it has gone, so moving back
                    // gets moveBackError. An error leaves the set of paths untouched.
                    const std::optional<QString> error = files.contains(QStringLiteral("/Applications/Mirtel.app")) ? moveError : moveBackError;
                    if (error)
                        return error;
                    files.remove(from);
                    files.insert(to);
                    return std::nullopt;
                },
                [this](const QString& target) -> std::optional<QString> {
                    effects << QStringLiteral("helper %1").arg(target);
                    return helperError;
                },
            };
        }

        bool rename(const QString& bundle = QStringLiteral("/Applications/Mirtel.app"))
        {
            return BundleRenamer::renameAndRelaunchIfNeeded(loginItems, defaults, bundle, QStringLiteral("Quelvar.app"), effectsFunctions());
        }

        // Empty when the flag was never set or has been removed, which is not the same as a stored
        // false.
        std::optional<bool> flag() const { return defaults.boolValue(QString::fromLatin1(LoginItemService::kReregisterKey)); }
    };

private Q_SLOTS:
    // Refusals touch nothing and log nothing.
    void leavesAnyOtherBundleAlone_data()
    {
        // Each row breaks one condition: the exact name, a path outside translocation, a free
        // target, a writable parent folder. The last row names /Applications, so it is the folder
        // and not the bundle that is tested.
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("present");
        QTest::addColumn<QString>("readOnly");
        QTest::newRow("another name") << QStringLiteral("/Applications/Quelvar.app") << QString() << QString();
        QTest::newRow("only the case differs") << QStringLiteral("/Applications/mirtel.app") << QString() << QString();
        QTest::newRow("translocated")
            << QStringLiteral("/private/var/folders/x/AppTranslocation/1234/d/Mirtel.app") << QString() << QString();
        QTest::newRow("target exists") << QStringLiteral("/Applications/Mirtel.app") << QStringLiteral("/Applications/Quelvar.app") << QString();
        QTest::newRow("folder read-only") << QStringLiteral("/Applications/Mirtel.app") << QString() << QStringLiteral("/Applications");
    }
    void leavesAnyOtherBundleAlone()
    {
        QFETCH(QString, bundle);
        QFETCH(QString, present);
        QFETCH(QString, readOnly);
        World world;
        // Registered, so that an unregistering made before the refusal would show up in the calls.
        world.items.setRegistered(true);
        world.files.insert(present);
        world.readOnlyFolders.insert(readOnly);
        LogCapture log;
        QVERIFY(!world.rename(bundle));
        QVERIFY(world.effects.isEmpty());
        QVERIFY(world.items.calls().isEmpty());
        QCOMPARE(world.flag(), std::nullopt);
        QVERIFY(log.texts(QStringLiteral("BundleRename")).isEmpty());
    }

    // Launch at login is carried across the relaunch by the flag; the next launch registers again.
    void movesRelaunchesAndCarriesTheLoginItem()
    {
        World world;
        world.items.setRegistered(true);
        LogCapture log;
        QVERIFY(world.rename());
        // The helper may start only after the move, because its target is the new path.
        QCOMPARE(world.effects, (QStringList{QStringLiteral("move /Applications/Mirtel.app /Applications/Quelvar.app"),
                                            QStringLiteral("helper /Applications/Quelvar.app")}));
        QVERIFY(!world.items.isRegistered());
        QCOMPARE(world.flag(), std::optional(true));
        QVERIFY(log.contains(QStringLiteral("Moved to /Applications/Quelvar.app; quitting for the relaunch"), LogLevel::info));

        // The next launch: registering fails once, the flag stays; then it works and goes.
        world.items.setRegisterError(QStringLiteral("denied"));
        BundleRenamer::restoreLoginItemIfNeeded(world.loginItems, world.defaults);
        QVERIFY(log.contains(QStringLiteral("Re-registering launch at login failed: denied"), LogLevel::error));
        QCOMPARE(world.flag(), std::optional(true));
        world.items.setRegisterError(std::nullopt);
        BundleRenamer::restoreLoginItemIfNeeded(world.loginItems, world.defaults);
        QVERIFY(world.items.isRegistered());
        // Success removes the flag instead of storing false, so later launches have nothing to do.
        QCOMPARE(world.flag(), std::nullopt);
    }

    void withoutALoginItemSetsNoFlag()
    {
        World world;
        QVERIFY(world.rename());
        QCOMPARE(world.flag(), std::nullopt);
        QVERIFY(!world.items.calls().contains(QStringLiteral("unregister")));
        // Without the flag the restoring step leaves the login item alone.
        BundleRenamer::restoreLoginItemIfNeeded(world.loginItems, world.defaults);
        QVERIFY(world.items.calls().isEmpty());
    }

    // A failed unregistering does not stop the rename; the flag still asks for a new registration.
    void aFailedUnregisteringIsRepairedLater()
    {
        World world;
        world.items.setRegistered(true);
        world.items.setUnregisterError(QStringLiteral("busy"));
        QVERIFY(world.rename());
        QCOMPARE(world.flag(), std::optional(true));
    }

    void aFailedMoveKeepsTheBundleAndTheLoginItem()
    {
        World world;
        world.items.setRegistered(true);
        world.moveError = QStringLiteral("Operation not permitted");
        LogCapture log;
        QVERIFY(!world.rename());
        QVERIFY(log.contains(QStringLiteral("Keeping Mirtel.app: move failed: Operation not permitted"), LogLevel::error));
        // The order shows that the login item is released before the move is tried, and has to be
        // registered again once the move fails.
        QCOMPARE(world.items.calls(), (QStringList{QStringLiteral("unregister"), QStringLiteral("register")}));
        QVERIFY(world.items.isRegistered());
        QCOMPARE(world.flag(), std::nullopt);
        // Joined into one string, so a helper entry is found wherever it stands in the list.
        QVERIFY(!world.effects.join(u'|').contains(QStringLiteral("helper")));
    }

    void aFailedHelperMovesTheBundleBack()
    {
        World world;
        world.items.setRegistered(true);
        // moveBackError stays empty, so the first move succeeds, the helper fails and the second
        // move restores the old path.
        world.helperError = QStringLiteral("fork failed");
        LogCapture log;
        QVERIFY(!world.rename());
        QVERIFY(log.contains(QStringLiteral("Relaunch helper failed: fork failed"), LogLevel::error));
        QVERIFY(world.files.contains(QStringLiteral("/Applications/Mirtel.app")));
        QVERIFY(!world.files.contains(QStringLiteral("/Applications/Quelvar.app")));
        QVERIFY(world.items.isRegistered());
        QCOMPARE(world.flag(), std::nullopt);
    }

    // The renamed bundle stays for the user to open.
    void quitsWhenEvenMovingBackFails()
    {
        World world;
        world.helperError = QStringLiteral("fork failed");
        world.moveBackError = QStringLiteral("Read-only file system");
        LogCapture log;
        // True although no relaunch is coming: the bundle no longer stands at the path it was
        // renamed from.
        QVERIFY(world.rename());
        QVERIFY(log.contains(QStringLiteral("Moving back failed too; quitting without a relaunch"), LogLevel::error));
        QVERIFY(world.files.contains(QStringLiteral("/Applications/Quelvar.app")));
    }

    void theHelperWaitsForThisProcessThenStartsTheTarget()
    {
        SimDetachedLauncher launcher;
        QCOMPARE(BundleRenamer::launchRelaunchHelper(launcher, 4321, QStringLiteral("/opt/Quelvar.app")), std::nullopt);
        QCOMPARE(launcher.launches().value(0).program, QStringLiteral("/bin/sh"));
        const QStringList arguments = launcher.launches().value(0).arguments;
        // mid(2) skips the first two arguments, which are not compared. The process id arrives as
        // decimal text, and it and the target are arguments of their own.
        QCOMPARE(arguments.mid(2), (QStringList{QStringLiteral("sh"), QStringLiteral("4321"), QStringLiteral("/opt/Quelvar.app")}));
        launcher.setError(QStringLiteral("no /bin/sh"));
        // The launcher's error comes back unchanged.
        QCOMPARE(BundleRenamer::launchRelaunchHelper(launcher, 4321, QStringLiteral("/opt/Quelvar.app")),
                 std::optional<QString>(QStringLiteral("no /bin/sh")));
    }
};

QUELVAR_TEST(BundleRenamerTest);
#include "BundleRenamerTest.moc"
