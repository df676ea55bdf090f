#include "support/LogCapture.h"

#include <algorithm>

namespace quelvar::test {

LogCapture::LogCapture()
{
    Logger::addSink(this);
}

LogCapture::~LogCapture()
{
    Logger::removeSink(this);
}

void LogCapture::write(const LogRecord& record)
{
    std::lock_guard lock(m_mutex);
    m_records.append(record);
}

QList<LogRecord> LogCapture::records() const
{
    std::lock_guard lock(m_mutex);
    // A list of its own, not a shared copy: once the caller's copy is gone, the next write (from
    // any thread) would see the buffer unshared and move out of it, with no ordering against the
    // caller's reads of it.
    return QList<LogRecord>(m_records.cbegin(), m_records.cend());
}

QStringList LogCapture::texts(const QString& category) const
{
    QStringList result;
    for (const LogRecord& record : records()) {
        if (category.isEmpty() || record.category == category)
            result.append(record.text);
    }
    return result;
}

bool LogCapture::contains(const QString& text, LogLevel level) const
{
    const QList<LogRecord> all = records();
    return std::any_of(all.begin(), all.end(), [&](const LogRecord& r) { return r.text == text && r.level == level; });
}

bool LogCapture::contains(const QString& text) const
{
    return texts().contains(text);
}

int LogCapture::count(const QString& text) const
{
    return int(texts().count(text));
}

QStringList LogCapture::startingWith(const QString& prefix) const
{
    QStringList result;
    for (const QString& text : texts()) {
        if (text.startsWith(prefix))
            result.append(text);
    }
    return result;
}

void LogCapture::clear()
{
    std::lock_guard lock(m_mutex);
    m_records.clear();
}

} // namespace quelvar::test
