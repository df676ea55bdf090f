#pragma once

#include "foundation/Logger.h"
#include "platform/MemoryReclaim.h"

#include <QBitArray>
#include <QByteArray>

#include <vector>

namespace quelvar {

// Memory handed back on Linux. The note lists the readable, non-writable file mappings of
// /proc/self/maps (each file known by its device and inode) with the pages of each that are in
// memory (/proc/self/pagemap). A reclaim pages out with madvise(MADV_PAGEOUT) (Linux 5.4 and
// later) what such mappings hold beyond that: every page of a mapping made since, and the pages
// the program's own libraries took in since (the text drawing of the windows, say). What the
// kernel keeps (a page another process maps too, or of a file the process may not write, as a
// user's libraries are) the program stops mapping with MADV_DONTNEED, the file's own pages only:
// read again, they come back from the page cache. Writable mappings, and the private copies in
// read-only ones (relocations), are left alone: they are the program's own data. Then malloc_trim
// gives the allocator's free memory back. Where the kernel refuses, one line says so and the rest
// goes on.
class PageOutMemoryReclaim final : public MemoryReclaim {
public:
    void noteMappedFiles() override;
    void reclaim() override;

private:
    // A readable, non-writable file mapping at the note, and which of its pages were in memory.
    struct NotedMapping {
        quintptr start = 0;
        quintptr end = 0;
        QByteArray file;
        QBitArray resident;
    };

    // The noted mapping that `start`..`end` of `file` is, or null for one made since.
    const NotedMapping* noted(quintptr start, quintptr end, const QByteArray& file) const;

    std::vector<NotedMapping> m_noted;
    bool m_noteTaken = false;
    Logger m_log{QStringLiteral("Memory")};
};

} // namespace quelvar
