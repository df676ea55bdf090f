/*
 * Keeps the typed name apart from the profile it belongs to: refresh() copies the profile with the
 * wanted id out of the followed state, and save() merges copy and name through edited(). State and
 * id can be set in either order, since both setters repeat the lookup.
 */
#include "views/ProfileEditorModel.h"

#include "core/AppState.h"
#include "foundation/Logger.h"

#include <QUuid>

namespace quelvar {

namespace {

const Logger& log()
{
    static const Logger logger(QStringLiteral("Views"));
    return logger;
}

} // namespace

ProfileEditorModel::ProfileEditorModel(QObject* parent)
    : QObject(parent)
{
}

QObject* ProfileEditorModel::state() const
{
    return m_state.data();
}

void ProfileEditorModel::setState(QObject* state)
{
    if (!m_state.follow(state, log(), "The profile editor", this, [this] { refresh(); }))
        return;
    Q_EMIT stateChanged();
    refresh();
}

void ProfileEditorModel::setProfileId(const QString& id)
{
    if (id == m_profileId)
        return;
    m_profileId = id;
    // The copy of the previous profile must go before the lookup, or a save could deliver that one
    // under the new name.
    m_profile.reset();
    Q_EMIT profileIdChanged();
    refresh();
}

void ProfileEditorModel::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

QString ProfileEditorModel::shownName() const
{
    return m_profile ? m_profile->displayName() : QString();
}

Profile ProfileEditorModel::edited(const std::optional<Profile>& profile, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (!profile)
        return Profile{QUuid::createUuid(), trimmed, ProfileOverrides(), std::nullopt};
    // For a built-in profile shown as "Work", typing " Work " trims to the shown name and keeps
    // the key, while "Office" becomes its name and clears the key.
    Profile result = *profile;
    // Compared exactly: only a change of the shown name renames.
    if (profile->displayName() != trimmed) {
        result.name = trimmed;
        result.localizationKey.reset();
    }
    return result;
}

void ProfileEditorModel::save()
{
    if (!canSave())
        return;
    // With no copy to start from, edited() creates a profile with a fresh id, so the id asked for
    // is not kept.
    if (!isNew() && !m_profile)
        log().error("Profile editor: profile %s is not in the list; it is saved as a new profile", m_profileId);
    Q_EMIT saved(QVariant::fromValue(edited(m_profile, m_name)));
}

void ProfileEditorModel::refresh()
{
    if (isNew() || !m_state)
        return;
    const QUuid id = QUuid::fromString(m_profileId);
    for (const Profile& profile : m_state->profiles()) {
        if (profile.id == id && !id.isNull()) {
            // An equal copy ends the search without a signal. When no profile matches, the last
            // copy stays and remains the base for saving.
            if (profile == m_profile)
                return;
            // Saving starts from the profile as it stands, its settings edited meanwhile included.
            m_profile = profile;
            Q_EMIT profileChanged();
            return;
        }
    }
}

} // namespace quelvar
