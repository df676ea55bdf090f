#include "ProgramRun.h"
#include "SeenSettings.h"
#include "foundation/UserDefaults.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/SystemBusNames.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// A small file system of its own at `path`, gone again with this object.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& path) : m_path(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        if (::mount("tmpfs", m_path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallFileSystem()
    {
        if (m_error.isEmpty())
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    // Empty when it is mounted.
    const QString& error() const { return m_error; }

private:
    QByteArray m_path;
    QString m_error;
};

// Writes into `path` until the file system holding it is full.
bool fill(const QString& path)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(1024, 'x');
    while (filler.write(block) == block.size()) {
    }
    return filler.error() != QFileDevice::NoError;
}

} // namespace

// The settings file of the real program, where a restart and a full disk put it to the test.
class SettingsFileProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Killed without a word during a session, the program brings the session back at its next start.
    void aSessionOfAKilledProgramComesBackAtTheNextStart()
    {
        DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), kLogindService));
        QTemporaryDir home;
        writeSeenSettings(home.path());
        ProgramRun first(home.path(), true, {QStringLiteral("mirtel://activate?duration=3600")}, bus.address());
        QVERIFY2(first.waitForOutput("AppState: ACTIVE"), first.output().constData());
        QVERIFY(waitUntil([&] { return readFile(settingsFileIn(home.path())).contains("activeSession.timestamp"); }, kTimeoutMs));
        QCOMPARE(::kill(first.pid(), SIGKILL), 0);
        const std::optional<int> status = first.waitForExit();
        QVERIFY(status && WIFSIGNALED(*status));

        ProgramRun second(home.path(), true, {}, bus.address());
        QVERIFY2(second.waitForOutput("AppState: ACTIVE reasons=[timer]"), second.output().constData());
        QCOMPARE(::kill(second.pid(), SIGTERM), 0);
        QVERIFY2(second.exitsCleanly(), second.output().constData());
    }

    // A settings key that Qt's own lookup cannot find (one of 17 or more characters holding U+00C3,
    // as a file edited by another tool may hold) neither stops the start nor is lost.
    void aKeyQtCannotLookUpNeitherStopsTheStartNorIsLost()
    {
        QTemporaryDir home;
        writeSeenSettings(home.path());
        const QString damagedKey = QStringLiteral("S\u00C3O PAULO aaaaaaa");
        UserDefaults(settingsFileIn(home.path())).setDictionary(QStringLiteral("places"),
                                                                  {{damagedKey, UserDefaults::Value::fromBool(true)}});
        ProgramRun running(home.path());
        QVERIFY2(running.waitForOutput("started (pid"), running.output().constData());
        QCOMPARE(::kill(running.pid(), SIGTERM), 0);
        QVERIFY2(running.exitsCleanly(), running.output().constData());
        const UserDefaults after(settingsFileIn(home.path()));
        QCOMPARE(after.dictionary(QStringLiteral("places")),
                 (std::optional<QHash<QString, UserDefaults::Value>>({{damagedKey, UserDefaults::Value::fromBool(true)}})));
    }

    // A pipe or a device in place of the settings or the log neither holds up the start nor is
    // read without end; each stays as it was.
    void whatIsNoFileInPlaceOfTheSettingsOrTheLogIsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipes") << QStringLiteral("pipe");
        QTest::newRow("links to an endless device") << QStringLiteral("device");
    }
    void whatIsNoFileInPlaceOfTheSettingsOrTheLogIsLeftAlone()
    {
        QFETCH(QString, kind);
        QTemporaryDir home;
        const QString log = home.filePath(QStringLiteral("state/mirtel/quelvar.log"));
        for (const QString& path : {settingsFileIn(home.path()), log}) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            if (kind == QLatin1String("pipe"))
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            else
                QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        }
        ProgramRun running(home.path());
        QVERIFY2(running.waitForOutput("started (pid"), running.output().constData());
        QVERIFY2(running.waitForOutput("Could not read settings file " + QFile::encodeName(settingsFileIn(home.path()))),
                 running.output().constData());
        QVERIFY2(running.waitForOutput("Log file unavailable"), running.output().constData());
        QCOMPARE(::kill(running.pid(), SIGTERM), 0);
        QVERIFY2(running.exitsCleanly(), running.output().constData());
        for (const QString& path : {settingsFileIn(home.path()), log}) {
            const QFileInfo after(path);
            QVERIFY2(kind == QLatin1String("pipe") ? !after.isSymLink() && !after.isFile() : after.symLinkTarget() == QStringLiteral("/dev/zero"),
                     qPrintable(path));
        }
    }

    // On a full disk a change costs the change, one log line, and never the settings file.
    void aFullDiskLeavesTheSettingsFileAsItWas()
    {
        QTemporaryDir home;
        const SmallFileSystem config(home.filePath(QStringLiteral("config")));
        if (!config.error().isEmpty())
            QSKIP(qPrintable(QStringLiteral("Cannot mount a small file system for the settings (%1); this needs root in a "
                                            "machine or container that may mount").arg(config.error())));
        writeSeenSettings(home.path());
        const QByteArray before = readFile(settingsFileIn(home.path()));
        QVERIFY(!before.isEmpty());
        QVERIFY(fill(home.filePath(QStringLiteral("config/filler"))));

        DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), kLogindService));
        ProgramRun running(home.path(), true, {QStringLiteral("mirtel://activate?duration=3600")}, bus.address());
        QVERIFY2(running.waitForOutput("AppState: ACTIVE"), running.output().constData());
        QVERIFY2(running.waitForOutput("Could not save settings to " + QFile::encodeName(settingsFileIn(home.path()))),
                 running.output().constData());
        QVERIFY2(running.output().contains(QByteArray(std::strerror(ENOSPC))), running.output().constData());
        QCOMPARE(readFile(settingsFileIn(home.path())), before);

        // With room again, the quit's change writes what the session changed.
        QVERIFY(QFile::remove(home.filePath(QStringLiteral("config/filler"))));
        QCOMPARE(::kill(running.pid(), SIGTERM), 0);
        QVERIFY2(running.exitsCleanly(), running.output().constData());
        const UserDefaults after(settingsFileIn(home.path()));
        QCOMPARE(after.boolValue(QStringLiteral("hasSeenOnboarding")), std::optional<bool>(true));
        QCOMPARE(QDir(home.filePath(QStringLiteral("config/mirtel"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("com.mirtel.app.json")});
    }
};

QUELVAR_TEST(SettingsFileProgramTest);
#include "SettingsFileProgramTest.moc"
