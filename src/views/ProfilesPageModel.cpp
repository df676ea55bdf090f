/*
 * Computes what the Profiles page shows on demand from two sources, the followed state object and
 * the profile id selected in the navigation, and turns the page's commands into calls on that
 * state. Most getters go through selectedProfile(), where an empty result stands for the defaults.
 * Derived values are not cached: a change in the state or the selection emits the one signal
 * changed, and the bindings read the getters again. Commands that edit profiles take a copy of the
 * list, alter it, hand it back with setProfiles() and then adjust the selection where needed. The
 * sheet name is separate, with its own signal.
 */
#include "views/ProfilesPageModel.h"

#include "core/AppState.h"
#include "foundation/LocalizedText.h"
#include "foundation/Logger.h"
#include "services/DavivUzadaduServiceProtocol.h"
#include "models/ProfileSettingsSection.h"
#include "views/SettingsNavigation.h"

#include <algorithm>

namespace quelvar {

namespace {

const Logger& log()
{
    static const Logger logger(QStringLiteral("Settings"));
    return logger;
}

// The names setSheet() accepts. A new sheet has to be added here as well as in the page, or
// requests for it are logged and dropped.
const QStringList& sheetNames()
{
    static const QStringList names{QString(), QStringLiteral("new"), QStringLiteral("rename"), QStringLiteral("compare")};
    return names;
}

} // namespace

// The callback captures this, so the observation is held in a member and must not outlive the
// model. It goes through setSheet(), so a request while the new-profile sheet is already open
// emits nothing.
ProfilesPageModel::ProfilesPageModel(QObject* parent)
    : QObject(parent)
{
    // The sidebar's add-profile button: the new-profile sheet, whatever is open.
    m_newProfileRequests = NotificationObservation(
        NotificationCenter::shared(),
        NotificationCenter::shared().addObserver(QString::fromLatin1(newProfileNotification),
                                                 [this](const Notification&) { setSheet(QStringLiteral("new")); }));
}

QObject* ProfilesPageModel::state() const
{
    return m_state.data();
}

void ProfilesPageModel::setState(QObject* state)
{
    // The callback passed here is what turns later changes in the state into changed. A false
    // result ends the call without a signal.
    if (!m_state.follow(state, log(), "The profiles page", this, [this] { refresh(); }))
        return;
    // Both signals are needed: stateChanged covers only the state property, while the values
    // computed from it are bound to changed.
    Q_EMIT stateChanged();
    Q_EMIT changed();
}

void ProfilesPageModel::setNavigation(SettingsNavigation* navigation)
{
    if (navigation == m_navigation)
        return;
    // Without this the previous navigation, if it still lives, would go on triggering refreshes.
    // On the first call the stored connection is empty and disconnecting it does nothing.
    disconnect(m_navigationConnection);
    m_navigation = navigation;
    if (m_navigation)
        m_navigationConnection = connect(m_navigation, &SettingsNavigation::selectedProfileIDChanged, this, &ProfilesPageModel::refresh);
    Q_EMIT navigationChanged();
    Q_EMIT changed();
}

// Looks the selected id up in the state's list and returns a copy, so altering the result changes
// nothing stored. No navigation, no state, no selection and an id missing from the list all give
// an empty result, which callers treat as the defaults.
std::optional<Profile> ProfilesPageModel::selectedProfile() const
{
    const SettingsNavigation* const navigation = m_navigation;
    const std::optional<QUuid> selected = navigation ? navigation->selectedProfileID() : std::nullopt;
    if (!m_state || !selected)
        return std::nullopt;
    for (const Profile& profile : m_state->profiles()) {
        if (profile.id == *selected)
            return profile;
    }
    return std::nullopt;
}

// Goes through the lookup instead of passing on the navigation's id, so an id that no profile has
// any more reads as the defaults here, in step with title() and isProfile().
QString ProfilesPageModel::profileId() const
{
    const std::optional<Profile> profile = selectedProfile();
    return profile ? SettingsNavigation::idText(profile->id) : QString();
}

QString ProfilesPageModel::title() const
{
    const std::optional<Profile> profile = selectedProfile();
    return profile ? profile->displayName() : L(QStringLiteral("profile.inheritance.default"));
}

QString ProfilesPageModel::counter() const
{
    return L(isProfile() ? QStringLiteral("profile.inheritance.child") : QStringLiteral("profile.inheritance.base"));
}

QString ProfilesPageModel::subtitle() const
{
    return L(isProfile() ? QStringLiteral("profile.inheritance.profile_note") : QStringLiteral("profile.inheritance.default_note"));
}

int ProfilesPageModel::ownCount() const
{
    const std::optional<Profile> profile = selectedProfile();
    if (!profile)
        return 0;
    // Only offered settings are counted. An override kept for a setting this machine is not
    // offered stays out, which keeps summaryText()'s subtraction from going below zero.
    const QList<ProfileSetting> offered = offeredSettings();
    return int(std::count_if(offered.cbegin(), offered.cend(), [&](const ProfileSetting& setting) { return setting.isOverridden(profile->overrides); }));
}

// Splits the offered settings into own and inherited: with 8 offered and 3 overridden the text
// gets 3 and 5. For the defaults it gets 0 and 8.
QString ProfilesPageModel::summaryText() const
{
    const int own = ownCount();
    return L(QStringLiteral("profile.inheritance.count"), own, int(offeredSettings().size()) - own);
}

bool ProfilesPageModel::selectedIsRunning() const
{
    // The session check has to come first. With no session and an empty active profile id, the
    // comparison below would find two empty optionals equal and report the defaults as running.
    if (!m_state || !m_state->activeSessionSettings())
        return false;
    const std::optional<Profile> profile = selectedProfile();
    // An empty optional stands for the defaults on both sides: a session without a profile matches
    // only when no profile is shown, and a profile's session only when the ids are equal.
    return m_state->activeProfileID() == (profile ? std::optional(profile->id) : std::nullopt);
}

QString ProfilesPageModel::startStopTitle() const
{
    return L(selectedIsRunning() ? QStringLiteral("profile.inheritance.stop") : QStringLiteral("profile.inheritance.start"));
}

bool ProfilesPageModel::hasBattery() const
{
    return m_state && m_state->batteryState().hasBattery;
}

// The one list behind the counts, the comparison and resetAll(), so they agree on what is offered.
// Without a state hasBattery() is false, and the list is the one for a machine without a battery.
QList<ProfileSetting> ProfilesPageModel::offeredSettings() const
{
    return ProfileSetting::offered(hasBattery());
}

bool ProfilesPageModel::sleepControlNeedsInstallation() const
{
    return m_state && m_state->davivUzadadu().needsInstallation();
}

QVariantList ProfilesPageModel::sections() const
{
    QVariantList entries;
    for (const ProfileSettingsSection& section : ProfileSettingsSection::offered(hasBattery()))
        entries.append(QVariantMap{{QStringLiteral("value"), section.rawValue()}, {QStringLiteral("text"), section.title()}});
    return entries;
}

QString ProfilesPageModel::deleteMessage() const
{
    return L(QStringLiteral("settings.delete_profile_message"), title());
}

QString ProfilesPageModel::resetMessage() const
{
    // Searches all settings, not just the offered ones, for an override this machine is not
    // offered. Those are what resetAll() leaves in place, so the two must keep using the same
    // test.
    const std::optional<Profile> profile = selectedProfile();
    const bool keepsHidden = profile && std::any_of(ProfileSetting::allCases().cbegin(), ProfileSetting::allCases().cend(),
        [&](const ProfileSetting& setting) { return setting.isOverridden(profile->overrides) && !setting.isOffered(hasBattery()); });
    return L(keepsHidden ? QStringLiteral("profile.inheritance.reset_note_kept") : QStringLiteral("profile.inheritance.reset_note"));
}

bool ProfilesPageModel::hasSession() const
{
    return m_state && m_state->activeSessionSettings().has_value();
}

QString ProfilesPageModel::sessionName() const
{
    // Also ensures that m_state is set for the dereference below.
    if (!hasSession())
        return L(QStringLiteral("profile.inheritance.no_session"));
    // A manual session has no name of its own: it runs the defaults.
    return L(QStringLiteral("profile.inheritance.running"),
             m_state->activeSessionName().value_or(L(QStringLiteral("profile.inheritance.default"))));
}

bool ProfilesPageModel::hasPendingChanges() const
{
    return m_state && m_state->hasPendingSessionChanges();
}

QString ProfilesPageModel::dockNote() const
{
    // With no state this is false too, so the lines below can rely on m_state.
    if (!hasPendingChanges())
        return L(QStringLiteral("profile.inheritance.snapshot_note"));
    const std::optional<SessionSettings> edited = m_state->editedActiveSessionSettings();
    const std::optional<SessionSettings> running = m_state->activeSessionSettings();
    // A changed duration takes precedence over other pending changes, since applying it affects
    // the countdown. Going from one hour to two gives the restart note, from one hour to
    // indefinite the indefinite note; if only another setting differs, the general note at the end
    // is used.
    if (edited && running && edited->duration != running->duration) {
        return L(edited->duration.kind() == Duration::Kind::indefinite ? QStringLiteral("profile.inheritance.pending_indefinite")
                                                                       : QStringLiteral("profile.inheritance.pending_restart"));
    }
    return L(QStringLiteral("profile.inheritance.pending"));
}

// Without a state the result is a default-constructed SessionSettings. Otherwise the profile's
// overrides are resolved against the current defaults, so an edit to the defaults shows in each
// value the profile inherits.
SessionSettings ProfilesPageModel::effectiveSettings() const
{
    if (!m_state)
        return {};
    const SessionSettings defaults = m_state->defaultSessionSettings();
    const std::optional<Profile> profile = selectedProfile();
    return profile ? profile->overrides.resolved(defaults) : defaults;
}

bool ProfilesPageModel::runningValueChanged(ProfileSetting setting) const
{
    // A true result implies that m_state is set, which the next line needs.
    if (!selectedIsRunning())
        return false;
    const std::optional<SessionSettings> running = m_state->activeSessionSettings();
    return running && setting.valueText(*running) != setting.valueText(effectiveSettings());
}

QVariantList ProfilesPageModel::comparisonRows() const
{
    QVariantList rows;
    if (!m_state)
        return rows;
    const SessionSettings defaults = m_state->defaultSessionSettings();
    const SessionSettings effective = effectiveSettings();
    const std::optional<SessionSettings> running = m_state->activeSessionSettings();
    const std::optional<Profile> profile = selectedProfile();
    // One row per offered setting, in the order offered. For the defaults the tag stays empty and
    // the default and selected texts are the same.
    for (const ProfileSetting& setting : offeredSettings()) {
        QString tag;
        if (profile) {
            tag = L(setting.isOverridden(profile->overrides) ? QStringLiteral("profile.inheritance.own")
                                                             : QStringLiteral("profile.inheritance.from_default"));
        }
        // The page reads these values by key, so renaming one means changing the page too. The
        // running text is filled in whichever entry is shown, with a dash when there is no
        // session, but the changed flag can be true only for the running entry.
        rows.append(QVariantMap{
            {QStringLiteral("setting"), setting.rawValue()},
            {QStringLiteral("title"), setting.title()},
            {QStringLiteral("defaultText"), setting.valueText(defaults)},
            {QStringLiteral("selectedText"), setting.valueText(effective)},
            {QStringLiteral("tag"), tag},
            {QStringLiteral("runningText"), running ? setting.valueText(*running) : QString(QChar(0x2014))},
            {QStringLiteral("changed"), runningValueChanged(setting)},
        });
    }
    return rows;
}

void ProfilesPageModel::setSheet(const QString& sheet)
{
    // Checked before anything is stored, so m_sheet holds only names from sheetNames().
    if (!sheetNames().contains(sheet)) {
        log().error("Unknown profiles sheet %s", sheet);
        return;
    }
    if (sheet == m_sheet)
        return;
    m_sheet = sheet;
    Q_EMIT sheetChanged();
}

void ProfilesPageModel::startStop()
{
    if (!m_state)
        return;
    // toggle() is called only when this entry's own session runs, so here it acts as stop. If
    // another entry's session is running, the code goes on to start this one.
    if (selectedIsRunning()) {
        m_state->toggle();
        return;
    }
    if (const std::optional<Profile> profile = selectedProfile())
        m_state->activateProfile(*profile);
    else
        m_state->activateManualSession(m_state->defaultDuration(), true);
}

void ProfilesPageModel::saveProfile(const QVariant& value)
{
    if (!m_state)
        return;
    // Converting an unsuitable variant would yield a default-constructed Profile, which would then
    // be stored as if the user had made it.
    if (!value.canConvert<Profile>()) {
        log().error("The profile editor delivered no profile");
        return;
    }
    const Profile profile = value.value<Profile>();
    QList<Profile> profiles = m_state->profiles();
    const auto found = std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.id == profile.id; });
    if (found != profiles.end())
        *found = profile;
    else
        profiles.append(profile);
    // Stored before it is selected: a new id is not in the list until now, and selecting it
    // earlier would make the page fall back to the defaults.
    m_state->setProfiles(profiles);
    select(profile.id);
    setSheet(QString());
}

void ProfilesPageModel::duplicate()
{
    const std::optional<Profile> profile = selectedProfile();
    if (!m_state || !profile)
        return;
    // Selects the copy by the id the state returns for it, so the page moves from the source
    // profile to the duplicate. With the defaults shown there is nothing to copy, and the guard
    // above returns.
    select(m_state->duplicateProfile(*profile).id);
}

void ProfilesPageModel::deleteSelected()
{
    // Takes the id straight from the navigation, not from selectedProfile(), so a selection whose
    // profile is already gone is cleared too.
    const SettingsNavigation* const navigation = m_navigation;
    const std::optional<QUuid> selected = navigation ? navigation->selectedProfileID() : std::nullopt;
    if (!m_state || !selected)
        return;
    const QUuid id = *selected;
    QList<Profile> profiles = m_state->profiles();
    profiles.removeIf([&](const Profile& p) { return p.id == id; });
    m_state->setProfiles(profiles);
    // Between the two calls the selected id matches no profile, which the getters already read as
    // the defaults.
    select(std::nullopt);
}

void ProfilesPageModel::resetAll()
{
    const std::optional<Profile> profile = selectedProfile();
    if (!m_state || !profile)
        return;
    // Edits a copy of the list. Writing an empty value removes the override, so the setting
    // follows the defaults again, and nothing reaches the state until setProfiles().
    QList<Profile> profiles = m_state->profiles();
    for (Profile& p : profiles) {
        if (p.id != profile->id)
            continue;
        // Only what the page offers: a value kept for a setting this machine has no use for (the
        // lid's, on a profile brought from a laptop) is not the user's to see, so it stays.
        for (const ProfileSetting& setting : offeredSettings())
            setting.write(p.overrides, std::nullopt);
        break;
    }
    m_state->setProfiles(profiles);
}

void ProfilesPageModel::apply()
{
    if (m_state)
        m_state->applyProfileChangesToActiveSession();
}

// An empty id selects the defaults. The page refreshes through the navigation's
// selectedProfileIDChanged signal, not from here. Without a navigation this does nothing, and
// saveProfile() still stores its profile.
void ProfilesPageModel::select(const std::optional<QUuid>& id)
{
    if (m_navigation)
        m_navigation->setSelectedProfileID(id);
}

} // namespace quelvar
