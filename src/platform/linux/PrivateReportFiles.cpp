/*
 * Prepares owner-only folders for report files, writes and copies those files, and finds the
 * folders where a user would look for a copy. The path for privateFolder starts at the base given
 * to the constructor, which defaultBase can supply, and each folder below it passes through
 * ensureOwnFolder before its path is handed out. lastingFolders takes its candidates from the
 * lookup given to the constructor, a role whose signature xdgUserDir fits. Nothing is cached
 * between calls, so folders are checked again each time.
 */
#include "platform/linux/PrivateReportFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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

PrivateReportFiles::PrivateReportFiles(QString base, UserFolderLookup userFolder, QString home, quint32 userId,
                                       AtomicFileWriter writer)
    : m_base(std::move(base))
    , m_userFolder(std::move(userFolder))
    , m_home(std::move(home))
    , m_userId(userId)
    , m_writer(std::move(writer))
{
}

// The result can be empty when Qt knows no cache location; privateFolder then refuses with an
// error instead of building a relative path.
QString PrivateReportFiles::defaultBase()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString PrivateReportFiles::xdgUserDir(const QString& kind)
{
    static constexpr int kAnswerMs = 2000;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-user-dir"));
    if (!tool.isEmpty()) {
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(tool, {kind});
        // waitForFinished is also false when the tool could not be started, so that case, a
        // time-out, a crash and a non-zero exit code all end in the Qt fallback below.
        if (process.waitForFinished(kAnswerMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
            const QString folder = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
            if (QDir::isAbsolutePath(folder))
                return folder;
        }
        // Still running here means the time-out passed. The kill is waited for as well, up to
        // another 2000 ms, so a stuck tool can block the caller for about four seconds.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kAnswerMs);
        }
    }
    if (kind == QLatin1StringView("DESKTOP"))
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (kind == QLatin1StringView("DOCUMENTS"))
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return {};
}

bool PrivateReportFiles::ensureOwnFolder(const QString& path, QString& error) const
{
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is no failure yet: mkdir reports EEXIST for a file or a link too, and the
    // checks below decide whether it is acceptable.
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
    // Any group or other bit triggers the narrowing: 0755 & 077 leaves 055, so the mode is set to
    // 0700, while 0700 & 077 is 0 and nothing is changed.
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
    // ensureOwnFolder creates a single level, so the base has to exist first, and the outer folder
    // has to be made before the inner one.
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

QStringList PrivateReportFiles::lastingFolders()
{
    QStringList candidates;
    if (m_userFolder)
        candidates << m_userFolder(QStringLiteral("DESKTOP")) << m_userFolder(QStringLiteral("DOCUMENTS"));
    candidates << m_home;
    QStringList folders;
    for (const QString& candidate : std::as_const(candidates)) {
        // The tool names a folder whether or not it exists (a desktop without one still gets
        // "~/Desktop"), and names the home folder for a kind that is not set.
        if (candidate.isEmpty() || !QDir::isAbsolutePath(candidate) || !QFileInfo(candidate).isDir())
            continue;
        // Cleaning drops a trailing slash, so "/home/u/" and "/home/u" count as one folder. The
        // first occurrence keeps its place, which preserves the order desktop, documents, home.
        const QString folder = QDir::cleanPath(candidate);
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

bool PrivateReportFiles::copyFile(const QString& from, const QString& to, QString& error)
{
    // QFile::copy refuses to overwrite, so an earlier copy has to go first. If the removal fails,
    // the copy fails too and reports the error.
    QFile::remove(to);
    QFile source(from);
    if (!source.copy(to)) {
        error = source.errorString();
        return false;
    }
    return true;
}

} // namespace quelvar
