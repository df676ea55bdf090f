#include "platform/linux/PageOutMemoryReclaim.h"

#include "platform/linux/UniqueFd.h"

#include <QList>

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

// Which pages of `start`..`end` are in memory; all unknown (false) when pagemap cannot be read.
QBitArray residentPages(int pagemap, quintptr start, quintptr end, quintptr pageSize)
{
    const qsizetype pages = qsizetype((end - start) / pageSize);
    QBitArray resident(pages);
    std::vector<quint64> entries(static_cast<size_t>(pages));
    const off_t offset = off_t(start / pageSize * sizeof(quint64));
    const ssize_t length = ::pread(pagemap, entries.data(), entries.size() * sizeof(quint64), offset);
    for (qsizetype page = 0; length > 0 && page < qsizetype(size_t(length) / sizeof(quint64)); ++page)
        resident.setBit(page, entries[size_t(page)] >> 63);
    return resident;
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
    // Each mapping is asked on its own: one the kernel will not page out (a locked one, say) is no
    // reason to keep the others. A mapping gone since maps was read (ENOMEM) is nothing to hand back.
    const auto pageOut = [&refusal](quintptr start, quintptr end) {
        if (::madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT) != 0 && errno != ENOMEM && !refusal)
            refusal = errno;
    };
    if (m_noteTaken) {
        const quintptr pageSize = quintptr(::sysconf(_SC_PAGESIZE));
        forEachMapping([&](const Mapping& mapping) {
            if (!pageable(mapping))
                return;
            const NotedMapping* const before = noted(mapping.start, mapping.end, mapping.file);
            if (!before) {
                pageOut(mapping.start, mapping.end);
                return;
            }
            // Each run of pages that were out of memory at the note.
            const qsizetype pages = before->resident.size();
            for (qsizetype page = 0; page < pages;) {
                if (before->resident.testBit(page)) {
                    ++page;
                    continue;
                }
                const qsizetype first = page;
                while (page < pages && !before->resident.testBit(page))
                    ++page;
                pageOut(mapping.start + quintptr(first) * pageSize, mapping.start + quintptr(page) * pageSize);
            }
        });
    }
    if (refusal)
        m_log.error("Cannot hand back the pages of files no longer used: %{public}s", QString::fromLocal8Bit(std::strerror(refusal)));
    ::malloc_trim(0);
}

} // namespace quelvar
