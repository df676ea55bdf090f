#include "models/Duration.h"

#include "foundation/IntegerConversion.h"
#include "foundation/LocalizedText.h"

#include <QDateTime>

#include <algorithm>

namespace quelvar {

namespace {

constexpr qint64 kSecondsPerDay = 86400;

// Seconds of the fixed presets, by case position.
constexpr std::array<double, 7> kPresetSeconds{900, 1800, 3600, 7200, 14400, 28800, 43200};

QDateTime unixSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// The moments (Unix seconds) at which the clock of `zone` reads `wall`, a wall-clock time written as
// seconds since 1970 as if it were UTC. Normally one; two when a fall-back repeats the time. None
// when a spring-forward skips it: then the moment the gap ends, the first time that exists after it.
//
// Qt resolves a skipped or repeated local time one fixed way, so the candidates are computed from
// the zone's offsets instead: an offset that is in force near the time yields a moment, and the
// moment counts when the zone really has that offset there.
QList<qint64> momentsShowingWallTime(const QTimeZone& zone, qint64 wall)
{
    // Offsets never exceed a day, so two days either side hold every offset that can apply.
    const QDateTime from = unixSeconds(wall - 2 * kSecondsPerDay);
    const QDateTime to = unixSeconds(wall + 2 * kSecondsPerDay);
    const QTimeZone::OffsetDataList transitions = zone.hasTransitions() ? zone.transitions(from, to)
                                                                        : QTimeZone::OffsetDataList();
    QList<int> offsets{zone.offsetFromUtc(from), zone.offsetFromUtc(to)};
    for (const QTimeZone::OffsetData& transition : transitions)
        offsets.append(transition.offsetFromUtc);

    QList<qint64> moments;
    for (const int offset : std::as_const(offsets)) {
        const qint64 moment = wall - offset;
        if (zone.offsetFromUtc(unixSeconds(moment)) == offset && !moments.contains(moment))
            moments.append(moment);
    }
    if (!moments.isEmpty())
        return moments;

    for (const QTimeZone::OffsetData& transition : transitions) {
        const qint64 at = transition.atUtc.toSecsSinceEpoch();
        const int before = zone.offsetFromUtc(unixSeconds(at - 1));
        if (at + before <= wall && wall < at + transition.offsetFromUtc)
            return {at};
    }
    return {};
}

} // namespace

std::optional<double> Duration::customSeconds() const
{
    return m_kind == Kind::custom ? std::optional<double>(m_payload) : std::nullopt;
}

std::optional<Date> Duration::untilDate() const
{
    return m_kind == Kind::until ? std::optional<Date>(Date(m_payload)) : std::nullopt;
}

QList<Duration> Duration::menuPresets()
{
    return {fifteenMinutes(), thirtyMinutes(), oneHour(), twoHours(),
            fourHours(),      eightHours(),    twelveHours(), indefinite()};
}

std::optional<double> Duration::timeInterval(Date now) const
{
    switch (m_kind) {
    case Kind::indefinite:
        return std::nullopt;
    case Kind::custom:
        return m_payload;
    case Kind::until: {
        const double remaining = m_payload - now.timeIntervalSinceReferenceDate();
        // Written so that NaN, too, has nothing left.
        return remaining > 0 ? remaining : 0.0;
    }
    default:
        return kPresetSeconds[static_cast<std::size_t>(m_kind)];
    }
}

QString Duration::menuTitle() const
{
    switch (m_kind) {
    case Kind::fifteenMinutes:
        return L(QStringLiteral("duration.15min"));
    case Kind::thirtyMinutes:
        return L(QStringLiteral("duration.30min"));
    case Kind::oneHour:
        return L(QStringLiteral("duration.1h"));
    case Kind::twoHours:
        return L(QStringLiteral("duration.2h"));
    case Kind::fourHours:
        return L(QStringLiteral("duration.4h"));
    case Kind::eightHours:
        return L(QStringLiteral("duration.8h"));
    case Kind::twelveHours:
        return L(QStringLiteral("duration.12h"));
    case Kind::indefinite:
        return L(QStringLiteral("duration.indefinite"));
    case Kind::custom:
        return formatInterval(m_payload);
    case Kind::until:
        break;
    }
    const QString time = Date(m_payload).toQDateTime().toLocalTime().toString(QStringLiteral("HH:mm"));
    return L(QStringLiteral("duration.until"), time);
}

QString Duration::formatInterval(double seconds)
{
    // A stored custom duration reaches this unchecked: NaN and negatives show nothing left, huge
    // values saturate.
    const qint64 total = seconds > 0 ? IntegerConversion::saturated(seconds) : 0;

    const qint64 hours = total / 3600;
    const qint64 rest = total - hours * 3600;
    const qint64 minutes = rest / 60;
    if (total < 3600)
        return rest < 60 ? QStringLiteral("%1s").arg(total) : QStringLiteral("%1m").arg(minutes);
    return rest < 60 ? QStringLiteral("%1h").arg(hours) : QStringLiteral("%1h %2m").arg(hours).arg(minutes);
}

QString Duration::formatMinutes(qint64 minutes)
{
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

std::optional<Date> Duration::nextWallTime(int hour, int minute, Date now, const QTimeZone& requestedZone)
{
    const QTimeZone zone = requestedZone.isValid() ? requestedZone : QTimeZone::utc();
    const QDateTime nowInZone = now.toQDateTime().toTimeZone(zone);
    const QTime time(hour, minute);
    if (!nowInZone.isValid() || !time.isValid())
        return std::nullopt;
    // The wall-clock day of `now` can hold the answer, else the next; the days around them cover
    // zones whose fall-back crosses midnight.
    std::optional<Date> earliest;
    for (int day = -1; day <= 2; ++day) {
        const qint64 wall = QDateTime(nowInZone.date().addDays(day), time, Qt::UTC).toSecsSinceEpoch();
        for (const qint64 moment : momentsShowingWallTime(zone, wall)) {
            const Date candidate = Date::fromUnixTime(static_cast<double>(moment));
            if (candidate > now && (!earliest || candidate < *earliest))
                earliest = candidate;
        }
    }
    return earliest;
}

Date Duration::resolveTargetTime(Date picked, Date now, const QTimeZone& requestedZone)
{
    const QTimeZone zone = requestedZone.isValid() ? requestedZone : QTimeZone::utc();
    const QDateTime pickedInZone = picked.toQDateTime().toTimeZone(zone);

    if (pickedInZone.isValid()) {
        if (const std::optional<Date> next = nextWallTime(pickedInZone.time().hour(), pickedInZone.time().minute(), now, zone))
            return *next;
    }

    // Only reached with dates outside the calendar's range.
    if (picked > now)
        return picked;
    const QDateTime nextDay = pickedInZone.addDays(1);
    return nextDay.isValid() ? Date::fromQDateTime(nextDay) : picked + kSecondsPerDay;
}

bool Duration::isAcceptableCustomSeconds(double seconds)
{
    // Written so that NaN fails too.
    return seconds > 0 && seconds <= kLongestCustomSeconds;
}

Duration Duration::decode(const JsonValue& json)
{
    const JsonObject object = json.toObject();
    // Keys that name no case are ignored; of the case keys there must be exactly one.
    QJsonObject caseKeys;
    for (auto entry = object.raw().begin(); entry != object.raw().end(); ++entry) {
        if (fromRawValue<Kind>(entry.key()))
            caseKeys.insert(entry.key(), entry.value());
    }
    const auto [name, payload] = JsonObject(caseKeys, object.codingPath()).singleCase();
    const Kind kind = *fromRawValue<Kind>(name);
    const JsonObject fields = payload.toObject();
    switch (kind) {
    case Kind::custom:
        return custom(fields.decode<double>(QStringLiteral("_0")));
    case Kind::until:
        return until(fields.decode<Date>(QStringLiteral("_0")));
    default:
        return Duration(kind);
    }
}

QJsonValue Duration::encode() const
{
    QJsonObject fields;
    if (m_kind == Kind::custom || m_kind == Kind::until)
        fields.insert(QStringLiteral("_0"), m_payload);
    return QJsonObject{{rawValue(m_kind), fields}};
}

size_t qHash(const Duration& duration, size_t seed) noexcept
{
    const auto position = static_cast<int>(duration.kind());
    if (const std::optional<double> seconds = duration.customSeconds())
        return qHashMulti(seed, position, *seconds == 0.0 ? 0.0 : *seconds);
    if (const std::optional<Date> date = duration.untilDate())
        return qHashMulti(seed, position, *date);
    return ::qHash(position, seed);
}

} // namespace quelvar
