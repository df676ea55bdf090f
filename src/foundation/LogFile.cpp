#include "foundation/LogFile.h"

#include "foundation/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <cmath>
#include <cstdio>

#include <unistd.h>

namespace quelvar {

namespace {

constexpr double kRetryAfterFailureSeconds = 60.0;

// More than the log and its rotated copy ever hold; a larger file is not read into memory.
constexpr qint64 kMaxTailBytes = 16 * 1024 * 1024;

// The last `count` lines of a file, oldest first; none when it cannot be read.
QStringList lastLines(const QString& path, int count)
{
    RegularFile::Contents file = RegularFile::read(path, kMaxTailBytes);
    if (count <= 0 || file.status != RegularFile::Contents::Status::read)
        return {};
    QByteArray& data = file.bytes;
    if (data.endsWith('\n'))
        data.chop(1);
    if (data.isEmpty())
        return {};
    // Walk back over `count` line breaks; only the selected lines are decoded.
    qsizetype separator = data.size();
    for (int n = 0; n < count && separator >= 0; ++n)
        separator = separator > 0 ? data.lastIndexOf('\n', separator - 1) : -1;
    return QString::fromUtf8(data.mid(separator + 1)).split(QLatin1Char('\n'));
}

} // namespace

LogFile::LogFile(const QString& path, qint64 maxBytes, bool wantsDebug)
    : m_path(path)
    , m_maxBytes(maxBytes)
    , m_wantsDebug(wantsDebug)
{
}

QString LogFile::defaultPath()
{
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    // Relative values are invalid for XDG variables and must be ignored.
    if (stateHome.isEmpty() || QDir::isRelativePath(stateHome))
        stateHome = QDir::homePath() + QStringLiteral("/.local/state");
    return stateHome + QStringLiteral("/mirtel/quelvar.log");
}

QString LogFile::formatLine(const LogRecord& record)
{
    return record.date.toIsoString() + QLatin1Char(' ') + logLevelName(record.level) + QLatin1Char(' ')
        + record.category + QLatin1String(": ") + record.text;
}

void LogFile::write(const LogRecord& record)
{
    if (record.level == LogLevel::debug && !m_wantsDebug)
        return;
    const QByteArray line = formatLine(record).toUtf8() + '\n';

    std::lock_guard lock(m_mutex);
    if (!ensureOpen(record.date))
        return;
    // A line longer than the limit on its own still goes into a fresh file rather than being lost.
    if (m_size > 0 && m_size + line.size() > m_maxBytes) {
        if (!rotate()) {
            fail(record.date, QStringLiteral("cannot rotate %1").arg(m_path));
            return;
        }
        if (!ensureOpen(record.date))
            return;
    }
    // Flushed at once so that the lines before a crash are on disk.
    if (m_file.write(line) != line.size() || !m_file.flush()) {
        fail(record.date, QStringLiteral("cannot write to %1: %2").arg(m_path, m_file.errorString()));
        return;
    }
    m_size += line.size();
}

bool LogFile::ensureOpen(Date now)
{
    if (m_file.isOpen())
        return true;
    if (m_failedAt && std::fabs(now - *m_failedAt) < kRetryAfterFailureSeconds)
        return false;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        fail(now, QStringLiteral("cannot create the folder %1").arg(folder));
        return false;
    }
    // Owner-only: values logged with the private marker are written out in full. Only a regular
    // file is written to: a pipe put in its place would block every line.
    QString error;
    const int fd = RegularFile::openForAppending(m_path, 0600, error);
    if (fd < 0) {
        fail(now, QStringLiteral("cannot open %1: %2").arg(m_path, error));
        return false;
    }
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(now, QStringLiteral("cannot open %1: %2").arg(m_path, m_file.errorString()));
        return false;
    }
    m_size = m_file.size();
    m_failedAt.reset();
    return true;
}

bool LogFile::rotate()
{
    m_file.close();
    // rename() replaces the older file in one step, so a reader always finds one of them.
    if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(rotatedPath()).constData()) == 0)
        return true;
    // Keep the size bound even when the old lines cannot be kept.
    return QFile::resize(m_path, 0);
}

QStringList LogFile::tail(int maxLines) const
{
    if (maxLines <= 0)
        return {};
    std::lock_guard lock(m_mutex);
    QStringList lines = lastLines(m_path, maxLines);
    if (lines.size() < maxLines)
        lines = lastLines(rotatedPath(), maxLines - int(lines.size())) + lines;
    return lines;
}

void LogFile::fail(Date now, const QString& what)
{
    m_file.close();
    m_failedAt = now;
    if (m_failureReported)
        return;
    m_failureReported = true;
    // Straight to Qt's handler: going through Logger from inside a sink would deadlock.
    qWarning("Log file unavailable, lines are dropped: %s", qUtf8Printable(what));
}

} // namespace quelvar
