/*
 * Turns the session settings of one group into list rows and turns edits of those rows back into
 * changes of the state object. For reading, current() gathers the defaults and a profile's
 * overrides, and makeRow() computes the roles from them. For writing, choose(), slide() and
 * reset() go through apply(), which edits a copy of the same records and stores what differs. The
 * rows then catch up through refresh(), which the followed state and the language notification
 * both call.
 */
#include "views/ProfileSettingsFieldsModel.h"

#include "core/AppState.h"
#include "core/Localization.h"
#include "foundation/IntegerConversion.h"
#include "foundation/LocalizedText.h"
#include "foundation/Logger.h"

#include <QUuid>

#include <algorithm>

namespace quelvar {

namespace {

const Logger& log()
{
    static const Logger logger(QStringLiteral("Views"));
    return logger;
}

// Volume leaves the switch for the last return, so the function ends with a name on every path.
QString controlName(ProfileSetting::Control control)
{
    switch (control) {
    case ProfileSetting::Control::choice:
        return QStringLiteral("choice");
    case ProfileSetting::Control::onOff:
        return QStringLiteral("onOff");
    case ProfileSetting::Control::number:
        return QStringLiteral("number");
    case ProfileSetting::Control::volume:
        break;
    }
    return QStringLiteral("volume");
}

// The position of the profile `id` names in `profiles`.
std::optional<qsizetype> positionOf(const QList<Profile>& profiles, const QString& id)
{
    const QUuid uuid = QUuid::fromString(id);
    // Text that is no UUID parses to the null id, which must not match a profile.
    if (uuid.isNull())
        return std::nullopt;
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        if (profiles[i].id == uuid)
            return i;
    }
    return std::nullopt;
}

// Volumes are held as float and whole-number settings as qint64; a value of another type has no
// slider position and reads as 0.
double sliderNumber(const ProfileSettingValue& value)
{
    if (const auto* volume = std::get_if<float>(&value))
        return double(*volume);
    if (const auto* number = std::get_if<qint64>(&value))
        return double(*number);
    return 0;
}

} // namespace

// The callback captures this object, so the observation is kept as a member alongside it.
ProfileSettingsFieldsModel::ProfileSettingsFieldsModel(QObject* parent)
    : QAbstractListModel(parent)
{
    // Texts are read again once the new table is in place, whatever order the state object
    // announces the switch in.
    NotificationCenter& center = NotificationCenter::shared();
    m_languageChanges = NotificationObservation(
        center, center.addObserver(QString::fromLatin1(Localization::languageChanged), [this](const Notification&) { refresh(); }));
}

QObject* ProfileSettingsFieldsModel::state() const
{
    return m_state.data();
}

void ProfileSettingsFieldsModel::setState(QObject* state)
{
    if (!m_state.follow(state, log(), "The settings editor", this, [this] { refresh(); }))
        return;
    Q_EMIT stateChanged();
    refresh();
}

void ProfileSettingsFieldsModel::setProfileId(const QString& id)
{
    if (id == m_profileId)
        return;
    m_profileId = id;
    Q_EMIT profileIdChanged();
    // The set of settings does not depend on the profile, so refresh() would keep the rows in
    // place. A full reset makes views start over for the other profile.
    rebuild();
}

void ProfileSettingsFieldsModel::setSection(const QString& section)
{
    if (section == m_section)
        return;
    m_section = section;
    // An unknown group is still taken over; settings() then yields an empty list and the editor
    // shows no rows.
    if (!ProfileSettingsSection::fromRawValue(section))
        log().error("Settings editor has no group %s", section);
    Q_EMIT sectionChanged();
    rebuild();
}

void ProfileSettingsFieldsModel::setHasBattery(bool hasBattery)
{
    if (hasBattery == m_hasBattery)
        return;
    m_hasBattery = hasBattery;
    Q_EMIT hasBatteryChanged();
    // refresh() compares the settings wanted now with those shown, so a group the battery does not
    // affect keeps its rows.
    refresh();
}

int ProfileSettingsFieldsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProfileSettingsFieldsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    // A role the row does not hold gives an invalid QVariant.
    return m_rows[index.row()].data.value(role);
}

QHash<int, QByteArray> ProfileSettingsFieldsModel::roleNames() const
{
    return {{SettingRole, "setting"},         {TitleRole, "title"},
            {ControlRole, "control"},         {CaptionRole, "caption"},
            {OwnRole, "own"},                 {ResetLabelRole, "resetLabel"},
            {OptionsRole, "options"},         {SelectedIndexRole, "selectedIndex"},
            {ValueTextRole, "valueText"},     {ShowsSliderRole, "showsSlider"},
            {SliderValueRole, "sliderValue"}, {SliderFromRole, "sliderFrom"},
            {SliderToRole, "sliderTo"},       {SliderStepRole, "sliderStep"},
            {SliderTextRole, "sliderText"},   {NoteRole, "note"}};
}

std::optional<ProfileSetting> ProfileSettingsFieldsModel::settingAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_rows[row].setting;
}

void ProfileSettingsFieldsModel::choose(int row, int option)
{
    // The option is interpreted against the row as it is shown, whose choices are the ones the
    // picker's entries were built from.
    apply(row, [&](ProfileInheritance& records, const Row& shown) {
        const ProfileSetting setting = shown.setting;
        // A numeric setting has picker entries only in a profile, 0 to inherit and 1 for a custom
        // value. Its number comes through slide(), and any other option is ignored.
        if (setting.isNumeric()) {
            if (records.isProfile() && (option == 0 || option == 1))
                records.setCustom(setting, option == 1);
            return;
        }
        // In a profile the first entry inherits.
        const int first = records.isProfile() ? 1 : 0;
        if (records.isProfile() && option == 0) {
            records.setOptionalValue(setting, std::nullopt);
            return;
        }
        // In a profile, option 3 is choice 2, because entry 0 inherits; in the defaults, option 3
        // is choice 3.
        const int position = option - first;
        if (position < 0 || position >= shown.choices.size()) {
            log().error("Settings editor: %s has no entry %lld", setting.rawValue(), qint64(option));
            return;
        }
        records.setValue(setting, shown.choices[position]);
    });
}

void ProfileSettingsFieldsModel::slide(int row, double value)
{
    // Settings with neither a volume nor a number control pass through unchanged, so apply()
    // stores nothing for them.
    apply(row, [&](ProfileInheritance& records, const Row& shown) {
        const ProfileSetting setting = shown.setting;
        if (setting.control() == ProfileSetting::Control::volume) {
            records.setValue(setting, static_cast<float>(std::clamp(value, 0.0, 1.0)));
        } else if (setting.control() == ProfileSetting::Control::number) {
            const ProfileSetting::SliderRange range = setting.sliderRange();
            const std::optional<qint64> whole = IntegerConversion::truncated(value);
            if (!whole) {
                log().error("Settings editor: %s cannot take the slider value", setting.rawValue());
                return;
            }
            // The fraction is cut before the range is applied: with a range of 5 to 95, 42.9
            // becomes 42 and 97.8 becomes 97, then 95.
            records.setValue(setting, std::clamp<qint64>(*whole, qint64(range.from), qint64(range.to)));
        }
    });
}

void ProfileSettingsFieldsModel::reset(int row)
{
    apply(row, [](ProfileInheritance& records, const Row& shown) { records.reset(shown.setting); });
}

// Overrides left empty stand for editing the defaults, while a present but blank set stands for a
// profile without values of its own. The other methods tell the two cases apart by this.
ProfileInheritance ProfileSettingsFieldsModel::current() const
{
    ProfileInheritance records{m_state ? m_state->defaultSessionSettings() : SessionSettings(), std::nullopt};
    if (isProfile()) {
        // A profile that is gone (or not yet stored) reads as inheriting everything.
        records.overrides = ProfileOverrides();
        if (m_state) {
            if (const std::optional<qsizetype> position = positionOf(m_state->profiles(), m_profileId))
                records.overrides = m_state->profiles()[*position].overrides;
        }
    }
    return records;
}

// Works on two copies of the records and compares them afterwards, so an edit that changes nothing
// writes nothing. The template takes each caller's lambda directly.
template <class Edit>
void ProfileSettingsFieldsModel::apply(int row, Edit&& edit)
{
    if (row < 0 || row >= m_rows.size()) {
        log().error("Settings editor has no row %lld", qint64(row));
        return;
    }
    if (!m_state) {
        log().error("Settings editor has no state object; the edit is dropped");
        return;
    }
    const ProfileInheritance before = current();
    ProfileInheritance after = before;
    // The edit is done with the row before anything is stored, because storing can bring a
    // refresh() that replaces entries of m_rows.
    edit(after, m_rows[row]);
    if (after.defaults != before.defaults)
        m_state->setDefaultSessionSettings(after.defaults);
    // Editing the defaults ends here, since the overrides are empty in both copies.
    if (after.overrides == before.overrides)
        return;
    // The list is fetched and searched again, so the overrides go into the profile's present
    // position and the other profiles are stored as they stand now.
    QList<Profile> profiles = m_state->profiles();
    const std::optional<qsizetype> position = positionOf(profiles, m_profileId);
    // Never into the defaults: an edit meant for a profile that is gone is dropped.
    if (!position) {
        log().error("Settings editor: profile %s is not in the list; the edit is dropped", m_profileId);
        return;
    }
    profiles[*position].overrides = *after.overrides;
    m_state->setProfiles(profiles);
}

QList<ProfileSetting> ProfileSettingsFieldsModel::settings() const
{
    const std::optional<ProfileSettingsSection> section = ProfileSettingsSection::fromRawValue(m_section);
    return section ? ProfileSetting::inSection(*section, m_hasBattery) : QList<ProfileSetting>();
}

ProfileSettingsFieldsModel::Row ProfileSettingsFieldsModel::makeRow(ProfileSetting setting, const ProfileInheritance& records) const
{
    const bool profile = records.isProfile();
    // The overrides are dereferenced only for a profile; in the defaults they are empty.
    const bool own = profile && setting.isOverridden(*records.overrides);
    const ProfileSettingValue inForce = records.value(setting);
    const QString defaultText = setting.valueText(records.defaults);
    // The choices are asked for with the value in force, so they can differ from one reading to
    // the next; refresh() therefore compares them as well as the data.
    Row row{setting, setting.choices(inForce), {}};
    QHash<int, QVariant>& data = row.data;
    data[SettingRole] = setting.rawValue();
    data[TitleRole] = setting.title();
    data[ControlRole] = controlName(setting.control());
    data[CaptionRole] = profile ? L(own ? QStringLiteral("profile.inheritance.own") : QStringLiteral("profile.inheritance.from_default"))
                                : QString();
    data[OwnRole] = own;
    data[ResetLabelRole] = L(QStringLiteral("profile.inheritance.reset_field"), setting.title());

    QStringList options;
    // Stays -1, no selection, for a numeric setting of the defaults, which has no picker.
    int selected = -1;
    if (setting.isNumeric()) {
        if (profile) {
            options = {L(QStringLiteral("profile.inheritance.default_value"), defaultText), L(QStringLiteral("profile.inheritance.custom"))};
            selected = own ? 1 : 0;
        }
    } else {
        // The inherit entry comes first and names the default it would bring back. It shifts the
        // values by one, which choose() undoes.
        if (profile)
            options.append(L(QStringLiteral("profile.inheritance.default_value"), defaultText));
        for (const ProfileSettingValue& value : std::as_const(row.choices))
            options.append(setting.textOf(value));
        if (!own && profile)
            selected = 0;
        else
            selected = int(row.choices.indexOf(inForce)) + (profile ? 1 : 0);
    }
    data[OptionsRole] = options;
    data[SelectedIndexRole] = selected;
    const ProfileSetting::SliderRange range = setting.sliderRange();
    // A profile that inherits a number shows just the picker; the slider appears once the setting
    // has its own value.
    const bool showsSlider = setting.isNumeric() && (!profile || own);
    // The value beside the title only where no slider shows it already: a value shown twice reads
    // as two settings.
    data[ValueTextRole] = setting.isNumeric() && !profile && !showsSlider ? defaultText : QString();
    data[ShowsSliderRole] = showsSlider;
    // Taken from the value in force, so an inheriting profile's row carries the default's position
    // even while the slider is hidden.
    data[SliderValueRole] = sliderNumber(inForce);
    data[SliderFromRole] = range.from;
    data[SliderToRole] = range.to;
    data[SliderStepRole] = range.step;
    if (const auto* volume = std::get_if<float>(&inForce)) {
        // The same whole percent the value texts show, in the application's language.
        data[SliderTextRole] = L(QStringLiteral("settings.percent"), ProfileSetting::volumePercent(*volume));
    } else {
        // The value under the slider, which may differ from the default.
        data[SliderTextRole] = setting.isNumeric() ? setting.textOf(inForce) : QString();
    }
    data[NoteRole] = setting == ProfileSetting::batteryLimitPercent ? L(QStringLiteral("profile.battery_disabled_note")) : QString();
    return row;
}

void ProfileSettingsFieldsModel::rebuild()
{
    // The reset has to be announced before the rows are cleared, so that views do not ask for rows
    // that are gone.
    beginResetModel();
    m_rows.clear();
    const ProfileInheritance records = current();
    for (const ProfileSetting& setting : settings())
        m_rows.append(makeRow(setting, records));
    endResetModel();
}

void ProfileSettingsFieldsModel::refresh()
{
    const QList<ProfileSetting> wanted = settings();
    QList<ProfileSetting> shown;
    for (const Row& row : std::as_const(m_rows))
        shown.append(row.setting);
    // The lists are compared with their order, so after this check row i still stands for the same
    // setting and can be updated in place.
    if (wanted != shown) {
        rebuild();
        return;
    }
    const ProfileInheritance records = current();
    for (int i = 0; i < m_rows.size(); ++i) {
        Row fresh = makeRow(m_rows[i].setting, records);
        // Unchanged rows are skipped, so a change to one setting does not make views read the
        // whole group again.
        if (fresh.data == m_rows[i].data && fresh.choices == m_rows[i].choices)
            continue;
        m_rows[i] = std::move(fresh);
        // No roles are named, which tells views that all of the row's roles may have changed.
        Q_EMIT dataChanged(index(i), index(i));
    }
}

} // namespace quelvar
