#include "platform/linux/PageOutMemoryReclaim.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <optional>

#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21
#endif

using namespace quelvar;

namespace {

constexpr qsizetype kFileSize = 4 * 1024 * 1024;
constexpr uid_t kNobody = 65534;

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
        m_address = map();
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
    // The file becomes the user nobody's, and read-only for everyone.
    bool giveToNobody() { return ::fchown(m_file.handle(), kNobody, kNobody) == 0 && ::fchmod(m_file.handle(), 0444) == 0; }
    // The system call itself: the address sanitizer makes the library's mlock do nothing.
    bool lock() const { return ::syscall(SYS_mlock, m_address, size_t(kFileSize)) == 0; }

    void touch() const
    {
        volatile char sum = 0;
        for (qsizetype offset = 0; offset < kFileSize; offset += 4096)
            sum = char(sum + m_address[offset]);
    }

    // Writes `value` into the first page of the mapping, which becomes the program's private copy,
    // and makes the page read-only again, as the loader does with a library's relocations.
    bool writeCopy(char value) const
    {
        char* const page = const_cast<char*>(m_address);
        if (::mprotect(page, 4096, PROT_READ | PROT_WRITE) != 0)
            return false;
        *page = value;
        return ::mprotect(page, 4096, PROT_READ) == 0;
    }

    // Kibibytes of the mapping in memory, from the process's own smaps, however many entries it
    // has become; -1 when it is not listed.
    qint64 residentKib() const
    {
        QFile smaps(QStringLiteral("/proc/self/smaps"));
        if (!smaps.open(QIODevice::ReadOnly))
            return -1;
        const quintptr first = quintptr(m_address);
        qint64 resident = -1;
        bool inMapping = false;
        for (const QByteArray& line : smaps.readAll().split('\n')) {
            if (!line.isEmpty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.contains('-')) {
                const quintptr start = quintptr(line.left(line.indexOf('-')).toULongLong(nullptr, 16));
                inMapping = start >= first && start < first + quintptr(kFileSize);
            } else if (inMapping && line.startsWith("Rss:")) {
                resident = std::max<qint64>(resident, 0) + line.mid(4).trimmed().split(' ').value(0).toLongLong();
            }
        }
        return resident;
    }

private:
    const char* map()
    {
        void* const address = ::mmap(nullptr, size_t(kFileSize), PROT_READ, MAP_PRIVATE, m_file.handle(), 0);
        return address == MAP_FAILED ? nullptr : static_cast<const char*>(address);
    }

    QTemporaryFile m_file;
    const char* m_address = nullptr;
};

// Another process that reads the pages of a mapping (inherited from this one) and maps them until
// this object goes: the kernel pages out no page that another process maps too.
class AnotherProcessMapping {
public:
    explicit AnotherProcessMapping(const MappedFile& file)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            file.touch();
            char byte = 0;
            (void)!::write(ready[1], &byte, 1);
            // Waits for the end of the channel, which closes with this object.
            ::close(release[1]);
            while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char byte = 0;
        m_mapping = m_pid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~AnotherProcessMapping()
    {
        ::close(m_release);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    AnotherProcessMapping(const AnotherProcessMapping&) = delete;
    AnotherProcessMapping& operator=(const AnotherProcessMapping&) = delete;

    bool isMapping() const { return m_mapping; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_mapping = false;
};

// While it lives, the thread has no power over files that are not its user's (root's to override
// any file's permissions, and to act as any file's owner), as a program a user runs has over a
// library: the kernel then pages out none of their pages.
class NoPowerOverOthersFiles {
public:
    NoPowerOverOthersFiles()
    {
        if (::syscall(SYS_capget, &m_header, m_before) != 0)
            return;
        __user_cap_data_struct without[2] = {m_before[0], m_before[1]};
        without[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_FOWNER));
        m_dropped = ::syscall(SYS_capset, &m_header, without) == 0;
    }
    ~NoPowerOverOthersFiles()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_before);
    }
    NoPowerOverOthersFiles(const NoPowerOverOthersFiles&) = delete;
    NoPowerOverOthersFiles& operator=(const NoPowerOverOthersFiles&) = delete;

    bool dropped() const { return m_dropped; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_before[2] = {};
    bool m_dropped = false;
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

    // Pages the kernel keeps when asked to page them out are let go all the same: the program
    // stops mapping them, and they come back from the page cache when read again.
    void handsBackWhatTheKernelKeeps_data()
    {
        QTest::addColumn<bool>("mappedElsewhere");
        QTest::addColumn<bool>("notTheOwner");
        QTest::newRow("pages another process maps too") << true << false;
        QTest::newRow("a file the program may not write") << false << true;
    }
    void handsBackWhatTheKernelKeeps()
    {
        QFETCH(bool, mappedElsewhere);
        QFETCH(bool, notTheOwner);
        if (notTheOwner && ::geteuid() != 0)
            QSKIP("only root can give the test's file to another user; a user's own file may be paged out");
        MappedFile file;
        QVERIFY(file.isMapped());
        if (notTheOwner)
            QVERIFY(file.giveToNobody());
        // The pages mapped by another process too.
        std::optional<AnotherProcessMapping> anotherProcess;
        if (mappedElsewhere)
            QVERIFY(anotherProcess.emplace(file).isMapping());
        PageOutMemoryReclaim reclaim;
        reclaim.noteMappedFiles();
        file.touch();
        const qint64 fullKib = kFileSize / 1024;
        QVERIFY2(file.residentKib() > fullKib * 9 / 10, qPrintable(QString::number(file.residentKib())));

        {
            std::optional<NoPowerOverOthersFiles> asAUser;
            if (notTheOwner)
                QVERIFY(asAUser.emplace().dropped());
            reclaim.reclaim();
        }
        QTRY_VERIFY2_WITH_TIMEOUT(file.residentKib() < fullKib / 4, qPrintable(QString::number(file.residentKib())), 10000);
        QCOMPARE(file.address()[kFileSize - 1], 'q');
    }

    // A page the program wrote into a read-only mapping (the loader's relocations of a library) is
    // its own data, not its file's: it stays as written.
    void keepsWhatTheProgramWroteIntoAMapping()
    {
        PageOutMemoryReclaim reclaim;
        reclaim.noteMappedFiles();
        const MappedFile file;
        QVERIFY(file.isMapped());
        file.touch();
        QVERIFY(file.writeCopy('w'));

        reclaim.reclaim();
        QTRY_VERIFY2_WITH_TIMEOUT(file.residentKib() < kFileSize / 1024 / 4, qPrintable(QString::number(file.residentKib())), 10000);
        QCOMPARE(file.address()[0], 'w');
        QCOMPARE(file.address()[1], 'q');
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
