#pragma once

#include "views/AppStateLink.h"

#include "foundation/NotificationCenter.h"
#include "models/ProfileInheritance.h"
#include "models/ProfileSetting.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelvar {

class AppState;

// The rows of one group of the session settings, for the settings editor of the defaults (no
// profile id) or of one profile (its id). Each row shows the value in force: a profile's own value
// or, failing that, the inherited default, with a caption saying which. Every edit goes straight to
// the state object: the defaults through its default session settings, a profile by replacing its
// overrides in the profile list. Nothing is kept here between edits; the rows follow the state
// object's changes and the language at once.
//
// Rows are updated in place (a slider being dragged keeps its row); a different set of rows (another
// group, the battery coming or going) rebuilds them.
class ProfileSettingsFieldsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // The state object (the program's AppState).
    Q_PROPERTY(QObject* state READ state WRITE setState NOTIFY stateChanged)
    // The edited profile's id; empty edits the defaults.
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY profileIdChanged)
    // The group's raw value ("session", "battery", "sound", "reminders").
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged)
    // Without a battery the lid settings are left out.
    Q_PROPERTY(bool hasBattery READ hasBattery WRITE setHasBattery NOTIFY hasBatteryChanged)
    Q_PROPERTY(bool isProfile READ isProfile NOTIFY profileIdChanged)

public:
    enum Role {
        SettingRole = Qt::UserRole + 1,
        TitleRole,
        ControlRole,
        CaptionRole,
        OwnRole,
        ResetLabelRole,
        OptionsRole,
        SelectedIndexRole,
        ValueTextRole,
        ShowsSliderRole,
        SliderValueRole,
        SliderFromRole,
        SliderToRole,
        SliderStepRole,
        SliderTextRole,
        NoteRole,
    };

    explicit ProfileSettingsFieldsModel(QObject* parent = nullptr);

    QObject* state() const;
    void setState(QObject* state);
    const QString& profileId() const { return m_profileId; }
    void setProfileId(const QString& id);
    const QString& section() const { return m_section; }
    void setSection(const QString& section);
    bool hasBattery() const { return m_hasBattery; }
    void setHasBattery(bool hasBattery);
    bool isProfile() const { return !m_profileId.isEmpty(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row's setting, for tests and pages; nullopt for a row that does not exist.
    std::optional<ProfileSetting> settingAt(int row) const;

    // A picker entry was chosen. Profile pickers start with the inherit entry (and a slider
    // setting's picker is inherit or custom); the defaults' pickers hold the values alone.
    Q_INVOKABLE void choose(int row, int option);
    // A slider moved: the integer settings take the whole part, the volumes the value.
    Q_INVOKABLE void slide(int row, double value);
    // The profile inherits the setting again.
    Q_INVOKABLE void reset(int row);

Q_SIGNALS:
    void stateChanged();
    void profileIdChanged();
    void sectionChanged();
    void hasBatteryChanged();

private Q_SLOTS:
    void refresh();

private:
    struct Row {
        ProfileSetting setting;
        // The values behind the picker entries, after the inherit entry in a profile.
        QList<ProfileSettingValue> choices;
        QHash<int, QVariant> data;
    };

    // The records as they stand in the state object.
    ProfileInheritance current() const;
    // Applies `edit` to the current records and stores the one it changed.
    template <class Edit>
    void apply(int row, Edit&& edit);
    Row makeRow(ProfileSetting setting, const ProfileInheritance& records) const;
    QList<ProfileSetting> settings() const;
    void rebuild();

    AppStateLink m_state;
    QString m_profileId;
    QString m_section;
    bool m_hasBattery = false;
    QList<Row> m_rows;
    NotificationObservation m_languageChanges;
};

} // namespace quelvar
