#pragma once

#include "views/AppStateLink.h"

#include "models/Profile.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelvar {

class AppState;

// The sheet that names a new profile or renames one. It changes nothing itself: Save hands the
// finished profile to whoever presented the sheet (`saved`), which stores it.
class ProfileEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The state object, where the renamed profile is looked up.
    Q_PROPERTY(QObject* state READ state WRITE setState NOTIFY stateChanged)
    // The renamed profile's id; empty for a new profile.
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY profileIdChanged)
    // The text of the name field.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool isNew READ isNew NOTIFY profileIdChanged)
    // The name as the profile list shows the renamed profile; empty for a new one.
    Q_PROPERTY(QString shownName READ shownName NOTIFY profileChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY nameChanged)

public:
    explicit ProfileEditorModel(QObject* parent = nullptr);

    QObject* state() const;
    void setState(QObject* state);
    const QString& profileId() const { return m_profileId; }
    void setProfileId(const QString& id);
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    bool isNew() const { return m_profileId.isEmpty(); }
    QString shownName() const;
    // A name that is more than white space.
    bool canSave() const { return !m_name.trimmed().isEmpty(); }

    // The saved profile: the name trimmed. A new profile gets a fresh id and inherits every
    // setting. A renamed one keeps its id and settings; when its shown name changed, it takes the
    // new name and loses its built-in key (so its name no longer follows the language), otherwise
    // it is delivered unchanged, key included.
    static Profile edited(const std::optional<Profile>& profile, const QString& name);

    // Delivers the result through `saved`; does nothing while the name is blank.
    Q_INVOKABLE void save();

Q_SIGNALS:
    void stateChanged();
    void profileIdChanged();
    void nameChanged();
    void profileChanged();
    // The finished profile (a quelvar::Profile).
    void saved(const QVariant& profile);

private Q_SLOTS:
    void refresh();

private:
    AppStateLink m_state;
    QString m_profileId;
    QString m_name;
    // The renamed profile as last seen in the state object.
    std::optional<Profile> m_profile;
};

} // namespace quelvar
