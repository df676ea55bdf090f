/*
 * Builds a write function that limits each file by its current offset.
 */
#include "support/FullDisk.h"

#include <algorithm>

#include <unistd.h>

namespace quelvar::test {

AtomicFileWriter::WriteCall fullDiskAfter(qint64 room, int error)
{
    return [room, error](int fd, const char* data, qint64 size) -> qint64 {
        // With room 10 and offset 8, a 5-byte write stores 2 bytes; the next finds 0 left and
        // fails.
        const qint64 fits = std::min<qint64>(size, room - ::lseek(fd, 0, SEEK_CUR));
        if (fits <= 0) {
            errno = error;
            return -1;
        }
        return ::write(fd, data, static_cast<size_t>(fits));
    };
}

} // namespace quelvar::test
