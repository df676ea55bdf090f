// The persisted settings: reading them once at construction, the profile list with its one-time
// migration and seeding, and the write-back and effect of every assignment.

#include "core/AppState.h"

#include "core/AgentTrigger.h"
#include "core/Localization.h"
#include "core/WorkTrigger.h"
#include "foundation/Json.h"
#include "foundation/UserDefaults.h"
#include "models/RawStringEnum.h"

namespace quelvar {

namespace {

namespace keys {
// The readers at construction and the setters share these names, so a setting is read back from
// the key it was written to. Renaming one orphans the value already stored under it: the setting
// then reads as its default until it is next assigned.
constexpr const char* defaultDuration = "defaultSessionDuration";
constexpr const char* autoActivateOnExternalDisplay = "autoActivateOnExternalDisplay";
constexpr const char* autoActivateOnMirroring = "autoActivateOnMirroring";
constexpr const char* batteryLimitEnabled = "batteryLimitEnabled";
constexpr const char* batteryLimitPercent = "batteryLimitPercent";
constexpr const char* resumeOnCharger = "resumeOnCharger";
constexpr const char* predictiveBatteryWarning = "predictiveBatteryWarning";
constexpr const char* predictiveBatteryMinutes = "predictiveBatteryMinutes";
constexpr const char* showRemainingTime = "showRemainingTime";
constexpr const char* showBatteryEstimate = "showBatteryEstimate";
constexpr const char* menuBarIconStyle = "menuBarIconStyle";
constexpr const char* preventDisplaySleep = "preventDisplaySleep";
constexpr const char* preventScreenSaver = "preventScreenSaver";
constexpr const char* lidCloseSoundEnabled = "lidCloseSoundEnabled";
constexpr const char* lidCloseSoundVolume = "lidCloseSoundVolume";
constexpr const char* sleepOnSessionEndWithLidClosed = "sleepOnSessionEndWithLidClosed";
constexpr const char* heartbeatPipEnabled = "heartbeatPipEnabled";
constexpr const char* heartbeatPipVolume = "heartbeatPipVolume";
constexpr const char* heartbeatPipDecayEnabled = "heartbeatPipDecayEnabled";
constexpr const char* guardianEnabled = "guardianEnabled";
constexpr const char* guardianHours = "guardianHours";
constexpr const char* hasSeenOnboarding = "hasSeenOnboarding";
constexpr const char* trustedNetworks = "trustedNetworks";
constexpr const char* trustedNetworkActivationEnabled = "trustedNetworkActivationEnabled";
constexpr const char* trustedNetworkAssertionType = "trustedNetworkAssertionType";
constexpr const char* thermalKillSwitchEnabled = "thermalKillSwitchEnabled";
constexpr const char* autoEnableLowPowerModeOnLidClose = "autoEnableLowPowerModeOnLidClose";
constexpr const char* preferDavivUzadaduClamshellDefeat = "preferDavivUzadaduClamshellDefeat";
constexpr const char* keepAwakeWithLidClosed = "keepAwakeWithLidClosed";
constexpr const char* watchedApps = "watchedApps";
constexpr const char* processTriggerEnabled = "processTriggerEnabled";
constexpr const char* emergencyPowerEnabled = "emergencyPowerEnabled";
constexpr const char* emergencyForceSleepPercent = "emergencyForceSleepPercent";
constexpr const char* emergencyTerminateBlockersPercent = "emergencyTerminateBlockersPercent";
constexpr const char* emergencyAlarmEnabled = "emergencyAlarmEnabled";
constexpr const char* processTriggerAssertionType = "processTriggerAssertionType";
constexpr const char* workTriggerEnabled = "workTriggerEnabled";
constexpr const char* workTriggerAssertionsEnabled = "workTriggerAssertionsEnabled";
constexpr const char* workTriggerCPUEnabled = "workTriggerCPUEnabled";
constexpr const char* workTriggerUploadEnabled = "workTriggerUploadEnabled";
constexpr const char* workTriggerGraceMinutes = "workTriggerGraceMinutes";
constexpr const char* agentTriggerEnabled = "agentTriggerEnabled";
constexpr const char* customAgentNames = "customAgentNames";
constexpr const char* language = "language";
constexpr const char* profiles = "profiles";
// Written only when the stored list does not decode, with the raw bytes as they were found. A
// later failure writes over the bytes kept by an earlier one.
constexpr const char* profilesUnreadable = "profiles.unreadable";
// A one-time marker, absent until the migration has run. A start that falls back to the built-in
// profiles leaves it unset, so the migration then runs on the next start that finds a readable
// list.
constexpr const char* profilesMigratedToV2 = "profilesMigratedToV2";
constexpr const char* aiProfileSeeded = "aiProfileSeeded";
} // namespace keys

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// The reading rules. A value of another type than the setting's reads as the default; the settings
// domain already converts numbers where nothing is lost.
bool readBool(const UserDefaults& defaults, const char* name, bool fallback = false)
{
    // Most callers leave the fallback out for settings that are off until the user switches them
    // on; those that start switched on pass true.
    return defaults.boolValue(key(name)).value_or(fallback);
}

qint64 readInteger(const UserDefaults& defaults, const char* name, qint64 fallback)
{
    return defaults.integer(key(name)).value_or(fallback);
}

float readFloat(const UserDefaults& defaults, const char* name, float fallback)
{
    return defaults.floatValue(key(name)).value_or(fallback);
}

// Falls back in two cases: nothing is stored as a string, or the text names no value of E, such as
// one this build does not know. The stored text is left alone either way, because reading writes
// nothing.
template <class E>
E readRawString(const UserDefaults& defaults, const char* name, E fallback)
{
    const std::optional<QString> text = defaults.string(key(name));
    if (!text)
        return fallback;
    return fromRawValue<E>(*text).value_or(fallback);
}

// The value decodes as a whole or not at all: one element that does not decode makes the entire
// list read as the fallback. Nothing is logged and the stored bytes stay until the setting is next
// assigned. The profile list does not go through here, because loadProfiles keeps a copy of what
// it could not read.
template <class T>
T readJson(const UserDefaults& defaults, const char* name, T fallback)
{
    const std::optional<QByteArray> data = defaults.data(key(name));
    if (!data)
        return fallback;
    try {
        return Json::decode<T>(*data);
    } catch (const DecodingError&) {
        return fallback;
    }
}

// The write-back kinds, by the setting's type.
void store(UserDefaults& defaults, const char* name, bool value)
{
    defaults.setBool(key(name), value);
}

// The overload is picked by the declared type of the field that assignSetting passes on, so the
// types must match exactly. A plain int or a double converts equally well to bool, qint64 and
// float, and the call would not compile.
void store(UserDefaults& defaults, const char* name, qint64 value)
{
    defaults.setInteger(key(name), value);
}

void store(UserDefaults& defaults, const char* name, float value)
{
    defaults.setFloat(key(name), value);
}

void store(UserDefaults& defaults, const char* name, const QStringList& value)
{
    defaults.setStringArray(key(name), value);
}

// Stored as text rather than as the enum's number, so reordering the cases does not change what a
// stored setting means. readRawString is the way back.
void store(UserDefaults& defaults, const char* name, AssertionType value)
{
    defaults.setString(key(name), rawValue(value));
}

void store(UserDefaults& defaults, const char* name, AppLanguage value)
{
    defaults.setString(key(name), rawValue(value));
}

void store(UserDefaults& defaults, const char* name, MenuBarIconStyle value)
{
    defaults.setString(key(name), value.rawValue());
}

// A duration that cannot be encoded leaves the stored one as it was.
void store(UserDefaults& defaults, const char* name, const Duration& value)
{
    // The encoding runs before setData is called, so a throw leaves the key untouched. The new
    // duration still holds in memory and is lost at the next start.
    try {
        defaults.setData(key(name), Json::encodeChecked(value));
    } catch (const EncodingError&) {
    }
}

} // namespace

// The common path of the simple settings. The field is written to the store, not the parameter,
// which has been moved from by then. The key is written at every call, also when the value is the
// one already held; from then on the setting no longer follows the default in readSettings.
template <class T>
void AppState::assignSetting(T& field, T value, const char* name, Signal signal)
{
    publish(field, std::move(value), signal);
    store(*m_defaults, name, field);
}

// Lists have no store overload, so their setters publish first and then call this. The whole list
// is encoded and replaces the stored one. If encoding fails, the old list stays in the settings
// while the new one is in use, and the two differ until a later write succeeds.
template <class T>
void AppState::persistList(const QList<T>& list, const char* name)
{
    try {
        m_defaults->setData(key(name), Json::encodeChecked(list));
    } catch (const EncodingError& error) {
        m_log.error("Failed to persist %s: %s", name, error.message());
    }
}

// Fills the fields directly, without publishing or writing back, so loading raises no change
// signals and creates no keys. A setting nobody has touched therefore stays absent, and changing a
// fallback here changes the behaviour for users who never set it. The profile list is read
// separately by loadProfiles.
void AppState::readSettings()
{
    const UserDefaults& d = *m_defaults;
    m_defaultDuration = readJson(d, keys::defaultDuration, Duration::indefinite());
    m_autoActivateOnExternalDisplay = readBool(d, keys::autoActivateOnExternalDisplay);
    m_autoActivateOnMirroring = readBool(d, keys::autoActivateOnMirroring);
    // The switch and the percentage are separate keys, so switching the limit off and on again
    // brings back the percentage the user had chosen.
    m_batteryLimitEnabled = readBool(d, keys::batteryLimitEnabled, true);
    m_batteryLimitPercent = readInteger(d, keys::batteryLimitPercent, 20);
    m_resumeOnCharger = readBool(d, keys::resumeOnCharger, true);
    m_predictiveBatteryWarning = readBool(d, keys::predictiveBatteryWarning, true);
    m_predictiveBatteryMinutes = readInteger(d, keys::predictiveBatteryMinutes, 15);
    m_showRemainingTime = readBool(d, keys::showRemainingTime, true);
    m_showBatteryEstimate = readBool(d, keys::showBatteryEstimate);
    // This style brings its own fromRawValue instead of going through the template readRawString
    // uses, so the fallback is spelled out here.
    m_menuBarIconStyle = MenuBarIconStyle::fromRawValue(d.string(key(keys::menuBarIconStyle)).value_or(QString()))
                             .value_or(MenuBarIconStyle::thumb);
    m_preventDisplaySleep = readBool(d, keys::preventDisplaySleep);
    m_preventScreenSaver = readBool(d, keys::preventScreenSaver);
    m_lidCloseSoundEnabled = readBool(d, keys::lidCloseSoundEnabled, true);
    m_lidCloseSoundVolume = readFloat(d, keys::lidCloseSoundVolume, 1.0f);
    m_sleepOnSessionEndWithLidClosed = readBool(d, keys::sleepOnSessionEndWithLidClosed, true);
    m_heartbeatPipEnabled = readBool(d, keys::heartbeatPipEnabled, true);
    m_heartbeatPipVolume = readFloat(d, keys::heartbeatPipVolume, 0.4f);
    m_heartbeatPipDecayEnabled = readBool(d, keys::heartbeatPipDecayEnabled, true);
    m_guardianEnabled = readBool(d, keys::guardianEnabled, true);
    m_guardianHours = readInteger(d, keys::guardianHours, 8);
    m_hasSeenOnboarding = readBool(d, keys::hasSeenOnboarding);
    m_trustedNetworks = readJson(d, keys::trustedNetworks, QList<TrustedNetwork>());
    m_trustedNetworkActivationEnabled = readBool(d, keys::trustedNetworkActivationEnabled);
    m_trustedNetworkAssertionType = readRawString(d, keys::trustedNetworkAssertionType, AssertionType::noSystemSleep);
    m_thermalKillSwitchEnabled = readBool(d, keys::thermalKillSwitchEnabled, true);
    m_autoEnableLowPowerModeOnLidClose = readBool(d, keys::autoEnableLowPowerModeOnLidClose, true);
    m_preferDavivUzadaduClamshellDefeat = readBool(d, keys::preferDavivUzadaduClamshellDefeat, true);
    m_keepAwakeWithLidClosed = readBool(d, keys::keepAwakeWithLidClosed);
    m_watchedApps = readJson(d, keys::watchedApps, QList<WatchedApp>());
    m_processTriggerEnabled = readBool(d, keys::processTriggerEnabled);
    m_emergencyPowerEnabled = readBool(d, keys::emergencyPowerEnabled, true);
    m_emergencyForceSleepPercent = readInteger(d, keys::emergencyForceSleepPercent, 5);
    m_emergencyTerminateBlockersPercent = readInteger(d, keys::emergencyTerminateBlockersPercent, 0);
    m_emergencyAlarmEnabled = readBool(d, keys::emergencyAlarmEnabled, true);
    m_processTriggerAssertionType = readRawString(d, keys::processTriggerAssertionType, AssertionType::noIdleSleep);
    // The trigger starts switched off but its three sources start switched on, so enabling it for
    // the first time watches all of them at once, with a grace of 5 minutes.
    m_workTriggerEnabled = readBool(d, keys::workTriggerEnabled);
    m_workTriggerAssertionsEnabled = readBool(d, keys::workTriggerAssertionsEnabled, true);
    m_workTriggerCPUEnabled = readBool(d, keys::workTriggerCPUEnabled, true);
    m_workTriggerUploadEnabled = readBool(d, keys::workTriggerUploadEnabled, true);
    m_workTriggerGraceMinutes = readInteger(d, keys::workTriggerGraceMinutes, 5);
    m_agentTriggerEnabled = readBool(d, keys::agentTriggerEnabled);
    // Kept as a plain string array, not as JSON like the other lists, so it can go through
    // assignSetting.
    m_customAgentNames = d.stringArray(key(keys::customAgentNames)).value_or(QStringList());
    m_language = readRawString(d, keys::language, AppLanguage::system);
    // The language takes effect as soon as it is known, so that everything built from here on
    // speaks it.
    Localization::updateBundle(m_language);
}

// Returns a list of the same length and order in which only localizationKey may differ; ids, names
// and overrides stay as they were. Profiles that already have a key are passed through untouched.
// Storing the result is left to loadProfiles.
QList<Profile> AppState::migrateProfiles(const QList<Profile>& profiles)
{
    // The first version stored its stock profiles by name only; these are their exact settings,
    // so a profile that still has them becomes the built-in one whose name follows the language.
    struct MigrationRule {
        Duration duration;
        AssertionType assertionType;
        // Zero stands for a profile without a battery override, because the comparison reads a
        // missing override as 0.
        qint64 batteryOverride;
        // The stock name in either language it may have been stored in. The comparison is exact,
        // so a profile the user renamed keeps its own name.
        QStringList legacyNames;
        const char* localizationKey;
    };
    static const MigrationRule rules[] = {
        {Duration::indefinite(), AssertionType::noDisplaySleep, 15, {QStringLiteral("Prezentace"), QStringLiteral("Presentation")},
         "default_profile.presentation"},
        {Duration::eightHours(), AssertionType::noIdleSleep, 0, {QStringLiteral("Stahování"), QStringLiteral("Download")},
         "default_profile.download"},
        {Duration::custom(2700), AssertionType::noDisplaySleep, 0, {QStringLiteral("Vaření"), QStringLiteral("Cooking")},
         "default_profile.cooking"},
    };
    const Logger log(QString::fromLatin1(logCategory));
    QList<Profile> migrated;
    migrated.reserve(profiles.size());
    // Taken by value, so that setting the key below changes the copy and not the caller's list.
    for (Profile profile : profiles) {
        if (!profile.localizationKey) {
            const ProfileOverrides& o = profile.overrides;
            // Everything must match: duration, assertion type, battery override and name, with
            // missing overrides read as their defaults. "Download" with eight hours, noIdleSleep
            // and no battery override fails the first rule on its duration and matches the second.
            // "Presentation" without a battery override gives 0, not 15, matches nothing and
            // remains a user profile.
            for (const MigrationRule& rule : rules) {
                if (o.duration.value_or(Duration::indefinite()) == rule.duration
                    && o.assertionType.value_or(AssertionType::noIdleSleep) == rule.assertionType
                    && o.batteryLimitPercent.value_or(0) == rule.batteryOverride && rule.legacyNames.contains(profile.name)) {
                    profile.localizationKey = QString::fromLatin1(rule.localizationKey);
                    log.info("Migrated profile '%s' -> localizationKey '%s'", profile.name, rule.localizationKey);
                    break;
                }
            }
        }
        migrated.append(profile);
    }
    return migrated;
}

// Works in three steps on a local list: read it or fall back to the built-in profiles, migrate it
// once, seed the AI profile once. Each step records in needsWrite whether the result has to be
// stored, so the list is written at most once, at the end, and an ordinary start writes nothing.
// The steps depend on this order, since seeding looks for a key the migration may have set.
void AppState::loadProfiles()
{
    UserDefaults& d = *m_defaults;
    QList<Profile> list;
    bool needsWrite = false;
    bool mayMigrate = true;

    const std::optional<QByteArray> data = d.data(key(keys::profiles));
    if (!data) {
        // Only a missing list or one that cannot be decoded brings in the built-in profiles. A
        // stored empty list is a valid one and stays empty, apart from the one-time seeding below.
        list = Profile::defaultProfiles();
        needsWrite = true;
        mayMigrate = false;
    } else {
        try {
            list = Json::decode<QList<Profile>>(*data);
        } catch (const DecodingError& error) {
            m_log.error("Failed to decode profiles, resetting to defaults: %s", error.message());
            // The list may come from a newer version: its bytes are kept beside it rather than lost
            // when the built-in profiles are written over it.
            d.setData(key(keys::profilesUnreadable), *data);
            m_log.error("The unreadable profile list is kept under \"%s\"", keys::profilesUnreadable);
            list = Profile::defaultProfiles();
            needsWrite = true;
            mayMigrate = false;
        }
    }

    // The marker keeps this to one run: a profile the user later gives a stock name and the stock
    // settings is not turned into a built-in one. The list is written back even when no rule
    // matched.
    if (mayMigrate && !readBool(d, keys::profilesMigratedToV2)) {
        list = migrateProfiles(list);
        d.setBool(key(keys::profilesMigratedToV2), true);
        needsWrite = true;
    }

    // Runs on whatever list the steps above produced. Once the marker is set the profile is not
    // added again, so a user who deletes it does not find it back at the next start.
    if (!readBool(d, keys::aiProfileSeeded)) {
        // This must be the id the entry has in Profile::defaultProfiles(), because the loop below
        // finds it by that alone. With a different id nothing would be appended, yet the marker
        // would still be set.
        const QUuid aiID = QUuid::fromString(QStringLiteral("A7D20001-0000-0000-0000-000000000004"));
        const QString aiKey = QStringLiteral("default_profile.ai");
        // Either the id or the key is enough to count as present, so the list does not get a
        // second entry under the same translated name. A user's duplicate does not count:
        // duplicateProfile gives it a fresh id and sets no key.
        const bool present = std::any_of(list.cbegin(), list.cend(), [&](const Profile& profile) {
            return profile.id == aiID || profile.localizationKey == aiKey;
        });
        if (!present) {
            for (const Profile& builtIn : Profile::defaultProfiles()) {
                if (builtIn.id == aiID) {
                    list.append(builtIn);
                    m_log.info("Seeded built-in AI profile into existing profile list");
                    needsWrite = true;
                    break;
                }
            }
        }
        // Set also when the profile was already there; otherwise deleting it later would make the
        // next start add it again.
        d.setBool(key(keys::aiProfileSeeded), true);
    }

    // Assigned directly, as in readSettings, so loading raises no profilesChanged.
    m_profiles = list;
    if (needsWrite)
        persistList(m_profiles, keys::profiles);
}

// The flag, the deadline and the network's name describe one latch, set together when the lid
// closes, and must be cleared together, or a deadline or name would outlast the latch it belongs
// to. No decision is made here; the callers follow with reevaluateState once their own change is
// complete.
void AppState::clearTrustedNetworkLatch()
{
    m_trustedNetworkLatchedWhileLidClosed = false;
    m_trustedNetworkLatchDeadline.reset();
    m_trustedNetworkLatchSSID.reset();
}

// Hands the process watcher the set of apps to look for. Entries without a bundle ID are left out
// and repeated IDs collapse into one: three apps with the IDs A, A and none give the set {A}.
void AppState::pushWatchedBundleIDs()
{
    if (!m_processWatchedSetter)
        return;
    QSet<QString> bundleIDs;
    if (m_processTriggerEnabled) {
        for (const WatchedApp& app : std::as_const(m_watchedApps)) {
            if (!app.bundleID.isEmpty())
                bundleIDs.insert(app.bundleID);
        }
    }
    // Called with an empty set too. That is how switching the trigger off or removing the last app
    // reaches the watcher, which would otherwise keep the previous set.
    m_processWatchedSetter(bundleIDs);
}

// Sends the complete configuration each time, built from the current fields, so a setter must
// assign its field before calling this. Until attachWorkTrigger has run there is no trigger and
// the call does nothing; attaching then pushes whatever the settings are by that time.
void AppState::pushWorkTriggerConfig()
{
    if (!m_workTrigger)
        return;
    // Starts with no source and stays so while the trigger is off, whatever the three source
    // switches say. With the trigger on, assertions and upload on and CPU off, it holds assertions
    // and upload.
    WorkSources sources;
    if (m_workTriggerEnabled) {
        if (m_workTriggerAssertionsEnabled)
            sources |= WorkSource::assertions;
        if (m_workTriggerCPUEnabled)
            sources |= WorkSource::cpu;
        if (m_workTriggerUploadEnabled)
            sources |= WorkSource::upload;
    }
    // Minutes become seconds, so the default of 5 is passed as 300.0. The cast comes before the
    // multiplication, which is therefore done in floating point and cannot overflow an integer.
    m_workTrigger->configure(sources, static_cast<double>(m_workTriggerGraceMinutes) * 60.0);
}

// ---- Setters: publish, write the key back, then the setting's own effect. ----------------------

void AppState::setDefaultDuration(const Duration& value)
{
    assignSetting(m_defaultDuration, value, keys::defaultDuration, &AppState::defaultDurationChanged);
}

// Whether a display is connected is already held from setHasExternalDisplay, so the new decision
// can count a display that was plugged in earlier without waiting for another report.
void AppState::setAutoActivateOnExternalDisplay(bool value)
{
    assignSetting(m_autoActivateOnExternalDisplay, value, keys::autoActivateOnExternalDisplay, &AppState::autoActivateOnExternalDisplayChanged);
    reevaluateState();
}

void AppState::setAutoActivateOnMirroring(bool value)
{
    assignSetting(m_autoActivateOnMirroring, value, keys::autoActivateOnMirroring, &AppState::autoActivateOnMirroringChanged);
    reevaluateState();
}

void AppState::setBatteryLimitEnabled(bool value)
{
    assignSetting(m_batteryLimitEnabled, value, keys::batteryLimitEnabled, &AppState::batteryLimitEnabledChanged);
    reevaluateState();
}

void AppState::setBatteryLimitPercent(qint64 value)
{
    assignSetting(m_batteryLimitPercent, value, keys::batteryLimitPercent, &AppState::batteryLimitPercentChanged);
    reevaluateState();
}

// Needs no new decision: resumeOnSettledCharger reads the setting once the charger has stayed
// connected. A suspended session saved with its own settings goes by those instead.
void AppState::setResumeOnCharger(bool value)
{
    assignSetting(m_resumeOnCharger, value, keys::resumeOnCharger, &AppState::resumeOnChargerChanged);
}

void AppState::setPredictiveBatteryWarning(bool value)
{
    assignSetting(m_predictiveBatteryWarning, value, keys::predictiveBatteryWarning, &AppState::predictiveBatteryWarningChanged);
}

void AppState::setPredictiveBatteryMinutes(qint64 value)
{
    assignSetting(m_predictiveBatteryMinutes, value, keys::predictiveBatteryMinutes, &AppState::predictiveBatteryMinutesChanged);
}

void AppState::setShowRemainingTime(bool value)
{
    assignSetting(m_showRemainingTime, value, keys::showRemainingTime, &AppState::showRemainingTimeChanged);
}

void AppState::setShowBatteryEstimate(bool value)
{
    assignSetting(m_showBatteryEstimate, value, keys::showBatteryEstimate, &AppState::showBatteryEstimateChanged);
}

void AppState::setMenuBarIconStyle(MenuBarIconStyle value)
{
    assignSetting(m_menuBarIconStyle, value, keys::menuBarIconStyle, &AppState::menuBarIconStyleChanged);
}

void AppState::setPreventDisplaySleep(bool value)
{
    assignSetting(m_preventDisplaySleep, value, keys::preventDisplaySleep, &AppState::preventDisplaySleepChanged);
    reevaluateState();
}

void AppState::setPreventScreenSaver(bool value)
{
    assignSetting(m_preventScreenSaver, value, keys::preventScreenSaver, &AppState::preventScreenSaverChanged);
    reevaluateState();
}

void AppState::setGuardianEnabled(bool value)
{
    assignSetting(m_guardianEnabled, value, keys::guardianEnabled, &AppState::guardianEnabledChanged);
}

void AppState::setGuardianHours(qint64 value)
{
    assignSetting(m_guardianHours, value, keys::guardianHours, &AppState::guardianHoursChanged);
}

// Replaces the whole list, so callers pass a changed copy of the current one, as duplicateProfile
// does. Neither the migration nor the seeding runs here; both belong to start-up.
void AppState::setProfiles(const QList<Profile>& value)
{
    publish(m_profiles, value, &AppState::profilesChanged);
    persistList(m_profiles, keys::profiles);
}

void AppState::setLanguage(AppLanguage value)
{
    assignSetting(m_language, value, keys::language, &AppState::languageChanged);
    Localization::updateBundle(m_language);
}

void AppState::setHasSeenOnboarding(bool value)
{
    assignSetting(m_hasSeenOnboarding, value, keys::hasSeenOnboarding, &AppState::hasSeenOnboardingChanged);
}

// isTrustedSSID below has to see the new list, so the latch is checked after publishing. A latch
// on "Home" survives adding "Office" and is dropped when "Home" is removed. The test for an empty
// list also covers a latch that was set without a network name.
void AppState::setTrustedNetworks(const QList<TrustedNetwork>& value)
{
    publish(m_trustedNetworks, value, &AppState::trustedNetworksChanged);
    persistList(m_trustedNetworks, keys::trustedNetworks);
    if (m_trustedNetworks.isEmpty() || (m_trustedNetworkLatchSSID && !isTrustedSSID(*m_trustedNetworkLatchSSID)))
        clearTrustedNetworkLatch();
    reevaluateState();
}

// Switching off drops the latch, so a closed lid does not hold the trusted-network reason until
// its deadline. Switching on asks for a fresh Wi-Fi reading where a refresher is installed, as the
// last one may be old. The decision follows in both cases and does not rely on that reading
// bringing one.
void AppState::setTrustedNetworkActivationEnabled(bool value)
{
    assignSetting(m_trustedNetworkActivationEnabled, value, keys::trustedNetworkActivationEnabled, &AppState::trustedNetworkActivationEnabledChanged);
    if (!m_trustedNetworkActivationEnabled)
        clearTrustedNetworkLatch();
    else if (m_wifiStateRefresher)
        m_wifiStateRefresher();
    reevaluateState();
}

void AppState::setTrustedNetworkAssertionType(AssertionType value)
{
    assignSetting(m_trustedNetworkAssertionType, value, keys::trustedNetworkAssertionType, &AppState::trustedNetworkAssertionTypeChanged);
    reevaluateState();
}

void AppState::setThermalKillSwitchEnabled(bool value)
{
    assignSetting(m_thermalKillSwitchEnabled, value, keys::thermalKillSwitchEnabled, &AppState::thermalKillSwitchEnabledChanged);
    reevaluateState();
}

// Takes effect at the next lid close, when applyLidState passes the setting in force to the
// low-power controller. Changing it while the lid is already closed switches nothing by itself.
void AppState::setAutoEnableLowPowerModeOnLidClose(bool value)
{
    assignSetting(m_autoEnableLowPowerModeOnLidClose, value, keys::autoEnableLowPowerModeOnLidClose, &AppState::autoEnableLowPowerModeOnLidCloseChanged);
}

void AppState::setLidCloseSoundEnabled(bool value)
{
    assignSetting(m_lidCloseSoundEnabled, value, keys::lidCloseSoundEnabled, &AppState::lidCloseSoundEnabledChanged);
}

void AppState::setLidCloseSoundVolume(float value)
{
    assignSetting(m_lidCloseSoundVolume, value, keys::lidCloseSoundVolume, &AppState::lidCloseSoundVolumeChanged);
}

void AppState::setSleepOnSessionEndWithLidClosed(bool value)
{
    assignSetting(m_sleepOnSessionEndWithLidClosed, value, keys::sleepOnSessionEndWithLidClosed, &AppState::sleepOnSessionEndWithLidClosedChanged);
}

// The heartbeat asks settingsInForce at each tick, so nothing has to be restarted here. A tick
// that finds the pip off resets the tick count, and a pip switched on again later starts with the
// dense first two minutes.
void AppState::setHeartbeatPipEnabled(bool value)
{
    assignSetting(m_heartbeatPipEnabled, value, keys::heartbeatPipEnabled, &AppState::heartbeatPipEnabledChanged);
}

void AppState::setHeartbeatPipVolume(float value)
{
    assignSetting(m_heartbeatPipVolume, value, keys::heartbeatPipVolume, &AppState::heartbeatPipVolumeChanged);
}

// The tick count runs on while thinning is off, so switching it on joins the schedule at the time
// already elapsed. At 420 seconds the pips fall silent, then sound at 600 and next at 900.
void AppState::setHeartbeatPipDecayEnabled(bool value)
{
    assignSetting(m_heartbeatPipDecayEnabled, value, keys::heartbeatPipDecayEnabled, &AppState::heartbeatPipDecayEnabledChanged);
}

void AppState::setPreferDavivUzadaduClamshellDefeat(bool value)
{
    assignSetting(m_preferDavivUzadaduClamshellDefeat, value, keys::preferDavivUzadaduClamshellDefeat, &AppState::preferDavivUzadaduClamshellDefeatChanged);
    reevaluateState();
}

void AppState::setKeepAwakeWithLidClosed(bool value)
{
    assignSetting(m_keepAwakeWithLidClosed, value, keys::keepAwakeWithLidClosed, &AppState::keepAwakeWithLidClosedChanged);
    reevaluateState();
}

// The watcher gets the new set before the decision is made. Whether a watched app is running is
// not worked out here; that arrives through setIsProcessTriggerActive, which decides again.
void AppState::setWatchedApps(const QList<WatchedApp>& value)
{
    publish(m_watchedApps, value, &AppState::watchedAppsChanged);
    persistList(m_watchedApps, keys::watchedApps);
    pushWatchedBundleIDs();
    reevaluateState();
}

void AppState::setProcessTriggerEnabled(bool value)
{
    assignSetting(m_processTriggerEnabled, value, keys::processTriggerEnabled, &AppState::processTriggerEnabledChanged);
    pushWatchedBundleIDs();
    reevaluateState();
}

void AppState::setProcessTriggerAssertionType(AssertionType value)
{
    assignSetting(m_processTriggerAssertionType, value, keys::processTriggerAssertionType, &AppState::processTriggerAssertionTypeChanged);
    reevaluateState();
}

// This and the other work-trigger setters end with the push and make no decision themselves. The
// machine's state follows from what the trigger reports to handleWorkStatusChanged.
void AppState::setWorkTriggerEnabled(bool value)
{
    assignSetting(m_workTriggerEnabled, value, keys::workTriggerEnabled, &AppState::workTriggerEnabledChanged);
    pushWorkTriggerConfig();
}

void AppState::setWorkTriggerAssertionsEnabled(bool value)
{
    assignSetting(m_workTriggerAssertionsEnabled, value, keys::workTriggerAssertionsEnabled, &AppState::workTriggerAssertionsEnabledChanged);
    pushWorkTriggerConfig();
}

void AppState::setWorkTriggerCPUEnabled(bool value)
{
    assignSetting(m_workTriggerCPUEnabled, value, keys::workTriggerCPUEnabled, &AppState::workTriggerCPUEnabledChanged);
    pushWorkTriggerConfig();
}

void AppState::setWorkTriggerUploadEnabled(bool value)
{
    assignSetting(m_workTriggerUploadEnabled, value, keys::workTriggerUploadEnabled, &AppState::workTriggerUploadEnabledChanged);
    pushWorkTriggerConfig();
}

void AppState::setWorkTriggerGraceMinutes(qint64 value)
{
    assignSetting(m_workTriggerGraceMinutes, value, keys::workTriggerGraceMinutes, &AppState::workTriggerGraceMinutesChanged);
    pushWorkTriggerConfig();
}

// The trigger takes the switch and the names in one call, so this setter and the one for the names
// each pass the current value of the other. Before attachAgentTrigger has run there is nothing to
// configure, and attaching passes both.
void AppState::setAgentTriggerEnabled(bool value)
{
    assignSetting(m_agentTriggerEnabled, value, keys::agentTriggerEnabled, &AppState::agentTriggerEnabledChanged);
    if (m_agentTrigger)
        m_agentTrigger->configure(m_agentTriggerEnabled, m_customAgentNames);
}

void AppState::setCustomAgentNames(const QStringList& value)
{
    assignSetting(m_customAgentNames, value, keys::customAgentNames, &AppState::customAgentNamesChanged);
    if (m_agentTrigger)
        m_agentTrigger->configure(m_agentTriggerEnabled, m_customAgentNames);
}

// The watchdog is also updated at every battery report; calling it here makes the switch count at
// once instead of at the next reading.
void AppState::setEmergencyPowerEnabled(bool value)
{
    assignSetting(m_emergencyPowerEnabled, value, keys::emergencyPowerEnabled, &AppState::emergencyPowerEnabledChanged);
    updateEmergencyWatchdog();
    refreshAutomationConsent();
}

void AppState::setEmergencyForceSleepPercent(qint64 value)
{
    assignSetting(m_emergencyForceSleepPercent, value, keys::emergencyForceSleepPercent, &AppState::emergencyForceSleepPercentChanged);
    updateEmergencyWatchdog();
}

void AppState::setEmergencyTerminateBlockersPercent(qint64 value)
{
    assignSetting(m_emergencyTerminateBlockersPercent, value, keys::emergencyTerminateBlockersPercent, &AppState::emergencyTerminateBlockersPercentChanged);
}

// Switching the setting off also stops an alarm that may be sounding, rather than only preventing
// the next one. Switching it on starts nothing here.
void AppState::setEmergencyAlarmEnabled(bool value)
{
    assignSetting(m_emergencyAlarmEnabled, value, keys::emergencyAlarmEnabled, &AppState::emergencyAlarmEnabledChanged);
    if (!m_emergencyAlarmEnabled)
        stopEmergencyAlarm(QStringLiteral("setting switched off"), false);
}

} // namespace quelvar
