#pragma once

#include "foundation/Logger.h"

#include <QList>
#include <QStringList>
#include <QString>

#include <mutex>

namespace quelvar::test {

// Records every log line (category, level, text) while it lives, debug lines included.
class LogCapture final : public LogSink {
public:
    LogCapture();
    ~LogCapture() override;

    void write(const LogRecord& record) override;
    bool wantsDebug() const override { return true; }

    QList<LogRecord> records() const;
    // Texts of the lines, optionally of one category only.
    QStringList texts(const QString& category = {}) const;
    bool contains(const QString& text, LogLevel level) const;
    bool contains(const QString& text) const;
    // How many lines are exactly `text`.
    int count(const QString& text) const;
    // Lines that start with `prefix`.
    QStringList startingWith(const QString& prefix) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QList<LogRecord> m_records;
};

} // namespace quelvar::test
