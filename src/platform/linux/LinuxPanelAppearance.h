#pragma once

#include "platform/PanelAppearance.h"
#include "platform/linux/PortalColorScheme.h"
#include "platform/linux/XEmbedTrayColors.h"

namespace quelvar {

// The panel as the Linux desktop tells it: an XEmbed tray's own icon colour where the tray names
// one (its shade follows from that colour), else the desktop portal's colour-scheme preference,
// else unknown. Both are followed as they change.
class LinuxPanelAppearance final : public PanelAppearance {
    Q_OBJECT
public:
    // `trayColors` may be null (no X11 display); else it must outlive this.
    LinuxPanelAppearance(const QDBusConnection& sessionBus, const XEmbedTrayColors* trayColors, QObject* parent = nullptr);
    ~LinuxPanelAppearance() override;

    Reading reading() const override { return m_reading; }

    // The shade of a panel whose icons are drawn in `foreground` (0xRRGGBB): light icons sit on a
    // dark panel.
    static Shade shadeBehind(quint32 foreground);

private:
    void update();

    PortalColorScheme m_portal;
    const XEmbedTrayColors* m_trayColors;
    Reading m_reading;
};

} // namespace quelvar
