#pragma once

#include "foundation/Logger.h"
#include "platform/PanelAppearance.h"
#include "ui/StatusItemHost.h"

#include <QPointer>
#include <QSystemTrayIcon>

#include <optional>

class QMenu;

namespace quelvar {

// The status item in the desktop's tray (an XEmbed tray or a StatusNotifierItem host; Qt picks).
// A right click opens the menu through the tray itself: a StatusNotifierItem host shows the menu
// exported over D-Bus, an XEmbed tray pops it up. A left click is reported with the Control key's
// state, and a Control-click pops the menu up under the mouse. Without any tray the item is still
// kept and one line says so; it shows once an XEmbed tray comes up. Qt picks the kind of tray once,
// when the item is made, so a StatusNotifierItem host that comes up later is not used. Main thread
// only.
//
// The icon is published as pictures drawn for the panel as the desktop describes it
// (`TrayIconArtwork`), never by a theme name: StatusNotifierItem hosts differ in what they do with
// a symbolic name (one recolours it in the panel's text colour, another draws the file's own dark
// ink on a dark panel), while every host draws the pictures as they are. A change of the panel
// redraws them.
class SystemTrayStatusItemHost final : public StatusItemHost {
    Q_OBJECT

public:
    // `panel` (may be null: nothing known) must outlive the host.
    explicit SystemTrayStatusItemHost(const PanelAppearance* panel = nullptr, QObject* parent = nullptr);
    ~SystemTrayStatusItemHost() override;

    bool isAvailable() const override;
    qreal devicePixelRatio() const override;
    void setIcon(const TemplateImage& icon) override;
    void setToolTip(const QString& text) override;
    void setMenu(QMenu* menu) override;
    void openMenu() override;
    QRect geometry() const override;

    // The icon as the tray has it now.
    QIcon icon() const { return m_icon.icon(); }

private:
    void handleActivation(QSystemTrayIcon::ActivationReason reason);
    void showIcon();

    QSystemTrayIcon m_icon;
    const PanelAppearance* m_panel;
    std::optional<TemplateImage> m_template; // none until the first icon
    QPointer<QMenu> m_menu;
    // A right click: the tray opens the menu itself, so openMenu() must not open a second one.
    bool m_trayOpensMenu = false;
    bool m_shown = false;
    Logger m_log{QStringLiteral("StatusItem")};
};

} // namespace quelvar
