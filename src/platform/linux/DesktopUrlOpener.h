#pragma once

#include "foundation/Logger.h"
#include "platform/UrlOpener.h"

#include <QStringList>

#include <optional>

namespace quelvar {

// Opens addresses with the desktop's handlers (xdg-open and the like, through Qt). The system
// settings pages the program links to ("x-apple.systempreferences:<page>") have no address on
// Linux: the power settings open the current desktop's own power settings program where one is
// known and installed; otherwise nothing opens and that is logged.
class DesktopUrlOpener final : public UrlOpener {
public:
    // Reads the current desktops from XDG_CURRENT_DESKTOP.
    DesktopUrlOpener();
    explicit DesktopUrlOpener(QStringList currentDesktops);

    bool openURL(const QUrl& url) override;

    // The program and arguments that show `url`'s settings page on the first of `desktops`
    // (XDG_CURRENT_DESKTOP's names, "ubuntu:GNOME" split) that has one; absent for any other
    // address, page or desktop.
    static std::optional<QStringList> settingsCommand(const QUrl& url, const QStringList& desktops);

private:
    QStringList m_desktops;
    Logger m_log{QStringLiteral("UrlOpener")};
};

} // namespace quelvar
