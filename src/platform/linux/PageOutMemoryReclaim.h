#pragma once

#include "foundation/Logger.h"
#include "platform/MemoryReclaim.h"

#include <QByteArray>
#include <QSet>

namespace quelvar {

// Memory handed back on Linux. The files are those /proc/self/maps lists (each known by its device
// and inode); the pages of the readable, non-writable mappings of files mapped since the note are
// paged out with madvise(MADV_PAGEOUT) (Linux 5.4 and later; a page that another process maps
// too stays), and malloc_trim gives the allocator's free memory back. Writable mappings are left
// alone: their written pages are the program's own data. Where the kernel refuses, one line says
// so and the rest goes on.
class PageOutMemoryReclaim final : public MemoryReclaim {
public:
    void noteMappedFiles() override;
    void reclaim() override;

private:
    // Device and inode ("fd:01 1234") of every file mapped now; empty when maps cannot be read.
    static QSet<QByteArray> mappedFiles();

    QSet<QByteArray> m_noted;
    bool m_noteTaken = false;
    Logger m_log{QStringLiteral("Memory")};
};

} // namespace quelvar
