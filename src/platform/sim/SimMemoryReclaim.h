#pragma once

#include "platform/MemoryReclaim.h"

namespace quelvar {

// Counts the notes and the reclaims asked for, so a test sees when memory was handed back.
class SimMemoryReclaim final : public MemoryReclaim {
public:
    void noteMappedFiles() override { ++m_notes; }
    void reclaim() override { ++m_reclaims; }

    int notes() const { return m_notes; }
    int reclaims() const { return m_reclaims; }

private:
    int m_notes = 0;
    int m_reclaims = 0;
};

} // namespace quelvar
