#pragma once

#include <QByteArray>

namespace quelvar::test {

// `data` redrawn for the desktop's icon theme as a symbolic icon: a 16 × 16 SVG of filled shapes
// only, each in `currentColor` with the style class the desktops set it by, so a tray can draw it
// in the panel's own text colour (some trays fill every shape with that colour, which would turn
// an outline into a blob: strokes become the filled outlines of themselves, text the outlines of
// its letters). Empty when `data` cannot be drawn, draws nothing, or holds a picture.
QByteArray symbolicDrawing(const QByteArray& data);

} // namespace quelvar::test
