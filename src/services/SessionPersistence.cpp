#include "services/SessionPersistence.h"

#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "foundation/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace quelvar {

SessionPersistence::SessionPersistence(UserDefaults& defaults, const Clock& clock)
    : m_defaults(defaults)
    , m_clock(clock)
{
}

template <class T>
void SessionPersistence::storeEncodedOrRemove(UserDefaults::Batch& record, const QString& key, const T& value,
                                              const char* fieldName) const
{
    try {
        record.setValue(key, UserDefaults::Value::fromData(Json::encodeChecked(value)));
    } catch (const EncodingError& error) {
        // Keeping the old value would pair it with the new timestamp, and a restore would apply the
        // previous session's value to this one.
        m_log.error("Failed to encode %s, removing stored value: %s", fieldName, error.message());
        record.remove(key);
    }
}

template <class T>
void SessionPersistence::storeIfEncodable(UserDefaults::Batch& record, const QString& key, const std::optional<T>& value)
{
    if (value) {
        try {
            record.setValue(key, UserDefaults::Value::fromData(Json::encodeChecked(*value)));
            return;
        } catch (const EncodingError&) {
        }
    }
    record.remove(key);
}

template <class T>
std::optional<T> SessionPersistence::decodeIfStored(const QString& key, const char* failureFormat) const
{
    const std::optional<QByteArray> data = m_defaults.data(key);
    if (!data)
        return std::nullopt;
    try {
        return Json::decode<T>(*data);
    } catch (const DecodingError& error) {
        if (failureFormat)
            m_log.error(failureFormat, error.message());
        return std::nullopt;
    }
}

void SessionPersistence::save(const SavedSession& session, const QString& timestampKey, const QString& durationKey,
                              const QString& reasonsKey, const QString& profileKey)
{
    using Value = UserDefaults::Value;
    // One batch: the record reaches the file whole, so a crash or a failed write never pairs this
    // timestamp with fields of an earlier session.
    UserDefaults::Batch record;
    const bool countsDown = session.duration && session.duration->customSeconds();
    if (!session.duration)
        record.remove(durationKey);
    else if (!countsDown)
        storeEncodedOrRemove(record, durationKey, *session.duration, "duration");

    storeEncodedOrRemove(record, reasonsKey, session.reasons, "reasons");

    if (session.profileID)
        record.setValue(profileKey, Value::fromString(Json::uuidString(*session.profileID)));
    else
        record.remove(profileKey);

    storeIfEncodable(record, timestampKey + settingsSuffix, session.settings);

    const QString profileNameKey = timestampKey + profileNameSuffix;
    if (session.profileName)
        record.setValue(profileNameKey, Value::fromString(*session.profileName));
    else
        record.remove(profileNameKey);

    storeIfEncodable(record, timestampKey + durationOverrideSuffix, session.durationOverride);

    // The session is saved on every decision and every heartbeat; a record that says what the
    // stored one says is not written again.
    if (m_defaults.date(timestampKey) && m_defaults.holds(record)
        && (!countsDown || endsAsStored(session, timestampKey, durationKey)))
        return;
    record.setValue(timestampKey, Value::fromDate(session.timestamp));
    // Written with the timestamp only, so a record that says nothing new costs no write.
    if (const std::optional<QByteArray> boot = bootDating(session.timestamp))
        record.setValue(timestampKey + bootSuffix, Value::fromData(*boot));
    else
        record.remove(timestampKey + bootSuffix);
    if (countsDown)
        storeEncodedOrRemove(record, durationKey, *session.duration, "duration");
    m_defaults.apply(record);
    // The timestamp's moment on the continuous clock: a record may be dated before it is written.
    const double age = m_clock.now() - session.timestamp;
    if (std::isfinite(age))
        m_writtenAt.insert(timestampKey, WrittenAt{session.timestamp, m_clock.continuousNow().advanced(-age)});
    else
        m_writtenAt.remove(timestampKey);
}

std::optional<QByteArray> SessionPersistence::bootDating(Date timestamp) const
{
    const QString boot = m_clock.bootIdentity();
    const double age = m_clock.now() - timestamp;
    if (boot.isEmpty() || !std::isfinite(age))
        return std::nullopt;
    const QJsonObject dating{{QStringLiteral("boot"), boot},
                             {QStringLiteral("continuous"), m_clock.continuousNow().advanced(-age).seconds()},
                             {QStringLiteral("timestamp"), timestamp.timeIntervalSinceReferenceDate()}};
    return QJsonDocument(dating).toJson(QJsonDocument::Compact);
}

std::optional<ContinuousInstant> SessionPersistence::storedDating(const QString& timestampKey, Date stored) const
{
    // The wall timestamp is stored to the millisecond or better; the pair is one write.
    constexpr double kSameTimestamp = 0.001;
    const std::optional<QByteArray> data = m_defaults.data(timestampKey + bootSuffix);
    if (!data)
        return std::nullopt;
    const QJsonObject dating = QJsonDocument::fromJson(*data).object();
    const QJsonValue boot = dating.value(QStringLiteral("boot"));
    const QJsonValue continuous = dating.value(QStringLiteral("continuous"));
    const QJsonValue timestamp = dating.value(QStringLiteral("timestamp"));
    if (!boot.isString() || !continuous.isDouble() || !timestamp.isDouble()) {
        m_log.error("Ignoring an unreadable boot dating of %s; the wall clock dates the record", timestampKey);
        return std::nullopt;
    }
    const QString thisBoot = m_clock.bootIdentity();
    if (thisBoot.isEmpty() || boot.toString() != thisBoot
        || !(std::fabs(timestamp.toDouble() - stored.timeIntervalSinceReferenceDate()) < kSameTimestamp))
        return std::nullopt;
    const ContinuousInstant dated = ContinuousInstant::fromSeconds(continuous.toDouble());
    // Later than now on the same boot is no reading of this clock.
    if (!std::isfinite(continuous.toDouble()) || dated > m_clock.continuousNow())
        return std::nullopt;
    return dated;
}

Date SessionPersistence::timestampInTime(const QString& timestampKey, Date stored) const
{
    // The wall clock and the continuous clock drift apart by a hair; only a clock that was set
    // moves the timestamp.
    constexpr double kSetClockThreshold = 1.0;
    std::optional<ContinuousInstant> dated;
    if (const auto written = m_writtenAt.constFind(timestampKey); written != m_writtenAt.cend() && written->timestamp == stored)
        dated = written->dated;
    else
        dated = storedDating(timestampKey, stored);
    if (!dated)
        return stored;
    const Date inTime = m_clock.now() - m_clock.continuousNow().secondsSince(*dated);
    return std::fabs(inTime - stored) > kSetClockThreshold ? inTime : stored;
}

bool SessionPersistence::endsAsStored(const SavedSession& session, const QString& timestampKey, const QString& durationKey) const
{
    // The time left is stored with the moment it was read, so the record names the countdown's end
    // however old it is: a fresher pair naming the same end adds nothing a restore would use. The
    // time left is read on the countdown's one-second tick, so the same end may differ by that much.
    constexpr double kTickTolerance = 2.0;
    const std::optional<Date> storedTimestamp = m_defaults.date(timestampKey);
    const std::optional<Duration> storedDuration = decodeIfStored<Duration>(durationKey);
    const std::optional<double> storedSeconds = storedDuration ? storedDuration->customSeconds() : std::nullopt;
    if (!storedTimestamp || !storedSeconds)
        return false;
    const Date storedEnd = *storedTimestamp + *storedSeconds;
    const Date end = session.timestamp + *session.duration->customSeconds();
    return std::fabs(end - storedEnd) < kTickTolerance;
}

std::optional<SessionPersistence::SavedSession> SessionPersistence::load(const QString& timestampKey,
                                                                         const QString& durationKey,
                                                                         const QString& reasonsKey,
                                                                         const QString& profileKey) const
{
    const std::optional<Date> timestamp = m_defaults.date(timestampKey);
    if (!timestamp)
        return std::nullopt;

    SavedSession session;
    session.timestamp = timestampInTime(timestampKey, *timestamp);
    session.duration = decodeIfStored<Duration>(durationKey, "Failed to decode saved duration, discarding: %s");
    session.reasons = decodeIfStored<QList<ActivationReason>>(reasonsKey,
                                                              "Failed to decode saved reasons, defaulting to .manual: %s")
                          .value_or(QList<ActivationReason>{ActivationReason::manual});

    // Records of an older form named the profile instead of giving its id.
    if (const std::optional<QString> profile = m_defaults.string(profileKey)) {
        if (const std::optional<QUuid> id = Json::parseUuid(*profile))
            session.profileID = id;
        else
            session.legacyProfileName = profile;
    }

    session.settings = decodeIfStored<SessionSettings>(timestampKey + settingsSuffix);
    session.profileName = m_defaults.string(timestampKey + profileNameSuffix);
    session.durationOverride = decodeIfStored<Duration>(timestampKey + durationOverrideSuffix);
    return session;
}

std::optional<SessionPersistence::SavedSession> SessionPersistence::loadActiveSession()
{
    const std::optional<SavedSession> session = load(activeTimestampKey, activeDurationKey, activeReasonsKey,
                                                     activeProfileKey);
    if (!session || !hasExpired(*session))
        return session;
    clearActiveSession();
    return std::nullopt;
}

bool SessionPersistence::hasExpired(const SavedSession& session) const
{
    if (!session.duration)
        return false;
    const Date now = m_clock.now();
    switch (session.duration->kind()) {
    case Duration::Kind::indefinite:
        return false;
    case Duration::Kind::until:
        return !(*session.duration->untilDate() > now);
    default:
        return session.timestamp + *session.duration->timeInterval(now) < now;
    }
}

void SessionPersistence::clearActiveSession()
{
    clear(activeTimestampKey, activeDurationKey, activeReasonsKey, activeProfileKey);
}

void SessionPersistence::clearSuspendedSession()
{
    clear(suspendedTimestampKey, suspendedDurationKey, suspendedReasonsKey, suspendedProfileKey);
}

void SessionPersistence::clear(const QString& timestampKey, const QString& durationKey, const QString& reasonsKey,
                               const QString& profileKey)
{
    UserDefaults::Batch record;
    for (const QString& key : {timestampKey, durationKey, reasonsKey, profileKey, timestampKey + settingsSuffix,
                               timestampKey + profileNameSuffix, timestampKey + durationOverrideSuffix,
                               timestampKey + bootSuffix})
        record.remove(key);
    m_defaults.apply(record);
    m_writtenAt.remove(timestampKey);
}

} // namespace quelvar
