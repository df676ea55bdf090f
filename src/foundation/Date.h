#pragma once

#include <QDateTime>
#include <QHashFunctions>

#include <compare>

namespace quelvar {

// A moment in time: seconds since 2001-01-01 00:00:00 UTC, which is also its stored JSON form.
// Converted to QDateTime only for display and calendar work.
class Date {
public:
    // Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
    static constexpr double kUnixOffset = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate)
        : m_seconds(secondsSinceReferenceDate)
    {
    }

    static constexpr Date fromUnixTime(double secondsSince1970) { return Date(secondsSince1970 - kUnixOffset); }
    static Date fromQDateTime(const QDateTime& dateTime);
    // Far enough ahead or behind to mean "never" and "always".
    static constexpr Date distantFuture() { return Date(63113904000.0); }
    static constexpr Date distantPast() { return Date(-63114076800.0); }

    constexpr double timeIntervalSinceReferenceDate() const { return m_seconds; }
    constexpr double unixTime() const { return m_seconds + kUnixOffset; }
    constexpr double timeIntervalSince(Date other) const { return m_seconds - other.m_seconds; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(m_seconds + seconds); }
    // UTC; invalid when the value is not finite or lies outside QDateTime's range.
    QDateTime toQDateTime() const;
    // ISO 8601 in UTC with milliseconds, for logs and reports.
    QString toIsoString() const;

    constexpr bool operator==(const Date& other) const { return m_seconds == other.m_seconds; }
    constexpr std::partial_ordering operator<=>(const Date& other) const { return m_seconds <=> other.m_seconds; }

    friend constexpr Date operator+(Date date, double seconds) { return date.addingTimeInterval(seconds); }
    friend constexpr Date operator-(Date date, double seconds) { return date.addingTimeInterval(-seconds); }
    friend constexpr double operator-(Date lhs, Date rhs) { return lhs.timeIntervalSince(rhs); }

private:
    double m_seconds = 0.0;
};

// -0 and +0 are the same moment, so they hash alike.
inline size_t qHash(const Date& date, size_t seed = 0) noexcept
{
    const double seconds = date.timeIntervalSinceReferenceDate();
    return ::qHash(seconds == 0.0 ? 0.0 : seconds, seed);
}

} // namespace quelvar

template <>
struct std::hash<quelvar::Date> {
    size_t operator()(const quelvar::Date& date) const noexcept { return quelvar::qHash(date); }
};
