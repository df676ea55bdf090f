/*
 * Runs the report folder and file handling against real temporary folders, so that modes, owners
 * and links come from the kernel. The tests build a PrivateReportFiles from a base folder, a
 * callback that names the user's folders, a home folder and the uid that must own the result; what
 * a test does not need stays empty. Where a report is written, privateFolder() comes first, since
 * it makes the folder that the file goes into. The refusal tests check the error text and also
 * look on the disk for anything made in the wrong place.
 */
#include "platform/linux/PrivateReportFiles.h"
#include "support/FullDisk.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// Asks lstat, so a link shows its own mode and not that of its target. The mask drops the file
// type and keeps the permission, set-id and sticky bits. For a missing path the zeroed struct
// gives 0, which equals none of the expected modes.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

} // namespace

// The report folder is the user's own: made owner-only, and a planted link or another user's
// folder at its place is refused, not used.
class PrivateReportFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void makesAnOwnerOnlyFolderAndWritesIntoIt()
    {
        QTemporaryDir base;
        PrivateReportFiles files(base.path(), {}, base.path(), ::getuid());
        QString error;
        const std::optional<QString> folder = files.privateFolder(QStringLiteral("BugReport"), error);
        QCOMPARE(folder, std::optional<QString>(base.path() + QStringLiteral("/mirtel/BugReport")));
        // One call makes both levels, and both must be 0700: if others could write to the outer
        // folder, they could rename the inner one away whatever its own mode.
        QCOMPARE(modeOf(base.path() + QStringLiteral("/mirtel")), mode_t(0700));
        QCOMPARE(modeOf(*folder), mode_t(0700));

        const QString report = *folder + QStringLiteral("/report.txt");
        QVERIFY2(files.writeFile(report, "first", error), qPrintable(error));
        // Writing to the same path again must replace the text; appending would read back as
        // "firstsecond".
        QVERIFY2(files.writeFile(report, "second", error), qPrintable(error));
        QCOMPARE(readFile(report), QByteArray("second"));

        // A copy replaces whatever stood at its place.
        QVERIFY(QDir().mkpath(base.path() + QStringLiteral("/Desktop")));
        writeFile(base.path() + QStringLiteral("/Desktop/report.txt"), "old");
        QVERIFY2(files.copyFile(report, base.path() + QStringLiteral("/Desktop/report.txt"), error), qPrintable(error));
        QCOMPARE(readFile(base.path() + QStringLiteral("/Desktop/report.txt")), QByteArray("second"));
        // The target's folder does not exist, so the copy has to fail and leave a message for the
        // user.
        QVERIFY(!files.copyFile(report, base.path() + QStringLiteral("/no such folder/report.txt"), error));
        QVERIFY(!error.isEmpty());
    }

    // On a full disk the report in place stays whole.
    void keepsTheReportWhenTheNewOneDoesNotFit()
    {
        QTemporaryDir base;
        // The injected writer plays the full disk with a limit of 4, so the write below runs out
        // of room without a real disk being filled.
        PrivateReportFiles files(base.path(), {}, QString(), ::getuid(), AtomicFileWriter(fullDiskAfter(4)));
        QString error;
        const std::optional<QString> folder = files.privateFolder(QStringLiteral("BugReport"), error);
        QVERIFY2(folder, qPrintable(error));
        const QString report = *folder + QStringLiteral("/report.txt");
        // The earlier report is put there by the test's own helper, because the writer of `files`
        // would run out of room on it too.
        writeFile(report, "the earlier report");

        QVERIFY(!files.writeFile(report, "a report larger than the room left", error));
        // The message must end in the system's own text for ENOSPC, so the user learns the cause
        // and not just that the write failed.
        QVERIFY2(error.endsWith(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(error));
        QCOMPARE(readFile(report), QByteArray("the earlier report"));
        // Hidden files are listed as well, so a half-written temporary file left beside the report
        // would fail the test even under a dotted name.
        QCOMPARE(QDir(*folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.txt")});
    }

    // A folder that already exists must be tightened too; setting the mode only on creation would
    // leave this one at 0777.
    void narrowsAFolderOfOursThatIsOpen()
    {
        QTemporaryDir base;
        QVERIFY(QDir(base.path()).mkpath(QStringLiteral("mirtel/BugReport")));
        // An explicit chmod is needed because the umask takes bits away from the mode that mkpath
        // creates with.
        QVERIFY(::chmod(QFile::encodeName(base.path() + QStringLiteral("/mirtel/BugReport")).constData(), 0777) == 0);
        PrivateReportFiles files(base.path(), {}, QString(), ::getuid());
        QString error;
        QVERIFY(files.privateFolder(QStringLiteral("BugReport"), error));
        QCOMPARE(modeOf(base.path() + QStringLiteral("/mirtel/BugReport")), mode_t(0700));
    }

    void refusesAPlantedLink_data()
    {
        QTest::addColumn<QString>("linked");
        QTest::newRow("the program's folder") << QStringLiteral("mirtel");
        QTest::newRow("the report folder") << QStringLiteral("mirtel/BugReport");
    }
    void refusesAPlantedLink()
    {
        QFETCH(QString, linked);
        QTemporaryDir base;
        QTemporaryDir elsewhere;
        const QString link = base.path() + u'/' + linked;
        // Only the link's parent is made. For "mirtel" that is the base itself; for
        // "mirtel/BugReport" a real "mirtel" comes first, so the link is met one level further
        // down.
        QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));
        QVERIFY(QFile::link(elsewhere.path(), link));
        PrivateReportFiles files(base.path(), {}, QString(), ::getuid());
        QString error;
        QCOMPARE(files.privateFolder(QStringLiteral("BugReport"), error), std::nullopt);
        QVERIFY(error.contains(QStringLiteral("not a folder")));
        // The refusal must come before anything is made through the link: in the first row,
        // following it would leave a "BugReport" folder in here.
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    void refusesAnotherUsersFolder()
    {
        if (::geteuid() != 0)
            QSKIP("Handing a folder to another user needs root");
        QTemporaryDir base;
        const QString folder = base.path() + QStringLiteral("/mirtel");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        // The expected owner is uid 0 while the folder now belongs to 65534, so the two disagree
        // even though root could use the folder.
        PrivateReportFiles files(base.path(), {}, QString(), 0);
        QString error;
        QCOMPARE(files.privateFolder(QStringLiteral("BugReport"), error), std::nullopt);
        QVERIFY(error.contains(QStringLiteral("another user")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/BugReport")));
    }

    // The copy the user attaches by hand goes where the desktop names its folder, else to the
    // documents or the home folder: only folders that exist, each once.
    void offersTheFoldersThatLast_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("documents");
        QTest::addColumn<QStringList>("folders");
        // The expected folders are relative to the home folder, and an empty entry means the home
        // folder itself. The order is desktop, documents, home.
        QTest::newRow("a Czech desktop") << QStringList{QStringLiteral("Plocha"), QStringLiteral("Dokumenty")} << QStringLiteral("Plocha")
                                         << QStringLiteral("Dokumenty") << QStringList{QStringLiteral("Plocha"), QStringLiteral("Dokumenty"), QString()};
        // "Desktop" is named but not among the existing folders, so it drops out and the documents
        // folder moves up to first place.
        QTest::newRow("a named desktop that does not exist") << QStringList{QStringLiteral("Documents")} << QStringLiteral("Desktop")
                                                             << QStringLiteral("Documents") << QStringList{QStringLiteral("Documents"), QString()};
        // Here the documents folder is ".", which is the home folder under another spelling. It
        // must be recognised as the same folder and listed once, under its plain path.
        QTest::newRow("nothing named: the home folder once") << QStringList() << QString() << QStringLiteral(".")
                                                             << QStringList{QString()};
    }
    void offersTheFoldersThatLast()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, desktop);
        QFETCH(QString, documents);
        QFETCH(QStringList, folders);
        QTemporaryDir home;
        for (const QString& folder : existing)
            QVERIFY(QDir(home.path()).mkpath(folder));
        // An empty name stays empty, which is how "no such folder is named" differs from the home
        // folder; joining it would give the home path with a slash.
        const auto named = [&](const QString& name) { return name.isEmpty() ? QString() : home.path() + u'/' + name; };
        PrivateReportFiles files(home.path() + QStringLiteral("/run"), [&](const QString& kind) {
            return named(kind == QLatin1StringView("DESKTOP") ? desktop : kind == QLatin1StringView("DOCUMENTS") ? documents : QString());
        }, home.path(), ::getuid());
        QStringList expected;
        for (const QString& folder : folders)
            expected.append(folder.isEmpty() ? home.path() : home.path() + u'/' + folder);
        // Comparing whole lists checks the order and the absence of duplicates along with the
        // folders.
        QCOMPARE(files.lastingFolders(), expected);
    }

    // The folder settings are the desktop's own: a Czech desktop's folder is not "~/Desktop".
    void readsTheDesktopFolderTheDesktopNames()
    {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("config")));
        writeFile(home.path() + QStringLiteral("/config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Plocha\"\n");
        // Both variables must be set before the call, which gets only the kind of folder. "$HOME"
        // in the settings line is replaced by the first, so "$HOME/Plocha" becomes "Plocha" in the
        // temporary home. That folder is never made: the lookup gives the name whether or not it
        // exists.
        const ScopedEnvironmentVariable homeVariable("HOME", home.path().toUtf8());
        const ScopedEnvironmentVariable config("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
        QCOMPARE(PrivateReportFiles::xdgUserDir(QStringLiteral("DESKTOP")), home.path() + QStringLiteral("/Plocha"));
    }
};

QUELVAR_TEST(PrivateReportFilesTest);
#include "PrivateReportFilesTest.moc"
