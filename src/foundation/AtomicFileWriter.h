#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace quelvar {

// Replaces a file whole or not at all. The new contents go to a temporary file in the target's
// folder, unnamed while it is written where the file system allows it (so a process killed
// part-way leaves nothing), named "<target>.tmp-<random>" only for the rename otherwise; every
// byte is checked to have been written and is forced to the disk before the temporary file is
// renamed over the target, and on any failure it is removed and the target keeps its old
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

    // Removes the temporary files a write to `path` left when its process was killed (also those
    // of earlier versions, named "<target>.<random>"), and returns their paths. Only for a file
    // no other process writes at the moment: a write under way would lose its temporary file.
    static QStringList removeLeftovers(const QString& path);

private:
    WriteCall m_write;
};

} // namespace quelvar
