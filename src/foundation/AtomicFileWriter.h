#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace quelvar {

// Replaces a file whole or not at all. The new contents go to a temporary file beside the target;
// every byte is checked to have been written and is forced to the disk before the temporary file
// is renamed over the target, and on any failure it is removed and the target keeps its old
// bytes. A full disk therefore costs the change, never the file. A target that is a
// symbolic link is followed, so the file it names is replaced; one that is not a regular file (a
// folder, a pipe, a device, a broken link) is refused. An existing target's permissions are kept;
// a new file gets the usual ones (0666 less the umask). The target's folder is made when missing.
// Safe from any thread.
class AtomicFileWriter {
public:
    // One write into the open temporary file `fd`, with write(2)'s contract: the number of bytes
    // written (maybe fewer than asked), or -1 with errno set. The seam tests use to make a write
    // fail part-way, as a full disk does.
    using WriteCall = std::function<qint64(int fd, const char* data, qint64 size)>;

    // Writes through the system's write(2).
    AtomicFileWriter();
    explicit AtomicFileWriter(WriteCall write);

    // False, with the reason in `error`, when the target was left as it was.
    bool replace(const QString& path, const QByteArray& contents, QString& error) const;

private:
    WriteCall m_write;
};

} // namespace quelvar
