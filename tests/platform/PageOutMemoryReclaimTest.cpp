#include "platform/linux/PageOutMemoryReclaim.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <cctype>
#include <cerrno>
#include <memory>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21
#endif

using namespace quelvar;

namespace {

constexpr qsizetype kFileSize = 4 * 1024 * 1024;

// A file of the test's own, written to the disk and mapped read-only, as a library's code is.
class MappedFile {
public:
    MappedFile()
    {
        QVERIFY(m_file.open());
        QVERIFY(m_file.write(QByteArray(kFileSize, 'q')) == kFileSize);
        QVERIFY(m_file.flush());
        // Clean pages, as a library's are: dirty ones would wait for their write first.
        QVERIFY(::fdatasync(m_file.handle()) == 0);
        void* const address = ::mmap(nullptr, size_t(kFileSize), PROT_READ, MAP_PRIVATE, m_file.handle(), 0);
        QVERIFY(address != MAP_FAILED);
        m_address = static_cast<const char*>(address);
    }
    ~MappedFile()
    {
        if (m_address)
            ::munmap(const_cast<char*>(m_address), size_t(kFileSize));
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool isMapped() const { return m_address; }
    const char* address() const { return m_address; }
    // The system call itself: the address sanitizer makes the library's mlock do nothing.
    bool lock() const { return ::syscall(SYS_mlock, m_address, size_t(kFileSize)) == 0; }

    void touch() const
    {
        volatile char sum = 0;
        for (qsizetype offset = 0; offset < kFileSize; offset += 4096)
            sum = char(sum + m_address[offset]);
    }

    // Kibibytes of the mapping in memory, from the process's own smaps; -1 when it is not listed.
    qint64 residentKib() const
    {
        QFile smaps(QStringLiteral("/proc/self/smaps"));
        if (!smaps.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray start = QByteArray::number(quintptr(m_address), 16) + '-';
        bool inMapping = false;
        for (const QByteArray& line : smaps.readAll().split('\n')) {
            if (!line.isEmpty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.contains('-'))
                inMapping = line.startsWith(start);
            else if (inMapping && line.startsWith("Rss:"))
                return line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

private:
    QTemporaryFile m_file;
    const char* m_address = nullptr;
};

// Whether this kernel pages memory out on request (Linux 5.4 and later).
bool kernelPagesOut()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    void* const probe = ::mmap(nullptr, size_t(page), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    const bool supported = ::madvise(probe, size_t(page), MADV_PAGEOUT) == 0 || errno != EINVAL;
    ::munmap(probe, size_t(page));
    return supported;
}

} // namespace

// The pages of read-only file mappings that came into memory after the note are handed back on a
// reclaim, whether their file was mapped since or before; those in memory at the note stay, as the
// rest of the program uses them.
class PageOutMemoryReclaimTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!kernelPagesOut())
            QSKIP("this kernel does not page memory out on request (MADV_PAGEOUT, Linux 5.4)");
    }

    void handsBackOnlyWhatCameAfterTheNote_data()
    {
        QTest::addColumn<bool>("mappedBefore");
        QTest::addColumn<bool>("readBefore");
        QTest::addColumn<bool>("noted");
        QTest::addColumn<bool>("handedBack");
        QTest::newRow("a file mapped after the note") << false << false << true << true;
        QTest::newRow("pages of an earlier file read after the note") << true << false << true << true;
        QTest::newRow("pages in memory at the note") << true << true << true << false;
        QTest::newRow("no note taken") << true << false << false << false;
    }
    void handsBackOnlyWhatCameAfterTheNote()
    {
        QFETCH(bool, mappedBefore);
        QFETCH(bool, readBefore);
        QFETCH(bool, noted);
        QFETCH(bool, handedBack);
        PageOutMemoryReclaim reclaim;
        std::unique_ptr<MappedFile> file;
        if (mappedBefore)
            file = std::make_unique<MappedFile>();
        if (readBefore)
            file->touch();
        if (noted)
            reclaim.noteMappedFiles();
        if (!file)
            file = std::make_unique<MappedFile>();
        QVERIFY(file->isMapped());
        file->touch();
        const qint64 fullKib = kFileSize / 1024;
        QVERIFY2(file->residentKib() > fullKib * 9 / 10, qPrintable(QString::number(file->residentKib())));

        reclaim.reclaim();
        if (handedBack)
            QTRY_VERIFY2_WITH_TIMEOUT(file->residentKib() < fullKib / 4, qPrintable(QString::number(file->residentKib())), 10000);
        else
            QVERIFY2(file->residentKib() > fullKib * 9 / 10, qPrintable(QString::number(file->residentKib())));
    }

    // A mapping the kernel will not page out (a locked one) is said once, and the others are
    // still handed back.
    void aRefusedMappingKeepsNoOther()
    {
        test::LogCapture log;
        PageOutMemoryReclaim reclaim;
        reclaim.noteMappedFiles();
        const MappedFile one;
        const MappedFile other;
        QVERIFY(one.isMapped() && other.isMapped());
        // The locked one comes first in the list of mappings, so the other is asked after the refusal.
        const MappedFile& locked = one.address() < other.address() ? one : other;
        const MappedFile& free = &locked == &one ? other : one;
        if (!locked.lock())
            QSKIP("memory cannot be locked here (RLIMIT_MEMLOCK)");
        free.touch();

        reclaim.reclaim();
        QTRY_VERIFY_WITH_TIMEOUT(free.residentKib() < kFileSize / 1024 / 4, 10000);
        QVERIFY2(locked.residentKib() > kFileSize / 1024 * 9 / 10, qPrintable(QString::number(locked.residentKib())));
        QCOMPARE(log.startingWith(QStringLiteral("Cannot hand back the pages of files no longer used: ")).size(), 1);
    }
};

QUELVAR_TEST(PageOutMemoryReclaimTest);
#include "PageOutMemoryReclaimTest.moc"
