#include "ProgramRun.h"
#include "SeenSettings.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/SystemBusNames.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <unistd.h>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// The file names of what the process has mapped: the executable, its libraries, its modules.
QSet<QString> mappedFiles(pid_t pid)
{
    QSet<QString> files;
    for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/maps").arg(pid)).split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0)
            files.insert(QString::fromUtf8(line.mid(line.lastIndexOf('/') + 1)));
    }
    return files;
}

bool maps(const QSet<QString>& files, const QString& prefix)
{
    return std::any_of(files.cbegin(), files.cend(), [&prefix](const QString& file) { return file.startsWith(prefix); });
}

// logind on `bus`, with the lid open and a lid closing that sleeps unless something holds it off.
bool startLogindWithLidOpen(DBusMockBus& bus)
{
    const QVariantMap lid{{QStringLiteral("LidClosed"), false}, {QStringLiteral("Docked"), false},
                          {QStringLiteral("OnExternalPower"), true}, {QStringLiteral("HandleLidSwitch"), QStringLiteral("suspend")},
                          {QStringLiteral("HandleLidSwitchExternalPower"), QStringLiteral("ignore")},
                          {QStringLiteral("HandleLidSwitchDocked"), QStringLiteral("ignore")}};
    return bus.startTemplate(QStringLiteral("logind"), kLogindService)
        && bus.mock(kLogindService, kLogindPath, QStringLiteral("AddProperties"), {kLogindManager, lid}).type() == QDBusMessage::ReplyMessage;
}

bool closeLid(DBusMockBus& bus)
{
    return bus.mock(kLogindService, kLogindPath, QStringLiteral("UpdateProperties"), {kLogindManager, QVariantMap{{QStringLiteral("LidClosed"), true}}})
               .type()
        == QDBusMessage::ReplyMessage;
}

} // namespace

// The real program maps neither Qt Quick nor Qt Multimedia when it starts: the windows' module
// (with Qt Quick) comes with the first window, the sounds' module (with Qt Multimedia) with the
// first sound.
class LazyModulesProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theWindowsLoadWithTheFirstWindow()
    {
        QTemporaryDir home;
        writeSeenSettings(home.path());
        ProgramRun running(home.path(), false);
        QVERIFY2(running.waitForOutput("Requests from the desktop"), running.output().constData());
        const QSet<QString> atStart = mappedFiles(running.pid());
        QVERIFY(atStart.contains(QFileInfo(QStringLiteral(QUELVAR_PROGRAM)).fileName()));
        for (const QString& library : {QStringLiteral(QUELVAR_WINDOWS_MODULE_FILE), QStringLiteral(QUELVAR_SOUNDS_MODULE_FILE),
                                       QStringLiteral("libQt6Quick"), QStringLiteral("libQt6Qml"), QStringLiteral("libQt6Multimedia")})
            QVERIFY2(!maps(atStart, library), qPrintable(library));

        // Launching it again asks for the settings window.
        ProgramRun reopen(home.path(), false);
        QVERIFY2(reopen.exitsCleanly(), reopen.output().constData());
        QVERIFY2(running.waitForOutput("Loaded the windows from"), running.output().constData());
        const QSet<QString> withWindow = mappedFiles(running.pid());
        QVERIFY(withWindow.contains(QStringLiteral(QUELVAR_WINDOWS_MODULE_FILE)));
        QVERIFY(maps(withWindow, QStringLiteral("libQt6Quick")));
        QVERIFY(!maps(withWindow, QStringLiteral("libQt6Multimedia")));

        QCOMPARE(::kill(running.pid(), SIGTERM), 0);
        QVERIFY2(running.exitsCleanly(), running.output().constData());
        running.readAvailable();
        QVERIFY2(!running.output().contains("Cannot load"), running.output().constData());
    }

    // A session that the lid's closing sounds for, with logind on a private bus.
    void theSoundsLoadWithTheFirstSound()
    {
        DBusMockBus bus;
        QVERIFY(startLogindWithLidOpen(bus));
        QTemporaryDir home;
        writeSeenSettings(home.path());
        ProgramRun running(home.path(), true, {QStringLiteral("mirtel://activate?duration=3600")}, bus.address());
        QVERIFY2(running.waitForOutput("AppState: ACTIVE"), running.output().constData());
        QVERIFY(!maps(mappedFiles(running.pid()), QStringLiteral(QUELVAR_SOUNDS_MODULE_FILE)));
        QVERIFY(!maps(mappedFiles(running.pid()), QStringLiteral("libQt6Multimedia")));

        QVERIFY(closeLid(bus));
        QVERIFY2(running.waitForOutput("Loaded the sounds from"), running.output().constData());
        const QSet<QString> withSound = mappedFiles(running.pid());
        QVERIFY(withSound.contains(QStringLiteral(QUELVAR_SOUNDS_MODULE_FILE)));
        QVERIFY(maps(withSound, QStringLiteral("libQt6Multimedia")));
        QVERIFY(!maps(withSound, QStringLiteral("libQt6Quick")));

        QCOMPARE(::kill(running.pid(), SIGTERM), 0);
        QVERIFY2(running.exitsCleanly(), running.output().constData());
    }

    // The sounds' file replaced by the windows' module: the first sound finds the wrong module
    // and leaves it unloaded, in one line, and the windows still open afterwards.
    void aModuleFileHoldingTheOtherModuleIsLeftAlone()
    {
        QTemporaryDir folder;
        const QString built = QFileInfo(QStringLiteral(QUELVAR_PROGRAM)).absolutePath();
        const QString windows = built + u'/' + QStringLiteral(QUELVAR_WINDOWS_MODULE_FILE);
        const QString program = folder.filePath(QFileInfo(QStringLiteral(QUELVAR_PROGRAM)).fileName());
        // Linked where it can be (the files are large); the program finds its modules beside the
        // path it was started from.
        const auto place = [](const QString& from, const QString& to) {
            return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 || QFile::copy(from, to);
        };
        QVERIFY(place(QStringLiteral(QUELVAR_PROGRAM), program));
        QVERIFY(place(windows, folder.filePath(QStringLiteral(QUELVAR_WINDOWS_MODULE_FILE))));
        QVERIFY(place(windows, folder.filePath(QStringLiteral(QUELVAR_SOUNDS_MODULE_FILE))));

        DBusMockBus bus;
        QVERIFY(startLogindWithLidOpen(bus));
        QTemporaryDir home;
        writeSeenSettings(home.path());
        ProgramRun running(home.path(), false, {QStringLiteral("mirtel://activate?duration=3600")}, bus.address(), {}, program);
        QVERIFY2(running.waitForOutput("AppState: ACTIVE"), running.output().constData());
        QVERIFY(closeLid(bus));
        QVERIFY2(running.waitForOutput("Cannot load the sounds from"), running.output().constData());
        QVERIFY(!maps(mappedFiles(running.pid()), QStringLiteral("libQt6Quick")));

        ProgramRun reopen(home.path(), false, {}, bus.address(), {}, program);
        QVERIFY2(reopen.exitsCleanly(), reopen.output().constData());
        QVERIFY2(running.waitForOutput("Loaded the windows from"), running.output().constData());
        QCOMPARE(::kill(running.pid(), SIGTERM), 0);
        QVERIFY2(running.exitsCleanly(), running.output().constData());
        running.readAvailable();
        QCOMPARE(running.output().count("the sounds from"), 1);
        QVERIFY2(running.output().contains(": it holds no such module (it holds com.mirtel.app.WindowsModule/1)"), running.output().constData());
    }
};

QUELVAR_TEST(LazyModulesProgramTest);
#include "LazyModulesProgramTest.moc"
