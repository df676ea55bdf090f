#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace quelvar {

// Where the program's own popup of the tray menu opens: beside the item, as a panel's own menus
// open, never over it. Below the item on a panel along the top, above it on one along the bottom,
// beside it on a panel at the left or right, on the item's screen and inside its free area.
//
// The panel's edge is the one whose strip holds the item outside the screen's free area (a panel
// reserves its strip); a panel that reserves none is taken to be along the edge nearest the item,
// the top or bottom where the item touches two edges. Without the item's geometry the click's
// position stands in for it.
struct TrayMenuPlacement {
    struct Screen {
        QRect geometry;
        QRect available; // the free area; empty: the whole screen
    };

    // The top left corner of a menu of `menu` size for the item at `item` (empty: the tray does
    // not tell) clicked at `cursor`, among `screens` (in the desktop's coordinates).
    static QPoint position(const QRect& item, const QPoint& cursor, const QSize& menu, const QList<Screen>& screens);
};

} // namespace quelvar
