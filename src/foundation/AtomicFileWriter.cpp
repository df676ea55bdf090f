#include "foundation/AtomicFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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

// The temporary file: opened, and removed again unless it was renamed into place.
class TemporaryFile {
public:
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }

    // A new file of a name of its own beside `target`; errno tells why not.
    bool create(const QByteArray& target)
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QByteArray path = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
            m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0) {
                m_path = path;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    int fd() const { return m_fd; }
    // errno tells why not.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }
    // errno tells why not.
    bool renameOver(const QByteArray& target)
    {
        if (::rename(m_path.constData(), target.constData()) != 0)
            return false;
        m_path.clear();
        return true;
    }

private:
    int m_fd = -1;
    QByteArray m_path;
};

qint64 systemWrite(int fd, const char* data, qint64 size)
{
    return ::write(fd, data, static_cast<size_t>(size));
}

} // namespace

AtomicFileWriter::AtomicFileWriter() : m_write(systemWrite) {}

AtomicFileWriter::AtomicFileWriter(WriteCall write) : m_write(write ? std::move(write) : WriteCall(systemWrite)) {}

bool AtomicFileWriter::replace(const QString& path, const QByteArray& contents, QString& error) const
{
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        target = info.canonicalFilePath();
        if (target.isEmpty()) {
            error = QStringLiteral("%1 is a symbolic link to nothing").arg(path);
            return false;
        }
    }
    const QByteArray nativeTarget = QFile::encodeName(target);
    struct stat existing {};
    const bool exists = ::stat(nativeTarget.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        error = QStringLiteral("%1 is not a regular file").arg(target);
        return false;
    }
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create folder %1").arg(folder);
        return false;
    }

    TemporaryFile temporary;
    if (!temporary.create(nativeTarget)) {
        error = QStringLiteral("cannot create a file in %1: %2").arg(folder, reason(errno));
        return false;
    }
    if (exists && ::fchmod(temporary.fd(), existing.st_mode & 07777) != 0) {
        error = QStringLiteral("cannot keep the permissions of %1: %2").arg(target, reason(errno));
        return false;
    }
    // A short write is continued; a failed one (a full disk, a quota) leaves the old file.
    qint64 written = 0;
    while (written < contents.size()) {
        const qint64 n = m_write(temporary.fd(), contents.constData() + written, contents.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = QStringLiteral("cannot write %1: %2").arg(target, n < 0 ? reason(errno) : QStringLiteral("nothing was written"));
            return false;
        }
        written += n;
    }
    struct stat status {};
    if (::fstat(temporary.fd(), &status) != 0 || status.st_size != contents.size()) {
        error = QStringLiteral("cannot write %1: %2 of %3 bytes reached the file")
                    .arg(target, QString::number(qint64(status.st_size)), QString::number(contents.size()));
        return false;
    }
    if (::fdatasync(temporary.fd()) != 0) {
        error = QStringLiteral("cannot write %1 to the disk: %2").arg(target, reason(errno));
        return false;
    }
    // Some file systems report a failed write only when the file is closed.
    if (!temporary.close()) {
        error = QStringLiteral("cannot write %1: %2").arg(target, reason(errno));
        return false;
    }
    if (!temporary.renameOver(nativeTarget)) {
        error = QStringLiteral("cannot replace %1: %2").arg(target, reason(errno));
        return false;
    }
    return true;
}

} // namespace quelvar
