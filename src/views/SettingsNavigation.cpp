/*
 * Holds the requested tab and the selected profile as typed values, with text setters for QML in
 * front of them. Text is parsed first and reaches the typed setters only when valid; those store
 * the value before signalling, and stay silent when nothing changed.
 */
#include "views/SettingsNavigation.h"

#include "foundation/Logger.h"

namespace quelvar {

namespace {

const Logger& log()
{
    static const Logger logger(QStringLiteral("Settings"));
    return logger;
}

} // namespace

SettingsNavigation::SettingsNavigation(SettingsTab tab, QObject* parent)
    : QObject(parent)
    , m_tab(tab)
{
}

void SettingsNavigation::setTab(SettingsTab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT tabChanged();
}

void SettingsNavigation::setSelectedProfileID(const std::optional<QUuid>& id)
{
    if (id == m_selectedProfileID)
        return;
    m_selectedProfileID = id;
    Q_EMIT selectedProfileIDChanged();
}

void SettingsNavigation::setTabName(const QString& name)
{
    const std::optional<SettingsTab> tab = fromRawValue<SettingsTab>(name);
    if (!tab) {
        log().error("Unknown settings tab %s", name);
        return;
    }
    setTab(*tab);
}

QString SettingsNavigation::selectedProfileName() const
{
    return m_selectedProfileID ? idText(*m_selectedProfileID) : QString();
}

void SettingsNavigation::setSelectedProfileName(const QString& id)
{
    if (id.isEmpty()) {
        setSelectedProfileID(std::nullopt);
        return;
    }
    // QUuid gives a null id for text it cannot parse, so the all-zero id is refused as well.
    const QUuid uuid = QUuid::fromString(id);
    if (uuid.isNull()) {
        log().error("Not a profile id: %s", id);
        return;
    }
    setSelectedProfileID(uuid);
}

QString SettingsNavigation::idText(const QUuid& id)
{
    // One fixed spelling, upper case without braces, lets ids be compared as plain strings.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void SettingsNavigation::selectProfile(const QString& id)
{
    // Selecting first means listeners to tabChanged already see the new profile. An invalid id
    // keeps the old selection, yet the page still changes.
    setSelectedProfileName(id);
    setTab(SettingsTab::profiles);
}

} // namespace quelvar
