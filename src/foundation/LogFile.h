#pragma once

#include "foundation/Logger.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace quelvar {

// The program's own log store: a LogSink that appends each record as one line
//   2025-03-30T01:30:00.000Z info SleepPrevention: Started keeping awake
// to a file in the user's state folder. When a line would take the file past its size limit, the
// file becomes "<name>.1" (replacing the previous one) and a new file starts, so the log never
// holds more than about twice the limit. The diagnostics report reads the newest lines back
// with tail().
//
// Not installed by itself: install it with a ScopedLogSink (or Logger::addSink). It never
// logs through Logger (the logger holds its lock while calling sinks); a failure to open or write
// is reported once with qWarning and the record is dropped.
class LogFile final : public LogSink {
public:
    static constexpr qint64 kDefaultMaxBytes = 2 * 1024 * 1024;

    explicit LogFile(const QString& path = defaultPath(), qint64 maxBytes = kDefaultMaxBytes, bool wantsDebug = false);

    // $XDG_STATE_HOME/mirtel/quelvar.log, with ~/.local/state when the variable is unset or not
    // an absolute path (Qt 6.4 has no standard location for the state folder).
    static QString defaultPath();
    // One record as the line written to the file, without the line end. The logger has escaped
    // the text already, so one record is always one line.
    static QString formatLine(const LogRecord& record);

    const QString& path() const { return m_path; }
    QString rotatedPath() const { return m_path + QStringLiteral(".1"); }

    void write(const LogRecord& record) override;
    bool wantsDebug() const override { return m_wantsDebug; }

    // The last `maxLines` lines of the rotated and the current file together, oldest first.
    QStringList tail(int maxLines) const;

private:
    bool ensureOpen(Date now);
    bool rotate();
    void fail(Date now, const QString& what);

    const QString m_path;
    const qint64 m_maxBytes;
    const bool m_wantsDebug;

    mutable std::mutex m_mutex; // tail() may run while another thread writes
    QFile m_file;
    qint64 m_size = 0;
    // After a failure, opening is tried again only a while later (in record time), so a missing
    // disk does not cost an open attempt per line.
    std::optional<Date> m_failedAt;
    bool m_failureReported = false;
};

} // namespace quelvar
