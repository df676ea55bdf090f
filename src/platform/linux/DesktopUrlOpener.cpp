/*
 * Hands an address to Qt's desktop handler unless it has the settings scheme; those go through
 * settingsCommand, which turns the page and the desktop names into a program with its arguments.
 * The names are fixed at construction and tried in order. A settings address does not fall back to
 * Qt: an unknown page or desktop, a missing program and a failed start each log and return false.
 */
#include "platform/linux/DesktopUrlOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace quelvar {

namespace {

const QString settingsScheme = QStringLiteral("x-apple.systempreferences");
const QString batteryPage = QStringLiteral("com.apple.preference.battery");

// Each desktop's power settings, by the name XDG_CURRENT_DESKTOP gives it.
std::optional<QStringList> powerSettingsOf(const QString& desktop)
{
    // Compared in upper case, so "X-Cinnamon" matches; a name added below must be written in
    // capitals.
    const QString name = desktop.toUpper();
    if (name == u"GNOME" || name == u"UNITY" || name == u"BUDGIE")
        return QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("power")};
    if (name == u"KDE")
        return QStringList{QStringLiteral("systemsettings"), QStringLiteral("kcm_powerdevilprofilesconfig")};
    if (name == u"XFCE")
        return QStringList{QStringLiteral("xfce4-power-manager-settings")};
    if (name == u"MATE")
        return QStringList{QStringLiteral("mate-power-preferences")};
    if (name == u"X-CINNAMON" || name == u"CINNAMON")
        return QStringList{QStringLiteral("cinnamon-settings"), QStringLiteral("power")};
    if (name == u"LXQT")
        return QStringList{QStringLiteral("lxqt-config-powermanagement")};
    return std::nullopt;
}

} // namespace

// With the variable unset or empty the list is empty, and every settings address is refused.
DesktopUrlOpener::DesktopUrlOpener()
    : DesktopUrlOpener(qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
{
}

DesktopUrlOpener::DesktopUrlOpener(QStringList currentDesktops)
    : m_desktops(std::move(currentDesktops))
{
}

std::optional<QStringList> DesktopUrlOpener::settingsCommand(const QUrl& url, const QStringList& desktops)
{
    // The path is what follows the scheme's colon, without any query, so a query does not change
    // the match.
    if (url.scheme() != settingsScheme || url.path() != batteryPage)
        return std::nullopt;
    for (const QString& desktop : desktops) {
        if (auto command = powerSettingsOf(desktop))
            return command;
    }
    return std::nullopt;
}

bool DesktopUrlOpener::openURL(const QUrl& url)
{
    if (url.scheme() != settingsScheme)
        return QDesktopServices::openUrl(url);
    const auto command = settingsCommand(url, m_desktops);
    if (!command) {
        m_log.info("No settings program known for %{public}s on this desktop (%{public}s)", url.toString(),
                   m_desktops.join(u':'));
        return false;
    }
    const QString program = QStandardPaths::findExecutable(command->first());
    if (program.isEmpty()) {
        m_log.info("The settings program %{public}s for %{public}s is not installed", command->first(), url.toString());
        return false;
    }
    // Success means only that the process started; it runs on after this program ends. A one-item
    // command passes no arguments.
    if (!QProcess::startDetached(program, command->mid(1))) {
        m_log.error("Could not start %{public}s for %{public}s", program, url.toString());
        return false;
    }
    return true;
}

} // namespace quelvar
