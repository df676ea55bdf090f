#pragma once

#include "ui/Windows.h"
#include "views/SettingsNavigation.h"
#include "views/StateObservation.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

// What the settings sidebar lists and does: one entry per profile of the state's `profiles`, in list
// order ({id, title}: the profile's id in text and its displayed name in the current language), and
// the actions of its buttons. Follows the profile list live.
class SettingsSidebarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(quelvar::SettingsNavigation* navigation READ navigation WRITE setNavigation NOTIFY navigationChanged)
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY profilesChanged)

public:
    static constexpr const char* newProfileNotification = "com.mirtel.newProfile";
    static constexpr const char* showWelcomeTourNotification = WindowRequests::showWelcomeTour;
    static constexpr const char* reportBugNotification = "com.mirtel.reportBug";

    explicit SettingsSidebarModel(QObject* parent = nullptr);

    QObject* state() const { return m_state.state(); }
    void setState(QObject* state);
    SettingsNavigation* navigation() const { return m_navigation; }
    void setNavigation(SettingsNavigation* navigation);
    const QVariantList& profiles() const { return m_profiles; }

    // Shows the Profiles page (the selected profile stays), then, one turn of the event loop later
    // when the page is in place to hear it, asks it to open its new-profile sheet.
    Q_INVOKABLE void addProfile();
    // Asks for the welcome tour, which opens or comes to the front.
    Q_INVOKABLE void showWelcomeTour();
    // Asks for a bug report on the program's state.
    Q_INVOKABLE void reportBug();

Q_SIGNALS:
    void stateChanged();
    void navigationChanged();
    void profilesChanged();

private Q_SLOTS:
    void refresh();

private:
    StateObservation m_state;
    QPointer<SettingsNavigation> m_navigation;
    QVariantList m_profiles;
};

} // namespace quelvar
