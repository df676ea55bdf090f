/*
 * Runs AtomicFileWriter on real files in temporary folders and judges it by what the disk holds
 * afterwards: contents, permissions, links and stray names. The constructor can take the call that
 * writes bytes, so a table row can imitate a full disk, a short write or an interrupted one while
 * the rest goes through the real file system. Each test builds its own QTemporaryDir, so the tests
 * share only two byte strings and one lstat helper and can run in any order. Listings ask for
 * hidden and system entries too, because a leftover under such a name would otherwise go unseen.
 */
#include "foundation/AtomicFileWriter.h"
#include "support/FullDisk.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace quelvar;

namespace {

// The two contents differ in length and in every line, so a truncated, mixed or appended result
// equals neither. At 4096 bytes the new one leaves room to fail at the start, part-way and one
// byte short.
const QByteArray kOld = "the old contents, whole\n";
const QByteArray kNew = QByteArray(4096, 'n');

// Uses lstat, not stat, so a link reports its own mode and not its target's. The result holds the
// type bits as well as the permissions; 0 means the call failed, which no existing file yields
// because its type bits are set.
mode_t lstatMode(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

} // namespace

// Lets QTest carry the callable in a data column. The macro has to stand at global scope and
// before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(quelvar::AtomicFileWriter::WriteCall)

// The file is replaced whole or left as it was, whatever the disk does to the write.
class AtomicFileWriterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesWholeOrLeavesTheOldFile_data()
    {
        using WriteCall = AtomicFileWriter::WriteCall;
        QTest::addColumn<WriteCall>("write");
        QTest::addColumn<QString>("failure"); // empty when the write succeeds
        // Taken from strerror at run time, since the wording depends on the platform and the
        // locale.
        const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
        QTest::newRow("no room at all") << test::fullDiskAfter(0) << noSpace;
        QTest::newRow("room for part of it") << test::fullDiskAfter(1000) << noSpace;
        // With 4096 bytes to write this is room for 4095, the closest a write can come to success
        // and still fail; the last row, with room for 4096, is its counterpart.
        QTest::newRow("room for all but the last byte") << test::fullDiskAfter(kNew.size() - 1) << noSpace;
        QTest::newRow("over the quota") << test::fullDiskAfter(10, EDQUOT) << QString::fromLocal8Bit(std::strerror(EDQUOT));
        // Returning 0 sets no errno, so the expected message can't come from strerror. A writer
        // that simply retried until all bytes were taken would loop here for ever.
        QTest::newRow("a write that takes nothing") << WriteCall([](int, const char*, qint64) -> qint64 { return 0; })
                                                    << QStringLiteral("nothing was written");
        // A short write is not a failure, nor is an interrupted one.
        QTest::newRow("a byte at a time") << WriteCall([](int fd, const char* data, qint64) -> qint64 { return ::write(fd, data, 1); })
                                          << QString();
        // The callable is copied into the table and out again; the shared pointer gives all copies
        // one flag, so just the first call fails. std::exchange returns the old false and stores
        // true, and later calls go to the real write.
        auto interrupted = std::make_shared<bool>(false);
        QTest::newRow("interrupted once") << WriteCall([interrupted](int fd, const char* data, qint64 size) -> qint64 {
            if (!std::exchange(*interrupted, true)) {
                errno = EINTR;
                return -1;
            }
            return ::write(fd, data, static_cast<size_t>(size));
        }) << QString();
        QTest::newRow("room for all") << test::fullDiskAfter(kNew.size()) << QString();
    }
    void writesWholeOrLeavesTheOldFile()
    {
        QFETCH(AtomicFileWriter::WriteCall, write);
        QFETCH(QString, failure);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.json"));
        test::writeFile(path, kOld);

        QString error;
        // The callable decides how many bytes each call takes, so the row that writes one byte at
        // a time passes only if the writer moves its data pointer on and calls again, 4096 times
        // in all.
        const bool written = AtomicFileWriter(write).replace(path, kNew, error);
        // An empty failure text doubles as the expected result: it selects both the return value
        // and which of the two contents must be on disk.
        QCOMPARE(written, failure.isEmpty());
        QCOMPARE(test::readFile(path), failure.isEmpty() ? kNew : kOld);
        // Only the end is compared, which leaves the writer free to put context in front of the
        // system's text. In rows that succeed the suffix is empty and matches whatever error
        // holds.
        QVERIFY2(error.endsWith(failure), qPrintable(error));
        // No temporary file is left behind either way.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("settings.json")});
    }

    void refusesWhatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder") << QStringLiteral("folder");
        QTest::newRow("a pipe") << QStringLiteral("pipe");
        QTest::newRow("a link to a device") << QStringLiteral("device");
        QTest::newRow("a link to nothing") << QStringLiteral("dangling");
    }
    void refusesWhatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.json"));
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        else
            QVERIFY(QFile::link(folder.filePath(QStringLiteral("elsewhere")), path));
        // Taken before the attempt and compared after it. As the type bits are included, a pipe or
        // link that had been swapped for a regular file would show even if its permissions were
        // the same.
        const mode_t before = lstatMode(path);

        QString error;
        QVERIFY(!AtomicFileWriter().replace(path, kNew, error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(lstatMode(path), before);
        // Matters for the dangling link: following it and creating the missing target would also
        // count as writing where nothing was. In the other rows the name is never used.
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("elsewhere"))));
        // QDir::Files leaves directories out, so the folder row counts 0. The pipe and the links
        // are listed thanks to QDir::System and count 1; a temporary file left behind would add
        // one in any row.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), kind == QLatin1String("folder") ? 0 : 1);
    }

    // A file kept elsewhere and linked into place stays there and stays linked; its permissions stay.
    void replacesTheFileALinkNamesAndKeepsItsPermissions()
    {
        QTemporaryDir folder;
        const QString real = folder.filePath(QStringLiteral("kept/settings.json"));
        const QString link = folder.filePath(QStringLiteral("config/settings.json"));
        test::writeFile(real, kOld);
        // This is 0640, chosen to differ from both 0600, usual for temporary files, and 0644,
        // usual for new files under a umask of 022, so a mode that isn't carried over is noticed.
        QVERIFY(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("config"))));
        QVERIFY(QFile::link(real, link));

        QString error;
        QVERIFY2(AtomicFileWriter().replace(link, kNew, error), qPrintable(error));
        // If the rename had landed on the link itself, a regular file would stand here and the
        // target would be empty.
        QCOMPARE(QFileInfo(link).symLinkTarget(), real);
        QCOMPARE(test::readFile(real), kNew);
        // The mask drops the type bits but keeps setuid, setgid and sticky, so none of those may
        // appear either.
        QCOMPARE(lstatMode(real) & 07777, mode_t(0640));

        // A new file in a new folder.
        const QString fresh = folder.filePath(QStringLiteral("new/folder/file"));
        // Neither "new" nor "new/folder" exists yet, so replace has to create both levels.
        QVERIFY2(AtomicFileWriter().replace(fresh, kOld, error), qPrintable(error));
        QCOMPARE(test::readFile(fresh), kOld);
    }

    // While the contents are written, the file has no name, so a process killed part-way leaves
    // nothing beside the target; it is named only for the moment of the rename.
    void aWriteUnderWayLeavesNoFileBehind()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.json"));
        test::writeFile(path, kOld);
        QStringList seenWhileWriting;
        // The listing is taken inside the write call, the one moment when a visible temporary file
        // would show. A list that stayed empty because the callable never ran would fail the
        // comparison below.
        const AtomicFileWriter writer([&](int fd, const char* data, qint64 size) -> qint64 {
            seenWhileWriting = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
            return ::write(fd, data, static_cast<size_t>(size));
        });
        QString error;
        QVERIFY2(writer.replace(path, kNew, error), qPrintable(error));
        QCOMPARE(seenWhileWriting, QStringList{QStringLiteral("settings.json")});
        QCOMPARE(test::readFile(path), kNew);
    }

    // What killed writes left beside a file goes, also in the names earlier versions gave them;
    // whatever else is there, a name someone chose included, stays.
    void removesTheLeftoversOfKilledWrites()
    {
        // The link and the real file are in different folders, and removal is asked for through
        // the link. The leftovers lie beside the real file, so looking only next to the link would
        // find none of them.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("kept/settings.json"));
        const QString link = folder.filePath(QStringLiteral("settings.json"));
        test::writeFile(path, kOld);
        QVERIFY(QFile::link(path, link));
        const QStringList leftovers{QStringLiteral("settings.json.tmp-1x2y3z"), QStringLiteral("settings.json.tmp-0"),
                                    QStringLiteral("settings.json.1b9zq4"), QStringLiteral("settings.json.k3j9x")};
        // Near misses for the names above: "backup" is as long as "1b9zq4", "b4ck" is one shorter
        // than "k3j9x" and "zzzzzz9" one longer than the longest. The last name has a leftover's
        // ending but belongs to another file. The first is the target, already written, hence
        // mid(1) below.
        const QStringList kept{QStringLiteral("settings.json"), QStringLiteral("settings.json.bak"), QStringLiteral("settings.json.backup"),
                               QStringLiteral("settings.json.b4ck"), QStringLiteral("settings.json.zzzzzz9"),
                               QStringLiteral("settings.json.corrupt-20250330-013000"), QStringLiteral("settings.json.tmp-notours"),
                               QStringLiteral("other.json.tmp-1x2y3z")};
        for (const QString& name : leftovers + kept.mid(1))
            test::writeFile(folder.filePath(QStringLiteral("kept/") + name), kOld);

        QStringList removed = AtomicFileWriter::removeLeftovers(link);
        // Both lists are sorted before they are compared, so the test doesn't depend on the order
        // in which the folder is read.
        removed.sort();
        QStringList expected;
        for (const QString& name : leftovers)
            expected.append(folder.filePath(QStringLiteral("kept/") + name));
        expected.sort();
        QCOMPARE(removed, expected);
        QStringList left = QDir(folder.filePath(QStringLiteral("kept"))).entryList(QDir::Files | QDir::Hidden | QDir::System);
        left.sort();
        QStringList keptSorted = kept;
        keptSorted.sort();
        QCOMPARE(left, keptSorted);
    }
};

// As the class with Q_OBJECT is defined in a .cpp file, its moc output has to be included after
// it.
QUELVAR_TEST(AtomicFileWriterTest);
#include "AtomicFileWriterTest.moc"
