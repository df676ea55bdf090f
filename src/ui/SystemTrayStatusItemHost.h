#pragma once

#include "foundation/Logger.h"
#include "ui/StatusItemHost.h"

#include <QPointer>
#include <QSystemTrayIcon>

class QMenu;

namespace quelvar {

// The status item in the desktop's tray (an XEmbed tray or a StatusNotifierItem host; Qt picks).
// A right click opens the menu through the tray itself: a StatusNotifierItem host shows the menu
// exported over D-Bus, an XEmbed tray pops it up. A left click is reported with the Control key's
// state, and a Control-click pops the menu up under the mouse. Without any tray the item is still
// kept, so it shows once a tray appears, and one line says so. Main thread only.
class SystemTrayStatusItemHost final : public StatusItemHost {
    Q_OBJECT

public:
    explicit SystemTrayStatusItemHost(QObject* parent = nullptr);
    ~SystemTrayStatusItemHost() override;

    bool isAvailable() const override;
    qreal devicePixelRatio() const override;
    void setIcon(const TemplateImage& icon) override;
    void setToolTip(const QString& text) override;
    void setMenu(QMenu* menu) override;
    void openMenu() override;
    QRect geometry() const override;

private:
    void handleActivation(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon m_icon;
    QPointer<QMenu> m_menu;
    // A right click: the tray opens the menu itself, so openMenu() must not open a second one.
    bool m_trayOpensMenu = false;
    bool m_shown = false;
    Logger m_log{QStringLiteral("StatusItem")};
};

} // namespace quelvar
