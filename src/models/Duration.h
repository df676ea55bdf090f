#pragma once

#include "foundation/Date.h"
#include "foundation/Json.h"
#include "models/RawStringEnum.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <array>
#include <optional>

namespace quelvar {

// How long a keep-awake session lasts: one of the menu's presets, indefinitely, a custom number of
// seconds, or until a point in time.
//
// Stored as an object with one key, the case name: {"oneHour":{}}, {"custom":{"_0":2700}},
// {"until":{"_0":<seconds since 2001>}}.
class Duration {
public:
    // In declaration order; the position is also what hashing starts from.
    enum class Kind {
        fifteenMinutes,
        thirtyMinutes,
        oneHour,
        twoHours,
        fourHours,
        eightHours,
        twelveHours,
        indefinite,
        custom,
        until,
    };

    static constexpr Duration fifteenMinutes() { return Duration(Kind::fifteenMinutes); }
    static constexpr Duration thirtyMinutes() { return Duration(Kind::thirtyMinutes); }
    static constexpr Duration oneHour() { return Duration(Kind::oneHour); }
    static constexpr Duration twoHours() { return Duration(Kind::twoHours); }
    static constexpr Duration fourHours() { return Duration(Kind::fourHours); }
    static constexpr Duration eightHours() { return Duration(Kind::eightHours); }
    static constexpr Duration twelveHours() { return Duration(Kind::twelveHours); }
    static constexpr Duration indefinite() { return Duration(Kind::indefinite); }
    // Seconds as given: no clamping, so a stored value reads back exactly.
    static constexpr Duration custom(double seconds) { return Duration(Kind::custom, seconds); }
    static constexpr Duration until(Date date) { return Duration(Kind::until, date.timeIntervalSinceReferenceDate()); }

    constexpr Kind kind() const { return m_kind; }
    std::optional<double> customSeconds() const;
    std::optional<Date> untilDate() const;

    // The eight payload-free cases, in declaration order.
    static QList<Duration> menuPresets();

    // Seconds the duration lasts from `now`: absent for `indefinite`; for `until`, never below 0
    // (a past or unreadable date has nothing left).
    std::optional<double> timeInterval(Date now) const;

    // The title in menus and pickers, in the selected language; a custom duration shows its compact
    // form, an `until` its time of day ("HH:mm") in the process's time zone.
    QString menuTitle() const;

    // Compact text of a number of seconds ("45m", "1h 30m"), not localised. Left-over seconds are
    // dropped once minutes or hours show. NaN and negatives give "0s"; huge values saturate.
    static QString formatInterval(double seconds);
    // Minutes alone below an hour ("45m"), else hours and minutes ("1h 0m").
    static QString formatMinutes(qint64 minutes);

    // The next moment strictly after `now` at which the clock of `zone` shows the hour and minute of
    // `picked`. A time that a spring-forward gap skips resolves to the first moment after the gap;
    // a time that a fall-back repeats counts at both of its moments.
    static Date resolveTargetTime(Date picked, Date now, const QTimeZone& zone);
    // The next moment strictly after `now` at which the clock of `zone` shows `hour`:`minute`, by
    // the same rules; absent for dates outside the calendar's range.
    static std::optional<Date> nextWallTime(int hour, int minute, Date now, const QTimeZone& zone);

    // The longest custom duration a session may be started with: ten years. Longer ones, and ones
    // that are no positive finite number of seconds, would overflow the date arithmetic of the
    // countdown and the interval texts, so every place that takes a custom duration from the user
    // or from outside refuses them.
    static constexpr double kLongestCustomSeconds = 10 * 365.25 * 86400;
    static bool isAcceptableCustomSeconds(double seconds);

    static Duration decode(const JsonValue& json);
    QJsonValue encode() const;

    // Same case and, for `custom` and `until`, numerically equal payloads: a NaN payload never equals
    // itself and -0 equals +0.
    constexpr bool operator==(const Duration& other) const
    {
        return m_kind == other.m_kind && m_payload == other.m_payload;
    }

private:
    explicit constexpr Duration(Kind kind, double payload = 0.0)
        : m_kind(kind)
        , m_payload(payload)
    {
    }

    Kind m_kind;
    // Seconds for `custom`, seconds since 2001 for `until`, zero otherwise.
    double m_payload;
};

template <>
struct RawStringEnumCases<Duration::Kind> {
    static constexpr const char* typeName = "Duration";
    static constexpr std::array names{"fifteenMinutes", "thirtyMinutes", "oneHour",    "twoHours", "fourHours",
                                      "eightHours",     "twelveHours",   "indefinite", "custom",   "until"};
};

size_t qHash(const Duration& duration, size_t seed = 0) noexcept;

} // namespace quelvar
