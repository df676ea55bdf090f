#pragma once

#include "foundation/Logger.h"
#include "platform/PanelAppearance.h"
#include "platform/TrayPresence.h"
#include "ui/StatusItemHost.h"

#include <QPointer>
#include <QSystemTrayIcon>

#include <optional>

class QMenu;

namespace quelvar {

// The status item in the desktop's tray (an XEmbed tray or a StatusNotifierItem host; Qt picks).
// A right click opens the menu through the tray itself: a StatusNotifierItem host shows the menu
// exported over D-Bus, an XEmbed tray pops it up. A left click is reported with the Control key's
// state, and a Control-click pops the menu up under the mouse. The program's own popup, from either,
// opens beside the item, never over it (`TrayMenuPlacement`).
//
// Qt picks the kind of tray once for the whole process, when the first tray item is made or the
// first question about trays is asked. So while the desktop has no tray at all (a program started
// before its panel) no tray item is made and Qt is asked nothing: the icon, tooltip and menu are
// kept, one line says so, and the item is made with all of them once a tray of either kind comes
// up. Main thread only.
//
// The icon is published as pictures drawn for the panel as the desktop describes it
// (`TrayIconArtwork`), never by a theme name: StatusNotifierItem hosts differ in what they do with
// a symbolic name (one recolours it in the panel's text colour, another draws the file's own dark
// ink on a dark panel), while every host draws the pictures as they are. A change of the panel
// redraws them.
class SystemTrayStatusItemHost final : public StatusItemHost {
    Q_OBJECT

public:
    // `panel` (may be null: nothing known) and `trays` (may be null: a tray is taken to be there)
    // must outlive the host.
    explicit SystemTrayStatusItemHost(const PanelAppearance* panel = nullptr, const TrayPresence* trays = nullptr,
                                      QObject* parent = nullptr);
    ~SystemTrayStatusItemHost() override;

    bool isAvailable() const override;
    void setIcon(const TemplateImage& icon) override;
    void setToolTip(const QString& text) override;
    void setMenu(QMenu* menu) override;
    void openMenu() override;
    QRect geometry() const override;

    // The icon as the tray has it now; none while there is no tray.
    QIcon icon() const { return m_icon ? m_icon->icon() : QIcon(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleActivation(QSystemTrayIcon::ActivationReason reason);
    void showIcon();
    // Moves the menu Qt is about to show to its place beside the item.
    void placeMenu(QMenu& menu) const;
    // Makes the tray item once a tray is there, with what was kept for it.
    void makeIconOnceATrayIsThere();

    const PanelAppearance* m_panel;
    const TrayPresence* m_trays;
    QSystemTrayIcon* m_icon = nullptr; // a child; none until a tray is there
    std::optional<TemplateImage> m_template; // none until the first icon
    QString m_toolTip;
    QPointer<QMenu> m_menu;
    // A right click: the tray opens the menu itself, so openMenu() must not open a second one.
    bool m_trayOpensMenu = false;
    bool m_shown = false;
    bool m_toldNoTray = false;
    Logger m_log{QStringLiteral("StatusItem")};
};

} // namespace quelvar
