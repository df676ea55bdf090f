#pragma once

namespace quelvar {

// Hands memory back to the system once a part of the program that brought it along has been let
// go: the resident pages of the files that part mapped (libraries it loaded stay mapped, and a
// page read again comes back from its file) and the allocator's free memory. Only a hint: nothing
// the program holds changes, and where the system declines, the program goes on as before.
// Main thread only.
class MemoryReclaim {
public:
    virtual ~MemoryReclaim() = default;

    // Notes the files mapped now and which of their pages are in memory: a later reclaim leaves
    // those alone, as the rest of the program uses them. A new note replaces the one before.
    virtual void noteMappedFiles() = 0;
    // Hands back the pages of read-only file mappings that came into memory since the note (none
    // without a note), and what the allocator holds free.
    virtual void reclaim() = 0;
};

} // namespace quelvar
