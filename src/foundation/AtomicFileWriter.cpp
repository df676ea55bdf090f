#include "foundation/AtomicFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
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

constexpr char kTemporaryMarker[] = ".tmp-";

QByteArray temporaryName(const QByteArray& target)
{
    return target + kTemporaryMarker + QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

// The temporary file: unnamed while it is written where the file system allows it, so that a
// process killed part-way leaves nothing behind; named beside the target only for the moment of
// the rename (or, elsewhere, from the start). A named one is removed again unless it was renamed
// into place.
class TemporaryFile {
public:
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }

    // A new file in `folder`, for `target`; errno tells why not.
    bool create(const QByteArray& folder, const QByteArray& target)
    {
        m_fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return true;
        // Not every file system has unnamed files.
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QByteArray path = temporaryName(target);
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
    // Gives an unnamed file a name beside `target`, which the rename needs; errno tells why not.
    bool name(const QByteArray& target)
    {
        if (!m_path.isEmpty())
            return true;
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QByteArray path = temporaryName(target);
            // Through /proc any user may link the file; AT_EMPTY_PATH needs a privilege.
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0
                || (errno != EEXIST && ::linkat(m_fd, "", AT_FDCWD, path.constData(), AT_EMPTY_PATH) == 0)) {
                m_path = path;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }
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

// Whether `text` is what QByteArray::number(quint32, 36) gives.
bool isRandomName(QStringView text)
{
    if (text.isEmpty() || text.size() > 7 || (text.front() == u'0' && text.size() > 1))
        return false;
    for (const QChar c : text) {
        if (!(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'z'))
            return false;
    }
    bool ok = false;
    return text.toULongLong(&ok, 36) <= 0xffffffffULL && ok;
}

// Whether `suffix`, what follows "<target>." in a name beside the target, is one of this writer's
// temporary files: "tmp-<random>", or "<random>" as earlier versions named them. Those are told
// from a name someone chose ("bak", "old", "backup") by their length and a digit among the
// letters, which five to seven random characters almost always hold.
bool isTemporarySuffix(QStringView suffix)
{
    const QLatin1StringView marker(kTemporaryMarker + 1);
    if (suffix.startsWith(marker))
        return isRandomName(suffix.mid(marker.size()));
    return suffix.size() >= 5 && isRandomName(suffix) && std::any_of(suffix.begin(), suffix.end(), [](QChar c) { return c.isDigit(); });
}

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
    if (!temporary.create(QFile::encodeName(folder), nativeTarget)) {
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
    if (!temporary.name(nativeTarget)) {
        error = QStringLiteral("cannot name a file in %1: %2").arg(folder, reason(errno));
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

QStringList AtomicFileWriter::removeLeftovers(const QString& path)
{
    // The temporary files were made beside the file a link names.
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    if (target.isEmpty())
        return {};
    const QFileInfo targetInfo(target);
    const QString prefix = targetInfo.fileName() + QLatin1Char('.');
    QStringList removed;
    const QDir folder = targetInfo.absoluteDir();
    for (const QFileInfo& entry : folder.entryInfoList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
        const bool ours = isTemporarySuffix(QStringView(entry.fileName()).mid(prefix.size()));
        if (!ours || entry.isSymLink())
            continue;
        if (QFile::remove(entry.absoluteFilePath()))
            removed.append(entry.absoluteFilePath());
    }
    return removed;
}

} // namespace quelvar
