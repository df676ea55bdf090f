#include "platform/linux/PageOutMemoryReclaim.h"

#include "platform/linux/UniqueFd.h"

#include <QList>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21
#endif

namespace quelvar {

namespace {

// One line of /proc/self/maps: "start-end perms offset dev inode path".
struct Mapping {
    quintptr start = 0;
    quintptr end = 0;
    bool readable = false;
    bool writable = false;
    // Device and inode; empty for memory that is no file's.
    QByteArray file;
};

QByteArray readMaps()
{
    QByteArray contents;
    const UniqueFd fd(::open("/proc/self/maps", O_RDONLY | O_CLOEXEC));
    if (!fd.isValid())
        return contents;
    char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(fd.get(), buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        contents.append(buffer, length);
    }
    return contents;
}

std::optional<Mapping> parseMapping(const QByteArray& line)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 5)
        return std::nullopt;
    const QList<QByteArray> range = fields[0].split('-');
    bool startOk = false;
    bool endOk = false;
    Mapping mapping;
    if (range.size() == 2) {
        mapping.start = quintptr(range[0].toULongLong(&startOk, 16));
        mapping.end = quintptr(range[1].toULongLong(&endOk, 16));
    }
    if (!startOk || !endOk || mapping.end <= mapping.start || fields[1].size() < 2)
        return std::nullopt;
    mapping.readable = fields[1][0] == 'r';
    mapping.writable = fields[1][1] == 'w';
    // Inode 0: anonymous memory, the stack, the kernel's own pages.
    if (fields[4] != "0")
        mapping.file = fields[3] + ' ' + fields[4];
    return mapping;
}

void forEachMapping(const std::function<void(const Mapping&)>& visit)
{
    const QList<QByteArray> lines = readMaps().split('\n');
    for (const QByteArray& line : lines) {
        if (const std::optional<Mapping> mapping = parseMapping(line))
            visit(*mapping);
    }
}

// A page's entry in /proc/self/pagemap: whether it is in memory, and whether it is its file's own
// page rather than the process's private copy of it (the relocations written into a library).
constexpr quint64 kPageInMemory = quint64(1) << 63;
constexpr quint64 kFilesOwnPage = quint64(1) << 61;

// The pagemap entries of `start`..`end`; those that cannot be read are 0 (not in memory).
std::vector<quint64> pageEntries(int pagemap, quintptr start, quintptr end, quintptr pageSize)
{
    std::vector<quint64> entries(size_t((end - start) / pageSize));
    const off_t offset = off_t(start / pageSize * sizeof(quint64));
    const ssize_t length = ::pread(pagemap, entries.data(), entries.size() * sizeof(quint64), offset);
    std::fill(entries.begin() + std::ptrdiff_t(std::max<ssize_t>(length, 0) / ssize_t(sizeof(quint64))), entries.end(), 0);
    return entries;
}

// Which pages of `start`..`end` are in memory; all unknown (false) when pagemap cannot be read.
QBitArray residentPages(int pagemap, quintptr start, quintptr end, quintptr pageSize)
{
    const std::vector<quint64> entries = pageEntries(pagemap, start, end, pageSize);
    QBitArray resident(qsizetype(entries.size()));
    for (size_t page = 0; page < entries.size(); ++page)
        resident.setBit(qsizetype(page), entries[page] & kPageInMemory);
    return resident;
}

// Calls `visit` with each run of pages among the first `pages` (as indexes, first and past the
// last) for which `pick` holds.
void forEachRun(qsizetype pages, const std::function<bool(qsizetype)>& pick, const std::function<void(qsizetype, qsizetype)>& visit)
{
    for (qsizetype page = 0; page < pages;) {
        if (!pick(page)) {
            ++page;
            continue;
        }
        const qsizetype runStart = page;
        while (page < pages && pick(page))
            ++page;
        visit(runStart, page);
    }
}

} // namespace

bool pageable(const Mapping& mapping)
{
    return !mapping.file.isEmpty() && mapping.readable && !mapping.writable;
}

void PageOutMemoryReclaim::noteMappedFiles()
{
    m_noted.clear();
    const quintptr pageSize = quintptr(::sysconf(_SC_PAGESIZE));
    const UniqueFd pagemap(::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC));
    forEachMapping([&](const Mapping& mapping) {
        if (pageable(mapping)) {
            const QBitArray resident = pagemap.isValid() ? residentPages(pagemap.get(), mapping.start, mapping.end, pageSize)
                                                         : QBitArray(qsizetype((mapping.end - mapping.start) / pageSize), true);
            m_noted.push_back({mapping.start, mapping.end, mapping.file, resident});
        }
    });
    // Every process maps its own executable: an empty list is a read that failed, and would make
    // every file look new.
    m_noteTaken = !m_noted.empty();
}

const PageOutMemoryReclaim::NotedMapping* PageOutMemoryReclaim::noted(quintptr start, quintptr end, const QByteArray& file) const
{
    for (const NotedMapping& mapping : m_noted) {
        if (mapping.start == start && mapping.end == end && mapping.file == file)
            return &mapping;
    }
    return nullptr;
}

void PageOutMemoryReclaim::reclaim()
{
    int refusal = 0;
    const quintptr pageSize = quintptr(::sysconf(_SC_PAGESIZE));
    const UniqueFd pagemap(::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC));
    // Each range is asked on its own: one the kernel will not take (a locked one, say) is no
    // reason to keep the others. A mapping gone since maps was read (ENOMEM) is nothing to hand back.
    const auto advise = [&refusal](quintptr start, quintptr end, int advice) {
        if (::madvise(reinterpret_cast<void*>(start), end - start, advice) != 0 && errno != ENOMEM && !refusal)
            refusal = errno;
    };
    // The kernel pages out only pages that nothing else maps, of files the process may write: not
    // a library (root's), nor a font a panel reads too. What it leaves, the program stops mapping:
    // a file's own page comes back from the page cache when read again, and the kernel frees it
    // when memory runs short. A private copy (a library's relocations) would be lost, so it stays:
    // pagemap is read for each range right before, and only a file's own pages are let go.
    const auto handBack = [&](quintptr start, quintptr end) {
        advise(start, end, MADV_PAGEOUT);
        if (!pagemap.isValid())
            return;
        const std::vector<quint64> entries = pageEntries(pagemap.get(), start, end, pageSize);
        const auto filesOwnInMemory = [&entries](qsizetype page) {
            const quint64 entry = entries[size_t(page)];
            return (entry & kPageInMemory) && (entry & kFilesOwnPage);
        };
        forEachRun(qsizetype(entries.size()), filesOwnInMemory, [&](qsizetype first, qsizetype last) {
            advise(start + quintptr(first) * pageSize, start + quintptr(last) * pageSize, MADV_DONTNEED);
        });
    };
    if (m_noteTaken) {
        forEachMapping([&](const Mapping& mapping) {
            if (!pageable(mapping))
                return;
            const NotedMapping* const before = noted(mapping.start, mapping.end, mapping.file);
            if (!before) {
                handBack(mapping.start, mapping.end);
                return;
            }
            // Each run of pages that were out of memory at the note.
            forEachRun(before->resident.size(), [before](qsizetype page) { return !before->resident.testBit(page); },
                       [&](qsizetype first, qsizetype last) {
                           handBack(mapping.start + quintptr(first) * pageSize, mapping.start + quintptr(last) * pageSize);
                       });
        });
    }
    if (refusal)
        m_log.error("Cannot hand back the pages of files no longer used: %{public}s", QString::fromLocal8Bit(std::strerror(refusal)));
    ::malloc_trim(0);
}

} // namespace quelvar
