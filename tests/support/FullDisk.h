#pragma once

#include "foundation/AtomicFileWriter.h"

#include <cerrno>

namespace quelvar::test {

// A write call for AtomicFileWriter on a disk with room for `room` bytes of each file: the bytes
// that fit are written, then every write fails with `error` (ENOSPC, as a full disk does).
AtomicFileWriter::WriteCall fullDiskAfter(qint64 room, int error = ENOSPC);

} // namespace quelvar::test
