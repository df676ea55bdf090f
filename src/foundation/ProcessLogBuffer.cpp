/*
 * Turns each log record into one line of text and keeps it in a bounded queue, from which readers
 * take a copy under the mutex that also guards writing.
 */
#include "foundation/ProcessLogBuffer.h"

#include <algorithm>

namespace quelvar {

ProcessLogBuffer::ProcessLogBuffer(int capacity)
    : m_capacity(static_cast<std::size_t>(std::max(capacity, 1)))
{
}

QString ProcessLogBuffer::formatLine(const LogRecord& record)
{
    const QDateTime date = record.date.toQDateTime();
    const QString stamp = date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")) : QStringLiteral("?");
    return stamp + QStringLiteral(" [") + record.category + QStringLiteral("] ") + record.text;
}

void ProcessLogBuffer::write(const LogRecord& record)
{
    // Formatted outside the lock, so a reader waits only for the list.
    QString line = formatLine(record);
    std::lock_guard lock(m_mutex);
    // Equality is enough: each write adds one line, and a capacity of at least 1 means the queue
    // popped here is not empty.
    if (m_lines.size() == m_capacity)
        m_lines.pop_front();
    m_lines.push_back(std::move(line));
}

QStringList ProcessLogBuffer::lines() const
{
    std::lock_guard lock(m_mutex);
    return QStringList(m_lines.begin(), m_lines.end());
}

} // namespace quelvar
