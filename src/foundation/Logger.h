#pragma once

#include "foundation/Date.h"

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace quelvar {

enum class LogLevel { debug, info, error };

QString logLevelName(LogLevel level);

// One argument of a log message, kept in the form the format specifiers render from.
class LogArgument {
public:
    using Value = std::variant<bool, qint64, quint64, double, QString>;

    LogArgument(bool value) : m_value(value) {}
    template <class T>
        requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    LogArgument(T value) : m_value(static_cast<qint64>(value))
    {
    }
    template <class T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
    LogArgument(T value) : m_value(static_cast<quint64>(value))
    {
    }
    template <class T>
        requires std::is_enum_v<T>
    LogArgument(T value) : m_value(static_cast<qint64>(value))
    {
    }
    LogArgument(double value) : m_value(value) {}
    LogArgument(float value) : m_value(static_cast<double>(value)) {}
    LogArgument(const QString& value) : m_value(value) {}
    LogArgument(QStringView value) : m_value(value.toString()) {}
    LogArgument(QLatin1StringView value) : m_value(QString(value)) {}
    LogArgument(const char* value) : m_value(QString::fromUtf8(value)) {}
    LogArgument(const QByteArray& value) : m_value(QString::fromUtf8(value)) {}
    LogArgument(const std::string& value) : m_value(QString::fromStdString(value)) {}
    LogArgument(std::string_view value) : m_value(QString::fromUtf8(value.data(), qsizetype(value.size()))) {}

    const Value& value() const { return m_value; }

private:
    Value m_value;
};

// Renders the printf-style texts the program logs with:
//   %s %@ %{public}s %{private}s   the value as text
//   %d %i %ld %lld %u %lu %llu     integers (privacy markers such as %{public}ld are dropped)
//   %{bool}d %{bool,public}d       true / false
//   %f %{public}f %.Nf             fixed point, six decimals unless a precision is given
//   %%                             a percent sign
// A specifier without its argument renders as "<missing>"; extra arguments are ignored; an
// unknown specifier is copied as it stands. Rendering never fails.
QString renderLogFormat(std::string_view format, std::initializer_list<LogArgument> arguments);

struct LogRecord {
    Date date;
    QString category; // without the subsystem, e.g. "SleepPrevention"
    LogLevel level = LogLevel::info;
    // The rendered line with ForeignText::escapedForLog applied: one line, no control characters.
    QString text;
};

// Receives every record written through any Logger. Sinks are called on the logging thread, one
// record at a time (writes are serialised), so a sink needs no locking of its own.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogRecord& record) = 0;
    // Whether debug-level records are wanted; when no sink and no enabled Qt category wants them,
    // debug messages are not even rendered.
    virtual bool wantsDebug() const { return false; }
};

// A named source of log lines under the subsystem "com.mirtel". Each line is rendered, escaped
// (ForeignText::escapedForLog: arguments may carry any text from outside) and goes to the Qt
// logging category "com.mirtel.<category>" (debug off unless enabled by QT_LOGGING_RULES) and to
// every installed LogSink. Values marked private are written out in full: the program's own log
// is owner-only, and such values go nowhere else. Safe to use from any thread.
class Logger {
public:
    static constexpr const char* kSubsystem = "com.mirtel";

    explicit Logger(const QString& category);

    const QString& category() const { return m_category; }

    template <class... Args>
    void debug(std::string_view format, const Args&... args) const
    {
        if (isDebugEnabled())
            write(LogLevel::debug, format, {LogArgument(args)...});
    }
    template <class... Args>
    void info(std::string_view format, const Args&... args) const
    {
        write(LogLevel::info, format, {LogArgument(args)...});
    }
    template <class... Args>
    void error(std::string_view format, const Args&... args) const
    {
        write(LogLevel::error, format, {LogArgument(args)...});
    }

    void write(LogLevel level, std::string_view format, std::initializer_list<LogArgument> arguments) const;
    bool isDebugEnabled() const;
    // Whether an info line goes anywhere: the Qt category wants it or some sink is installed. Lets a
    // caller skip work that only a written line needs.
    bool isInfoEnabled() const;

    // Sinks are not owned; remove a sink before destroying it.
    static void addSink(LogSink* sink);
    static void removeSink(LogSink* sink);

private:
    QString m_category;
    const void* m_qtCategory; // the QLoggingCategory of this category, which lives for the process
};

// Installs a sink for as long as it lives, so the sink cannot be destroyed while still installed
// when it is declared before this.
class ScopedLogSink {
public:
    explicit ScopedLogSink(LogSink* sink) : m_sink(sink) { Logger::addSink(sink); }
    ~ScopedLogSink() { Logger::removeSink(m_sink); }
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;

private:
    LogSink* m_sink;
};

} // namespace quelvar
