#include "ProgramRun.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"
#include "support/XvfbDisplay.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// The times the running program's state changed, as its log says.
qsizetype stateChanges(ProgramRun& run)
{
    run.readAvailable();
    return run.output().count("AppState: ACTIVE") + run.output().count("AppState: INACTIVE");
}

} // namespace

// "mirtel://…" links opened the ways a desktop opens them, through the entry that the project's
// own script installs: each opener starts the program from the entry, and the link reaches the
// program that runs. The session names no desktop, so xdg-open takes its generic path, which
// reads the entry's Exec= line more plainly than the others.
class DesktopLinkProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyOpenerDeliversTheLink_data()
    {
        QTest::addColumn<QString>("folder"); // empty: the program where it was built
        QTest::newRow("plain path") << QString();
        QTest::newRow("path with a space") << QStringLiteral("Quelvar build");
    }
    void everyOpenerDeliversTheLink()
    {
        QFETCH(QString, folder);
        QTemporaryDir home;
        QString program = QStringLiteral(QUELVAR_PROGRAM);
        if (!folder.isEmpty()) {
            QVERIFY(QDir(home.path()).mkpath(folder));
            program = home.filePath(folder + QStringLiteral("/quelvar"));
            QVERIFY(QFile::link(QStringLiteral(QUELVAR_PROGRAM), program));
        }

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "BROWSER", "QUELVAR_TEST_HOST"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        // The folders the running program is given (ProgramRun): the program an opener starts
        // finds it through the same runtime folder.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        QProcess install;
        install.setProcessEnvironment(environment);
        install.start(QStringLiteral(QUELVAR_SOURCE_DIR "/scripts/install-desktop-entry"), {program});
        QVERIFY(install.waitForFinished(30000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

        DBusMockBus bus;
        QVERIFY(bus.isValid());
        ProgramRun running(home.path(), false, {}, {}, bus.address());
        // It listens for later launches before it takes its name on the bus.
        QVERIFY2(waitUntil([&] { return bus.connection().interface()->isServiceRegistered(QStringLiteral("com.mirtel.app")).value(); },
                           kTimeoutMs),
                 running.output().constData());

        const QString nowhere = QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), nowhere);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        // xdg-open looks for a handler only with a display; exo-open needs a real one.
        XvfbDisplay display;
        environment.insert(QStringLiteral("DISPLAY"), display.isValid() ? display.name() : QStringLiteral(":99999"));

        QList<QStringList> openers{{QStringLiteral("xdg-open")}, {QStringLiteral("gio"), QStringLiteral("open")}};
        if (QStandardPaths::findExecutable(QStringLiteral("exo-open")).isEmpty() || !display.isValid())
            qInfo("exo-open is not tried: %s", display.isValid() ? "not installed" : "no virtual display");
        else
            openers.append({QStringLiteral("exo-open")});
        for (const QStringList& opener : std::as_const(openers)) {
            const qsizetype before = stateChanges(running);
            QProcess open;
            open.setProcessEnvironment(environment);
            open.setProcessChannelMode(QProcess::MergedChannels);
            open.start(opener.constFirst(), opener.mid(1) << QStringLiteral("mirtel://toggle"));
            QVERIFY2(open.waitForFinished(kTimeoutMs), qPrintable(opener.constFirst()));
            const QByteArray said = open.readAll();
            QVERIFY2(open.exitStatus() == QProcess::NormalExit && open.exitCode() == 0,
                     qPrintable(opener.join(u' ') + QStringLiteral(" failed: ") + QString::fromUtf8(said)));
            QVERIFY2(waitUntil([&] { return stateChanges(running) > before; }, kTimeoutMs),
                     qPrintable(opener.join(u' ') + QStringLiteral(" did not deliver the link: ") + QString::fromUtf8(said)));
        }

        QCOMPARE(::kill(running.pid(), SIGTERM), 0);
        QVERIFY2(running.exitsCleanly(), running.output().constData());
    }
};

QUELVAR_TEST(DesktopLinkProgramTest);
#include "DesktopLinkProgramTest.moc"
