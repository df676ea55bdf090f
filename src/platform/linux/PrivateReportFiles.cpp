#include "platform/linux/PrivateReportFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace quelvar {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

PrivateReportFiles::PrivateReportFiles(QString base, QString desktop, quint32 userId, AtomicFileWriter writer)
    : m_base(std::move(base))
    , m_desktop(std::move(desktop))
    , m_userId(userId)
    , m_writer(std::move(writer))
{
}

QString PrivateReportFiles::defaultBase()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString PrivateReportFiles::defaultDesktop()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

bool PrivateReportFiles::ensureOwnFolder(const QString& path, QString& error) const
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("cannot create %1: %2").arg(path, errnoText(errno));
        return false;
    }
    // lstat, so a symbolic link is seen as one and never followed.
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0) {
        error = QStringLiteral("cannot read %1: %2").arg(path, errnoText(errno));
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        error = QStringLiteral("%1 is not a folder").arg(path);
        return false;
    }
    if (status.st_uid != m_userId) {
        error = QStringLiteral("%1 belongs to another user").arg(path);
        return false;
    }
    if ((status.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        error = QStringLiteral("cannot restrict %1: %2").arg(path, errnoText(errno));
        return false;
    }
    return true;
}

std::optional<QString> PrivateReportFiles::privateFolder(const QString& name, QString& error)
{
    if (m_base.isEmpty() || !QDir::isAbsolutePath(m_base) || name.isEmpty() || name.contains(u'/')) {
        error = QStringLiteral("no place for private files");
        return std::nullopt;
    }
    if (!QDir().mkpath(m_base)) {
        error = QStringLiteral("cannot create %1").arg(m_base);
        return std::nullopt;
    }
    const QString own = QDir(m_base).filePath(QStringLiteral("mirtel"));
    const QString folder = own + u'/' + name;
    if (!ensureOwnFolder(own, error) || !ensureOwnFolder(folder, error))
        return std::nullopt;
    return folder;
}

bool PrivateReportFiles::writeFile(const QString& path, const QByteArray& contents, QString& error)
{
    return m_writer.replace(path, contents, error);
}

std::optional<QString> PrivateReportFiles::desktopFolder() const
{
    if (m_desktop.isEmpty())
        return std::nullopt;
    return m_desktop;
}

bool PrivateReportFiles::copyFile(const QString& from, const QString& to, QString& error)
{
    QFile::remove(to);
    QFile source(from);
    if (!source.copy(to)) {
        error = source.errorString();
        return false;
    }
    return true;
}

} // namespace quelvar
