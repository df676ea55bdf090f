#pragma once

#include "foundation/Clock.h"
#include "foundation/Date.h"
#include "foundation/Logger.h"
#include "foundation/UserDefaults.h"
#include "models/ActivationReason.h"
#include "models/Duration.h"
#include "models/SessionSettings.h"

#include <QHash>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quelvar {

// Keeps two session records in the settings domain: the active session, so that a keep-awake
// session survives a relaunch, and the suspended session, so that a session a battery or heat limit
// stopped can be resumed. Each record is seven keys: four base keys and three formed by appending a
// suffix to its timestamp key, saved and cleared together as one batch of the settings domain.
//
// Nothing throws. An unreadable value degrades field by field (no duration, reasons [manual], the
// optional parts absent); only a missing timestamp, or one that is not a date, makes the whole record
// absent. A value that cannot be encoded removes its key, so a record never pairs a new timestamp
// with a field left over from an earlier session.
//
// The record is dated by the wall clock, as earlier versions read it and as a restart after a
// reboot needs (the monotonic clocks begin again at boot). Beside it, under the timestamp key's
// ".boot", it is dated on the continuous clock together with the boot's identity and the wall
// timestamp it belongs to; earlier versions do not read that key. Read back on the same boot,
// while the program runs or after a restart, a record gives its timestamp as it was in time, so
// a countdown keeps its end however the wall clock was set meanwhile; after a reboot, or when
// the ".boot" key belongs to another timestamp (an earlier version wrote the record since), the
// wall clock dates it alone.
class SessionPersistence final {
public:
    struct SavedSession {
        // When the record was saved; the active record's expiry is measured from it.
        Date timestamp;
        std::optional<Duration> duration;
        QList<ActivationReason> reasons;
        std::optional<QUuid> profileID;
        // A profile named by its name, as older records stored it; filled only when loading.
        std::optional<QString> legacyProfileName;
        std::optional<SessionSettings> settings;
        // The profile's display name at the time of saving.
        std::optional<QString> profileName;
        // A duration chosen for this session over the settings' own.
        std::optional<Duration> durationOverride;

        bool operator==(const SavedSession&) const = default;
    };

    static constexpr QLatin1StringView activeTimestampKey{"activeSession.timestamp"};
    static constexpr QLatin1StringView activeDurationKey{"activeSession.duration"};
    static constexpr QLatin1StringView activeReasonsKey{"activeSession.reasons"};
    // Holds the profile's id; the name lives under the timestamp key's ".profileName".
    static constexpr QLatin1StringView activeProfileKey{"activeSession.profileName"};

    static constexpr QLatin1StringView suspendedTimestampKey{"suspendedSession.timestamp"};
    static constexpr QLatin1StringView suspendedDurationKey{"suspendedSession.duration"};
    static constexpr QLatin1StringView suspendedReasonsKey{"suspendedSession.reasons"};
    static constexpr QLatin1StringView suspendedProfileKey{"suspendedSession.profileName"};

    // Appended to a family's timestamp key.
    static constexpr QLatin1StringView settingsSuffix{".settings"};
    static constexpr QLatin1StringView profileNameSuffix{".profileName"};
    static constexpr QLatin1StringView durationOverrideSuffix{".durationOverride"};
    static constexpr QLatin1StringView bootSuffix{".boot"};

    // `clock` dates the records: its wall clock is stored, and its continuous clock keeps the age of
    // the records this object writes.
    SessionPersistence(UserDefaults& defaults, const Clock& clock);

    // Writes the record under the family of the four base keys; `legacyProfileName` is never written.
    // A record that says what the stored one says (the same fields, and a countdown to the same
    // end) leaves the stored one as it is, timestamp included, and costs no write.
    void save(const SavedSession& session, const QString& timestampKey, const QString& durationKey,
              const QString& reasonsKey, const QString& profileKey);
    // The record of that family, or absent when its timestamp is missing or not a date.
    std::optional<SavedSession> load(const QString& timestampKey, const QString& durationKey,
                                     const QString& reasonsKey, const QString& profileKey) const;

    // The active record unless it has run out; a record that has run out is removed.
    std::optional<SavedSession> loadActiveSession();
    void clearActiveSession();
    void clearSuspendedSession();

private:
    // Stores the encoded value, or removes the key when it cannot be encoded, logging why.
    template <class T>
    void storeEncodedOrRemove(UserDefaults::Batch& record, const QString& key, const T& value,
                              const char* fieldName) const;
    // Stores the encoded value when present and encodable, else removes the key without a log line.
    template <class T>
    static void storeIfEncodable(UserDefaults::Batch& record, const QString& key, const std::optional<T>& value);
    // The decoded value of a data key; absent when the key holds no data or it does not decode.
    template <class T>
    std::optional<T> decodeIfStored(const QString& key, const char* failureFormat = nullptr) const;

    void clear(const QString& timestampKey, const QString& durationKey, const QString& reasonsKey,
               const QString& profileKey);
    bool hasExpired(const SavedSession& session) const;
    // Whether the countdown of `session` ends when the stored record's does.
    bool endsAsStored(const SavedSession& session, const QString& timestampKey, const QString& durationKey) const;
    // The timestamp of a record written on this boot under `timestampKey`, as far back from now
    // on the wall clock as it is in time; any other timestamp as stored.
    Date timestampInTime(const QString& timestampKey, Date stored) const;
    // The ".boot" value for a record dated `timestamp`; absent when the boot cannot be told.
    std::optional<QByteArray> bootDating(Date timestamp) const;
    // When on the continuous clock of this boot the record stored as `stored` was dated; absent
    // when its ".boot" value is missing, unreadable, of another boot or of another timestamp.
    std::optional<ContinuousInstant> storedDating(const QString& timestampKey, Date stored) const;

    // A family's timestamp as this object last wrote it, and the same moment on the continuous clock.
    struct WrittenAt {
        Date timestamp;
        ContinuousInstant dated;
    };

    UserDefaults& m_defaults;
    const Clock& m_clock;
    QHash<QString, WrittenAt> m_writtenAt;
    Logger m_log{QStringLiteral("SessionPersistence")};
};

} // namespace quelvar
