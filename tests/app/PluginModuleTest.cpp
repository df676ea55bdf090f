#include "app/PluginModule.h"
#include "platform/SoundLibraryModule.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

// A module that cannot serve the program is one clear line and no module, never a crash.
class PluginModuleTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_folder;

private Q_SLOTS:
    void aModuleThatCannotServeIsOneLine_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << m_folder.path() << QStringLiteral("quelvar-sounds.so") << QStringLiteral("not found");
        QTest::newRow("no library") << m_folder.path() << QStringLiteral("broken.so") << QStringLiteral("broken.so");
        // The real module needs the program's own code, which only the program's executable
        // offers; this test executable does not, as an older program beside a newer module would not.
        QTest::newRow("built for another program") << QFileInfo(QStringLiteral(QUELVAR_PROGRAM)).absolutePath()
                                                   << QStringLiteral(QUELVAR_SOUNDS_MODULE_FILE)
                                                   << QStringLiteral("undefined symbol");
        // Loading it would run its start-up code: the windows' type registrations, made twice
        // once the real windows' module loads.
        QTest::newRow("the other module") << QFileInfo(QStringLiteral(QUELVAR_PROGRAM)).absolutePath()
                                          << QStringLiteral(QUELVAR_WINDOWS_MODULE_FILE)
                                          << QStringLiteral("holds no such module (it holds com.mirtel.app.WindowsModule/1)");
    }
    void aModuleThatCannotServeIsOneLine()
    {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(QString, reason);
        writeFile(m_folder.filePath(QStringLiteral("broken.so")), QByteArray("\x7f" "ELF, but only in name", 22));
        LogCapture log;
        const Logger logger(QStringLiteral("AudioFeedback"));
        QCOMPARE(PluginModule::load<SoundLibraryModule>(folder, file, logger, QStringLiteral("the sounds")), nullptr);
        const QStringList lines = log.texts(QStringLiteral("AudioFeedback"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.constFirst().startsWith(QStringLiteral("Cannot load the sounds from %1: ").arg(QDir(folder).filePath(file))),
                 qPrintable(lines.constFirst()));
        QVERIFY2(lines.constFirst().contains(reason, Qt::CaseInsensitive), qPrintable(lines.constFirst()));
        QCOMPARE(log.records().constFirst().level, LogLevel::error);
        QVERIFY2(!readFile(QStringLiteral("/proc/self/maps")).contains(QFile::encodeName(file)), "the file was loaded");
    }
};

QUELVAR_TEST(PluginModuleTest);
#include "PluginModuleTest.moc"
