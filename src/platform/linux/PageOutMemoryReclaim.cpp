#include "platform/linux/PageOutMemoryReclaim.h"

#include "platform/linux/UniqueFd.h"

#include <QList>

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

} // namespace

QSet<QByteArray> PageOutMemoryReclaim::mappedFiles()
{
    QSet<QByteArray> files;
    forEachMapping([&files](const Mapping& mapping) {
        if (!mapping.file.isEmpty())
            files.insert(mapping.file);
    });
    return files;
}

void PageOutMemoryReclaim::noteMappedFiles()
{
    m_noted = mappedFiles();
    // Every process maps its own executable: an empty list is a read that failed, and would make
    // every file look new.
    m_noteTaken = !m_noted.isEmpty();
}

void PageOutMemoryReclaim::reclaim()
{
    int refusal = 0;
    if (m_noteTaken) {
        forEachMapping([this, &refusal](const Mapping& mapping) {
            if (refusal == EINVAL || mapping.file.isEmpty() || !mapping.readable || mapping.writable
                || m_noted.contains(mapping.file))
                return;
            // A mapping gone since maps was read (ENOMEM) is nothing to hand back.
            if (::madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start, MADV_PAGEOUT) != 0
                && errno != ENOMEM && !refusal)
                refusal = errno;
        });
    }
    if (refusal)
        m_log.error("Cannot hand back the pages of files no longer used: %{public}s", QString::fromLocal8Bit(std::strerror(refusal)));
    ::malloc_trim(0);
}

} // namespace quelvar
