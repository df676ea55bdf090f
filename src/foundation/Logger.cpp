/*
 * Turns printf-style log calls into single text lines and hands them to Qt's logging categories
 * and to the installed sinks. Logger::write renders the arguments through renderLogFormat, escapes
 * the result, offers it to the Qt category, and then passes it to the sinks under the mutex of one
 * process-wide LogRegistry. That mutex is not recursive and stays held while sinks run, so a sink
 * that logs, builds a Logger, or adds or removes sinks from its own write() would deadlock.
 */
#include "foundation/Logger.h"

#include "foundation/Clock.h"
#include "foundation/ForeignText.h"
#include "foundation/IntegerConversion.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace quelvar {

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return QStringLiteral("debug");
    case LogLevel::info:
        return QStringLiteral("info");
    case LogLevel::error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the three enumerators, such as one made with a cast.
    return QStringLiteral("info");
}

namespace {

// Doubles use the shortest digits that read back as the same value, so 0.1 stays "0.1". Text
// passes through unchanged.
QString renderText(const LogArgument::Value& value)
{
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                return v ? QStringLiteral("true") : QStringLiteral("false");
            else if constexpr (std::is_same_v<T, QString>)
                return v;
            else if constexpr (std::is_same_v<T, double>)
                return QString::number(v, 'g', QLocale::FloatingPointShortest);
            else
                return QString::number(v);
        },
        value);
}

// Text is not parsed as a number but passed through, so a mismatched specifier still shows its
// value. The quint64 alternative is printed as unsigned, so values above the signed range do not
// turn negative.
QString renderInteger(const LogArgument::Value& value)
{
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                return v ? QStringLiteral("1") : QStringLiteral("0");
            else if constexpr (std::is_same_v<T, QString>)
                return v;
            else if constexpr (std::is_same_v<T, double>) {
                // Truncated as a C cast would, without its undefined behaviour for huge values.
                if (const std::optional<qint64> integer = IntegerConversion::truncated(v))
                    return QString::number(*integer);
                // NaN and the infinities have no digits to print in fixed notation and come out as
                // "nan" or "inf".
                if (!std::isfinite(v))
                    return QString::number(v);
                // A finite value too large for qint64 has no fraction, so zero decimals lose
                // nothing: 1e20 prints as "100000000000000000000".
                return QString::number(v, 'f', 0);
            } else
                return QString::number(v);
        },
        value);
}

// Text counts as true only when it is exactly "true" or "1"; "True" and "yes" give false. A number
// is true unless it equals zero, so -1 is true.
QString renderBool(const LogArgument::Value& value)
{
    const bool truth = std::visit(
        [](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>)
                return v == QLatin1String("true") || v == QLatin1String("1");
            else
                return v != 0;
        },
        value);
    return truth ? QStringLiteral("true") : QStringLiteral("false");
}

// Integers go through double, so those beyond 2^53 may be rounded. A bool prints as 1 or 0 with
// the requested decimals.
QString renderFixed(const LogArgument::Value& value, int precision)
{
    return std::visit(
        [precision](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>)
                return v;
            else
                return QString::number(static_cast<double>(v), 'f', precision);
        },
        value);
}

// These letters are skipped in any number and combination, because each LogArgument already
// carries its own type and the width in the format adds nothing.
bool isLengthModifier(char c)
{
    return c == 'l' || c == 'h' || c == 'q' || c == 'z' || c == 'j' || c == 't' || c == 'L';
}

} // namespace

// Makes one pass over the format, with `i` as the scan position and `literalStart` as the start of
// the text not yet copied. Only the format is scanned, so a percent sign inside an argument is
// never taken for a specifier. For example, "%{public}ld of %.1f" with 3 and 2.5 gives "3 of 2.5".
QString renderLogFormat(std::string_view format, std::initializer_list<LogArgument> arguments)
{
    QString out;
    out.reserve(qsizetype(format.size()) + 16);
    auto next = arguments.begin();
    const size_t n = format.size();
    size_t literalStart = 0;

    auto flushLiteral = [&](size_t end) {
        if (end > literalStart)
            out += QString::fromUtf8(format.data() + literalStart, qsizetype(end - literalStart));
    };

    size_t i = 0;
    while (i < n) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        // The text before the percent sign is copied now; the branches below that reject a
        // specifier move `literalStart` back to `start`, so its characters are copied once with
        // the next literal.
        flushLiteral(i);
        const size_t start = i;
        size_t j = i + 1;
        if (j < n && format[j] == '%') {
            out += QLatin1Char('%');
            i = literalStart = j + 1;
            continue;
        }
        // Optional {markers}: privacy markers are dropped, "bool" changes the rendering.
        bool boolMarker = false;
        if (j < n && format[j] == '{') {
            const size_t close = format.find('}', j);
            // Without a closing brace the "%{" becomes ordinary text, and scanning resumes at the
            // brace so that later specifiers still work.
            if (close == std::string_view::npos) {
                i = j;
                literalStart = start;
                continue;
            }
            const std::string_view markers = format.substr(j + 1, close - j - 1);
            boolMarker = markers.find("bool") != std::string_view::npos;
            j = close + 1;
        }
        int precision = -1;
        if (j < n && format[j] == '.') {
            ++j;
            precision = 0;
            // A dot without digits means precision 0. The bound is checked before each digit,
            // which stops the number at three significant digits and keeps it from overflowing.
            while (j < n && format[j] >= '0' && format[j] <= '9' && precision < 100)
                precision = precision * 10 + (format[j++] - '0');
        }
        while (j < n && isLengthModifier(format[j]))
            ++j;
        // The format ended inside a specifier; the final flush copies the unfinished piece as
        // text.
        if (j >= n) {
            i = j;
            literalStart = start;
            continue;
        }
        const char conversion = format[j];
        const bool known = conversion == 's' || conversion == '@' || conversion == 'd' || conversion == 'i'
            || conversion == 'u' || conversion == 'f';
        // No argument is consumed here, so "%x %d" with the single argument 7 gives "%x 7".
        if (!known) {
            // Copied as it stands.
            i = j + 1;
            literalStart = start;
            continue;
        }
        if (next == arguments.end()) {
            out += QStringLiteral("<missing>");
        } else {
            const LogArgument::Value& value = (next++)->value();
            QString rendered;
            if (conversion == 'f')
                rendered = renderFixed(value, precision < 0 ? 6 : precision);
            else if (conversion == 's' || conversion == '@')
                rendered = renderText(value);
            else if (boolMarker)
                rendered = renderBool(value);
            else
                rendered = renderInteger(value);
            // Arguments carry text from outside: one line must not carry a whole file.
            out += ForeignText::boundedForLog(rendered, ForeignText::kLogArgumentLength);
        }
        i = literalStart = j + 1;
    }
    flushLiteral(n);
    return out;
}

namespace {

// The Qt categories and the sinks, shared by every Logger of the process.
struct LogRegistry {
    // Guards every field below, and is held during sink calls, which is what serialises them.
    std::mutex mutex;
    // QLoggingCategory keeps a pointer to its name, so both live here until the process ends.
    QHash<QString, std::pair<std::shared_ptr<QByteArray>, std::shared_ptr<QLoggingCategory>>> categories;
    // Not owned, and called in the order they were added.
    std::vector<LogSink*> sinks;
    // Cached answer of updateDebugWish(), so that isDebugEnabled() need not ask each sink for
    // every debug line.
    bool sinksWantDebug = false;

    static LogRegistry& instance()
    {
        static LogRegistry* registry = new LogRegistry; // never destroyed: loggers log during exit
        return *registry;
    }

    const QLoggingCategory* category(const QString& name)
    {
        std::lock_guard lock(mutex);
        auto it = categories.find(name);
        if (it == categories.end()) {
            auto fullName = std::make_shared<QByteArray>(QByteArray(Logger::kSubsystem) + '.' + name.toUtf8());
            auto loggingCategory = std::make_shared<QLoggingCategory>(fullName->constData(), QtInfoMsg);
            it = categories.insert(name, {fullName, loggingCategory});
        }
        // The pointer stays valid after the lock is released: entries are never erased, and a
        // rehash moves the shared pointers, not the category they own.
        return it->second.get();
    }

    // The caller must hold the mutex. It runs only when a sink is added or removed, so a sink that
    // starts wanting debug lines later does not change the cached flag.
    void updateDebugWish()
    {
        sinksWantDebug = std::any_of(sinks.begin(), sinks.end(), [](LogSink* s) { return s->wantsDebug(); });
    }
};

} // namespace

Logger::Logger(const QString& category)
    : m_category(category)
    , m_qtCategory(LogRegistry::instance().category(category))
{
}

// The Qt category is asked first, so the lock is taken only when Qt does not want the line.
bool Logger::isDebugEnabled() const
{
    auto* category = static_cast<const QLoggingCategory*>(m_qtCategory);
    if (category->isDebugEnabled())
        return true;
    LogRegistry& registry = LogRegistry::instance();
    std::lock_guard lock(registry.mutex);
    return registry.sinksWantDebug;
}

bool Logger::isInfoEnabled() const
{
    auto* category = static_cast<const QLoggingCategory*>(m_qtCategory);
    if (category->isInfoEnabled())
        return true;
    LogRegistry& registry = LogRegistry::instance();
    std::lock_guard lock(registry.mutex);
    return !registry.sinks.empty();
}

// Rendering and Qt's output happen before the lock is taken, so a slow message handler does not
// hold up the sinks, but two threads' lines may reach Qt and the sinks in different orders.
void Logger::write(LogLevel level, std::string_view format, std::initializer_list<LogArgument> arguments) const
{
    // Escaped once here, so every output (Qt's category, the log file, the bug report's buffer)
    // gets the same single line, whatever the arguments carried.
    const QString text = ForeignText::escapedForLog(renderLogFormat(format, arguments));
    auto* category = static_cast<const QLoggingCategory*>(m_qtCategory);
    switch (level) {
    case LogLevel::debug:
        // Checked again although debug() has already asked isDebugEnabled(): that may be true only
        // because of a sink, and Qt must then stay silent.
        if (category->isDebugEnabled())
            QMessageLogger(nullptr, 0, nullptr, category->categoryName()).debug().noquote() << text;
        break;
    case LogLevel::info:
        if (category->isInfoEnabled())
            QMessageLogger(nullptr, 0, nullptr, category->categoryName()).info().noquote() << text;
        break;
    case LogLevel::error:
        if (category->isCriticalEnabled())
            QMessageLogger(nullptr, 0, nullptr, category->categoryName()).critical().noquote() << text;
        break;
    }

    LogRegistry& registry = LogRegistry::instance();
    std::lock_guard lock(registry.mutex);
    if (registry.sinks.empty())
        return;
    // The time is read once under the lock, so every sink sees the same date and records are dated
    // in the order they are delivered.
    const LogRecord record{Clock::system().now(), m_category, level, text};
    for (LogSink* sink : registry.sinks) {
        if (level != LogLevel::debug || sink->wantsDebug())
            sink->write(record);
    }
}

// The pointer must not be null, since wantsDebug() is called on it at once. A sink added twice
// receives each record twice.
void Logger::addSink(LogSink* sink)
{
    LogRegistry& registry = LogRegistry::instance();
    std::lock_guard lock(registry.mutex);
    registry.sinks.push_back(sink);
    registry.updateDebugWish();
}

// Removes every entry for this sink. Taking the lock waits for a write in progress, so once this
// returns no Logger is still calling the sink. An unknown pointer changes nothing.
void Logger::removeSink(LogSink* sink)
{
    LogRegistry& registry = LogRegistry::instance();
    std::lock_guard lock(registry.mutex);
    std::erase(registry.sinks, sink);
    registry.updateDebugWish();
}

} // namespace quelvar
