#pragma once

#include "foundation/Logger.h"

#include <QStringList>

#include <deque>
#include <mutex>

namespace quelvar {

// The newest records this process has logged, kept in memory: what a bug report shows of this
// run when the log store on disk gives nothing. Holds at most `capacity` records (the oldest go
// first). A LogSink, so install it with a ScopedLogSink; lines() may be called from any thread
// while records arrive.
class ProcessLogBuffer final : public LogSink {
public:
    static constexpr int kDefaultCapacity = 4000;

    explicit ProcessLogBuffer(int capacity = kDefaultCapacity);

    void write(const LogRecord& record) override;

    // Oldest first, each as "2026-12-06 13:47:28 +0000 [Category] text".
    QStringList lines() const;

    static QString formatLine(const LogRecord& record);

private:
    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::deque<QString> m_lines;
};

} // namespace quelvar
