#include "services/SessionPersistence.h"

#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "foundation/UserDefaults.h"

namespace quelvar {

SessionPersistence::SessionPersistence(UserDefaults& defaults, const Clock& clock)
    : m_defaults(defaults)
    , m_clock(clock)
{
}

template <class T>
void SessionPersistence::storeEncodedOrRemove(const QString& key, const T& value, const char* fieldName)
{
    try {
        m_defaults.setData(key, Json::encodeChecked(value));
    } catch (const EncodingError& error) {
        // Keeping the old value would pair it with the new timestamp, and a restore would apply the
        // previous session's value to this one.
        m_log.error("Failed to encode %s, removing stored value: %s", fieldName, error.message());
        m_defaults.remove(key);
    }
}

template <class T>
void SessionPersistence::storeIfEncodable(const QString& key, const std::optional<T>& value)
{
    if (value) {
        try {
            m_defaults.setData(key, Json::encodeChecked(*value));
            return;
        } catch (const EncodingError&) {
        }
    }
    m_defaults.remove(key);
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
    m_defaults.setDate(timestampKey, session.timestamp);

    if (session.duration)
        storeEncodedOrRemove(durationKey, *session.duration, "duration");
    else
        m_defaults.remove(durationKey);

    storeEncodedOrRemove(reasonsKey, session.reasons, "reasons");

    if (session.profileID)
        m_defaults.setString(profileKey, Json::uuidString(*session.profileID));
    else
        m_defaults.remove(profileKey);

    storeIfEncodable(timestampKey + settingsSuffix, session.settings);

    const QString profileNameKey = timestampKey + profileNameSuffix;
    if (session.profileName)
        m_defaults.setString(profileNameKey, *session.profileName);
    else
        m_defaults.remove(profileNameKey);

    storeIfEncodable(timestampKey + durationOverrideSuffix, session.durationOverride);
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
    session.timestamp = *timestamp;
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
    for (const QString& key : {timestampKey, durationKey, reasonsKey, profileKey, timestampKey + settingsSuffix,
                               timestampKey + profileNameSuffix, timestampKey + durationOverrideSuffix})
        m_defaults.remove(key);
}

} // namespace quelvar
