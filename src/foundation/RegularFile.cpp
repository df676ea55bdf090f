#include "foundation/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvar {

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("something else");
}

// Empty when `fd` is a regular file, else why it is refused.
QString notRegular(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return reason(errno);
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("not a regular file but %1").arg(kindOf(status.st_mode));
    return {};
}

} // namespace

RegularFile::Contents RegularFile::read(const QString& path, qint64 maxBytes)
{
    Contents contents;
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that a pipe does not wait for a writer; it is refused below in any case.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        // Nothing at the path, or a file where a folder of it should be: there is no such file.
        if ((error == ENOENT || error == ENOTDIR) && ::lstat(native.constData(), &link) != 0)
            return contents;
        contents.status = Contents::Status::refused;
        contents.error = error == ENOENT ? QStringLiteral("a symbolic link to nothing") : reason(error);
        return contents;
    }
    contents.status = Contents::Status::refused;
    contents.error = notRegular(fd);
    if (contents.error.isEmpty()) {
        // One byte more than allowed tells a file that is too large, even one that grows meanwhile.
        QByteArray bytes;
        char buffer[65536];
        while (bytes.size() <= maxBytes) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                contents.error = reason(errno);
                break;
            }
            if (n == 0)
                break;
            bytes.append(buffer, n);
        }
        if (contents.error.isEmpty() && bytes.size() > maxBytes)
            contents.error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        if (contents.error.isEmpty()) {
            contents.status = Contents::Status::read;
            contents.bytes = std::move(bytes);
        }
    }
    ::close(fd);
    return contents;
}

int RegularFile::openForAppending(const QString& path, int mode, QString& error)
{
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that a pipe without a reader is refused at once instead of waiting for one.
    constexpr int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = -1;
    // An existing file is opened through a link to it; only a missing one is made, and never where
    // a link points: O_CREAT alone would make a dangling link's target, wherever that is.
    for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
        fd = ::open(native.constData(), flags);
        if (fd >= 0 || errno != ENOENT)
            break;
        // With O_EXCL a link, even one to nothing, is never followed.
        fd = ::open(native.constData(), flags | O_CREAT | O_EXCL, static_cast<mode_t>(mode));
        if (fd >= 0 || errno != EEXIST)
            break;
        struct stat link {};
        if (::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode) && ::access(native.constData(), F_OK) != 0
            && errno == ENOENT) {
            error = QStringLiteral("a symbolic link to nothing");
            return -1;
        }
        // Someone else made the file in between: open it as it is.
    }
    if (fd < 0) {
        error = errno == ENXIO ? QStringLiteral("not a regular file but a pipe or a socket") : reason(errno);
        return -1;
    }
    error = notRegular(fd);
    const int current = ::fcntl(fd, F_GETFL);
    if (error.isEmpty() && (current < 0 || ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK) != 0))
        error = reason(errno);
    if (!error.isEmpty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace quelvar
