#pragma once

#include "models/MenuBarIconStyle.h"
#include "platform/PanelAppearance.h"

#include <QColor>
#include <QImage>

#include <optional>

namespace quelvar {

// The status item's picture as a tray that shows pictures draws it. On a panel whose shade is
// known, the style's mask inked for the panel, with a rim in the opposite tone: on the panel it is
// drawn for, the rim nearly vanishes; on a panel of the other shade (the desktop told wrong), the
// rim draws the shape. Where nothing tells the shade, the light glyph on a dark square plate with
// nothing see-through, which reads the same on either shade: a filled glyph stays filled, an outline stays an
// outline.
namespace TrayIconArtwork {

struct Inks {
    QColor glyph;
    QColor rim;
};

// Light ink on a dark panel, dark ink on a light one, the tray's own colour where it names one;
// light where nothing is known. The rim is whichever of near-black and white stands out more from
// the ink.
Inks inks(const PanelAppearance::Reading& panel);

// Whether the picture for `panel` is drawn on a plate: nothing tells the panel's shade.
bool drawsPlate(const PanelAppearance::Reading& panel);

// The colour of the plate `icon` sits on for `panel`; nullopt where it sits on none (a known
// shade, or a picture that is not a template). Where a tray gives the icon a window that is not
// square, the rest of the window is filled with it, so none of the window's background shows.
std::optional<QColor> plateColor(const TemplateImage& icon, const PanelAppearance::Reading& panel);

// The icon `pixels` device pixels square: the mask drawn again at that size (scaled when it cannot
// be), inset by the rim's width or the plate's margin. A picture that is not a template is only
// scaled.
QImage draw(const TemplateImage& icon, int pixels, const PanelAppearance::Reading& panel);

// WCAG relative luminance of an sRGB colour (0 black … 1 white) and the contrast ratio of two
// colours (1 … 21).
double relativeLuminance(QRgb color);
double contrast(QRgb first, QRgb second);

} // namespace TrayIconArtwork

} // namespace quelvar
