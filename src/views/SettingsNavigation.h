#pragma once

#include "views/SettingsTab.h"

#include <QObject>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelvar {

// Where one settings window stands: the page asked for and, on the Profiles page, the profile being
// edited (none: the Default entry, the settings profiles inherit). It lives beside the window's
// content, so a rebuild of the content in another language keeps it. In QML the tab is its raw
// value and the profile its id in text, "" for Default.
class SettingsNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QString tab READ tabName WRITE setTabName NOTIFY tabChanged)
    Q_PROPERTY(QString shownTab READ shownTabName NOTIFY tabChanged)
    Q_PROPERTY(QString selectedProfileID READ selectedProfileName WRITE setSelectedProfileName NOTIFY selectedProfileIDChanged)

public:
    explicit SettingsNavigation(SettingsTab tab = SettingsTab::general, QObject* parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    void setTab(SettingsTab tab);
    // The page the window shows for the tab asked for.
    SettingsTab shownTab() const { return SettingsTabs::shown(m_tab); }
    const std::optional<QUuid>& selectedProfileID() const { return m_selectedProfileID; }
    void setSelectedProfileID(const std::optional<QUuid>& id);

    QString tabName() const { return rawValue(m_tab); }
    // An unknown name is logged and changes nothing.
    void setTabName(const QString& name);
    QString shownTabName() const { return rawValue(shownTab()); }
    QString selectedProfileName() const;
    // "" selects Default; text that is no id is logged and changes nothing.
    void setSelectedProfileName(const QString& id);

    // The text form of a profile id, as `selectedProfileID` and the sidebar's rows carry it.
    static QString idText(const QUuid& id);

    // A profile row, or Default for "": select it, then show the Profiles page.
    Q_INVOKABLE void selectProfile(const QString& id);

Q_SIGNALS:
    void tabChanged();
    void selectedProfileIDChanged();

private:
    SettingsTab m_tab;
    std::optional<QUuid> m_selectedProfileID;
};

} // namespace quelvar
