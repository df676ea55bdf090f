/*
 * Merges the tray's icon colour and the portal's shade into one cached reading, recomputed when
 * either source signals a change and announced only when the result differs.
 */
#include "platform/linux/LinuxPanelAppearance.h"

namespace quelvar {

LinuxPanelAppearance::LinuxPanelAppearance(const QDBusConnection& sessionBus, const XEmbedTrayColors* trayColors, QObject* parent)
    : PanelAppearance(parent)
    , m_portal(sessionBus)
    , m_trayColors(trayColors)
{
    connect(&m_portal, &PortalColorScheme::changed, this, &LinuxPanelAppearance::update);
    if (m_trayColors)
        connect(m_trayColors, &XEmbedTrayColors::changed, this, &LinuxPanelAppearance::update);
    // Fills the reading before the constructor returns; no listener can be connected yet to hear
    // this first signal.
    update();
}

LinuxPanelAppearance::~LinuxPanelAppearance() = default;

PanelAppearance::Shade LinuxPanelAppearance::shadeBehind(quint32 foreground)
{
    // Perceived lightness (ITU-R BT.601 weights), enough to tell a light ink from a dark one.
    const int red = int((foreground >> 16) & 0xff);
    const int green = int((foreground >> 8) & 0xff);
    const int blue = int(foreground & 0xff);
    // The weights add up to 1000, so the sum is compared with 128 without dividing: 0x808080 gives
    // exactly 128000, a light ink, hence a dark panel.
    return red * 299 + green * 587 + blue * 114 >= 128 * 1000 ? Shade::dark : Shade::light;
}

void LinuxPanelAppearance::update()
{
    const std::optional<quint32> foreground = m_trayColors ? m_trayColors->foreground() : std::nullopt;
    const Reading reading = foreground ? Reading{shadeBehind(*foreground), foreground, m_portal.shade()}
                                       : Reading{m_portal.shade(), std::nullopt, m_portal.shade()};
    if (reading == m_reading)
        return;
    // Stored before the signal, so a slot that calls reading() gets the new value.
    m_reading = reading;
    Q_EMIT changed();
}

} // namespace quelvar
