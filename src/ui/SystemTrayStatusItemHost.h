#pragma once

#include "foundation/Logger.h"
#include "platform/PanelAppearance.h"
#include "ui/StatusItemHost.h"

#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <optional>

class QMenu;

namespace quelvar {

// The status item in the desktop's tray (an XEmbed tray or a StatusNotifierItem host; Qt picks).
// A right click opens the menu through the tray itself: a StatusNotifierItem host shows the menu
// exported over D-Bus, an XEmbed tray pops it up. A left click is reported with the Control key's
// state, and a Control-click pops the menu up under the mouse. Without any tray the item is still
// kept, so it shows once a tray appears, and one line says so. Main thread only.
//
// The icon is published as pictures drawn for the panel as the desktop describes it
// (`TrayIconArtwork`), never by a theme name: StatusNotifierItem hosts differ in what they do with
// a symbolic name (one recolours it in the panel's text colour, another draws the file's own dark
// ink on a dark panel), while every host draws the pictures as they are. A change of the panel
// redraws them.
//
// Whether a tray exists is asked once, after start-up: Qt answers through a bus connection of its
// own, opened and closed for the question, and the item is shown either way.
class SystemTrayStatusItemHost final : public StatusItemHost {
    Q_OBJECT

public:
    // Whether the desktop has a tray now.
    using TrayProbe = std::function<bool()>;

    // `panel` (may be null: nothing known) must outlive the host. `trayProbe` replaces Qt's own
    // question in tests.
    explicit SystemTrayStatusItemHost(const PanelAppearance* panel = nullptr, QObject* parent = nullptr,
                                      TrayProbe trayProbe = &QSystemTrayIcon::isSystemTrayAvailable);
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
    TrayProbe m_trayProbe;
    std::optional<TemplateImage> m_template; // none until the first icon
    QPointer<QMenu> m_menu;
    // A right click: the tray opens the menu itself, so openMenu() must not open a second one.
    bool m_trayOpensMenu = false;
    bool m_shown = false;
    Logger m_log{QStringLiteral("StatusItem")};
};

} // namespace quelvar
