/*
 * Mirrors the state's profiles as plain maps for QML and turns the sidebar's buttons into
 * notifications. Setting a state subscribes to its profile list and reads it at once; later
 * changes run the same refresh.
 */
#include "views/SettingsSidebarModel.h"

#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"
#include "models/Profile.h"

namespace quelvar {

SettingsSidebarModel::SettingsSidebarModel(QObject* parent)
    : QObject(parent)
{
}

void SettingsSidebarModel::setState(QObject* state)
{
    if (state == m_state.state())
        return;
    m_state.follow(state, {QStringLiteral("profiles")}, this, "refresh()");
    Q_EMIT stateChanged();
    // Following only reports later changes, so the current list has to be read here.
    refresh();
}

void SettingsSidebarModel::setNavigation(SettingsNavigation* navigation)
{
    if (navigation == m_navigation)
        return;
    m_navigation = navigation;
    Q_EMIT navigationChanged();
}

void SettingsSidebarModel::refresh()
{
    QVariantList profiles;
    const QList<Profile> list = m_state.read("profiles").value<QList<Profile>>();
    for (const Profile& profile : list) {
        profiles.append(QVariantMap{{QStringLiteral("id"), SettingsNavigation::idText(profile.id)},
                                    {QStringLiteral("title"), profile.displayName()}});
    }
    // The state's coarse signal also lands here for unrelated changes; comparing keeps the view
    // from rebuilding its rows for those.
    if (profiles == m_profiles)
        return;
    m_profiles = profiles;
    Q_EMIT profilesChanged();
}

void SettingsSidebarModel::addProfile()
{
    if (m_navigation)
        m_navigation->setTab(SettingsTab::profiles);
    // The tab changes before the post is queued, so the notification goes out after the page
    // switch was announced.
    MainThread::post(this, [] { NotificationCenter::shared().post(QString::fromLatin1(newProfileNotification)); });
}

void SettingsSidebarModel::showWelcomeTour()
{
    NotificationCenter::shared().post(QString::fromLatin1(showWelcomeTourNotification));
}

void SettingsSidebarModel::reportBug()
{
    NotificationCenter::shared().post(QString::fromLatin1(reportBugNotification));
}

} // namespace quelvar
