#pragma once

#include "views/AppStateLink.h"

#include "foundation/NotificationCenter.h"
#include "models/Profile.h"
#include "models/ProfileSetting.h"
#include "views/SettingsNavigation.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelvar {

class AppState;

// The Profiles page: the defaults (no profile selected, or one no profile has) or one profile's own
// settings, with the profile commands, the session dock at the foot and the comparison with the
// running session. The selection lives in the window's navigation; everything else is read from
// the state object at each change, and every command goes straight to it. The page's one sheet
// (new, rename, compare) is kept here, so the sidebar's add-profile request can replace whatever
// sheet is open.
class ProfilesPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(quelvar::SettingsNavigation* navigation READ navigation WRITE setNavigation NOTIFY navigationChanged)

    // The profile shown, "" for the defaults.
    Q_PROPERTY(QString profileId READ profileId NOTIFY changed)
    Q_PROPERTY(bool isProfile READ isProfile NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString counter READ counter NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(int ownCount READ ownCount NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(bool selectedIsRunning READ selectedIsRunning NOTIFY changed)
    Q_PROPERTY(QString startStopTitle READ startStopTitle NOTIFY changed)
    Q_PROPERTY(bool hasBattery READ hasBattery NOTIFY changed)
    // Whether keeping a closed laptop awake waits for the sleep-control component to be installed;
    // false where the system holds the lid itself and nothing is installed.
    Q_PROPERTY(bool sleepControlNeedsInstallation READ sleepControlNeedsInstallation NOTIFY changed)
    // [{value, text}] of the groups the section picker offers.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY changed)
    // What Reset all asks: it says so when settings this machine is not offered stay as stored.
    Q_PROPERTY(QString resetMessage READ resetMessage NOTIFY changed)

    // The session dock.
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY changed)
    Q_PROPERTY(QString sessionName READ sessionName NOTIFY changed)
    Q_PROPERTY(bool hasPendingChanges READ hasPendingChanges NOTIFY changed)
    Q_PROPERTY(QString dockNote READ dockNote NOTIFY changed)
    // The comparison of the offered settings: [{setting, title, defaultText, selectedText, tag,
    // runningText, changed}].
    Q_PROPERTY(QVariantList comparisonRows READ comparisonRows NOTIFY changed)

    // "", "new", "rename" or "compare".
    Q_PROPERTY(QString sheet READ sheet WRITE setSheet NOTIFY sheetChanged)

public:
    static constexpr const char* newProfileNotification = "com.mirtel.newProfile";

    explicit ProfilesPageModel(QObject* parent = nullptr);

    QObject* state() const;
    void setState(QObject* state);
    SettingsNavigation* navigation() const { return m_navigation; }
    void setNavigation(SettingsNavigation* navigation);

    std::optional<Profile> selectedProfile() const;
    QString profileId() const;
    bool isProfile() const { return selectedProfile().has_value(); }
    QString title() const;
    QString counter() const;
    QString subtitle() const;
    // How many of the offered settings the profile sets itself, whatever their values; 0 for the
    // defaults.
    int ownCount() const;
    QString summaryText() const;
    // The running user session is the one of the entry shown: the profile's, or for the defaults a
    // session that belongs to no profile.
    bool selectedIsRunning() const;
    QString startStopTitle() const;
    bool hasBattery() const;
    // The settings this machine is offered (ProfileSetting::offered): what the page counts, compares
    // and resets.
    QList<ProfileSetting> offeredSettings() const;
    bool sleepControlNeedsInstallation() const;
    QVariantList sections() const;
    QString deleteMessage() const;
    QString resetMessage() const;

    bool hasSession() const;
    QString sessionName() const;
    bool hasPendingChanges() const;
    // Says what Apply does beyond the settings: a new length restarts the countdown (dropping the
    // time added to it) or ends it.
    QString dockNote() const;
    // The settings the entry shown stands for: the profile's over the defaults, or the defaults.
    SessionSettings effectiveSettings() const;
    // The running value of `setting` reads differently from the entry's, while the entry shown is
    // the running one. Compared as shown, so values that look alike count as equal.
    bool runningValueChanged(ProfileSetting setting) const;
    QVariantList comparisonRows() const;

    const QString& sheet() const { return m_sheet; }
    // An unknown sheet is logged and changes nothing.
    void setSheet(const QString& sheet);

    // Stops the entry's running session, else starts it: the profile's session, or a manual session
    // of the default duration.
    Q_INVOKABLE void startStop();
    // The editor's result (a quelvar::Profile): replaces the profile of its id, or is appended;
    // selects it and closes the sheet.
    Q_INVOKABLE void saveProfile(const QVariant& profile);
    Q_INVOKABLE void duplicate();
    // Removes the profile shown and selects the defaults; its running session goes on.
    Q_INVOKABLE void deleteSelected();
    // The profile inherits every offered setting again.
    Q_INVOKABLE void resetAll();
    Q_INVOKABLE void apply();

Q_SIGNALS:
    void stateChanged();
    void navigationChanged();
    void changed();
    void sheetChanged();

private Q_SLOTS:
    void refresh() { Q_EMIT changed(); }

private:
    void select(const std::optional<QUuid>& id);

    AppStateLink m_state;
    QPointer<SettingsNavigation> m_navigation;
    QMetaObject::Connection m_navigationConnection;
    QString m_sheet;
    NotificationObservation m_newProfileRequests;
};

} // namespace quelvar
