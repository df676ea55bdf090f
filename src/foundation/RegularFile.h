#pragma once

#include <QByteArray>
#include <QString>

namespace quelvar {

// Opening a file the program keeps (its settings, its log) only when it is a regular file. A pipe
// put at its place would block an ordinary open until someone opens the other end, and a link to a
// device such as /dev/zero would be read until memory runs out; both are opened without blocking,
// seen for what they are, and refused with a reason.
class RegularFile {
public:
    struct Contents {
        enum class Status { read, missing, refused };
        Status status = Status::missing;
        QByteArray bytes;
        // Why it was refused: not a regular file, larger than allowed, or the system's error.
        QString error;
    };

    // The whole file when it is a regular file of at most `maxBytes` bytes. Missing only when
    // nothing at all stands at `path`; a broken symbolic link is refused.
    static Contents read(const QString& path, qint64 maxBytes);
    // A descriptor open for appending (blocking, close-on-exec), the file made with `mode` when
    // missing; -1, with the reason in `error`, when it cannot be opened or is not a regular file.
    // A link to an existing file is followed; a link to nothing is refused, not given a target.
    static int openForAppending(const QString& path, int mode, QString& error);
};

} // namespace quelvar
