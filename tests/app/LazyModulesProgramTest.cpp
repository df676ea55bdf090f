#include "ProgramRun.h"
#include "SeenSettings.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace quelvar;
using namespace quelvar::test;

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");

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
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), login1));
        const QVariantMap lid{{QStringLiteral("LidClosed"), false}, {QStringLiteral("Docked"), false},
                              {QStringLiteral("OnExternalPower"), true}, {QStringLiteral("HandleLidSwitch"), QStringLiteral("suspend")},
                              {QStringLiteral("HandleLidSwitchExternalPower"), QStringLiteral("ignore")},
                              {QStringLiteral("HandleLidSwitchDocked"), QStringLiteral("ignore")}};
        QCOMPARE(bus.mock(login1, login1Path, QStringLiteral("AddProperties"), {login1Manager, lid}).type(), QDBusMessage::ReplyMessage);
        QTemporaryDir home;
        writeSeenSettings(home.path());
        ProgramRun running(home.path(), true, {QStringLiteral("mirtel://activate?duration=3600")}, bus.address());
        QVERIFY2(running.waitForOutput("AppState: ACTIVE"), running.output().constData());
        QVERIFY(!maps(mappedFiles(running.pid()), QStringLiteral(QUELVAR_SOUNDS_MODULE_FILE)));
        QVERIFY(!maps(mappedFiles(running.pid()), QStringLiteral("libQt6Multimedia")));

        QCOMPARE(bus.mock(login1, login1Path, QStringLiteral("UpdateProperties"), {login1Manager, QVariantMap{{QStringLiteral("LidClosed"), true}}})
                     .type(),
                 QDBusMessage::ReplyMessage);
        QVERIFY2(running.waitForOutput("Loaded the sounds from"), running.output().constData());
        const QSet<QString> withSound = mappedFiles(running.pid());
        QVERIFY(withSound.contains(QStringLiteral(QUELVAR_SOUNDS_MODULE_FILE)));
        QVERIFY(maps(withSound, QStringLiteral("libQt6Multimedia")));
        QVERIFY(!maps(withSound, QStringLiteral("libQt6Quick")));

        QCOMPARE(::kill(running.pid(), SIGTERM), 0);
        QVERIFY2(running.exitsCleanly(), running.output().constData());
    }
};

QUELVAR_TEST(LazyModulesProgramTest);
#include "LazyModulesProgramTest.moc"
