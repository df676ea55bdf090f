#pragma once

#include "support/qml/QmlHarness.h"
#include "ui/TrayIconArtwork.h"
#include "views/TourStyle.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>

namespace quelvar::test {

// The contrast of two opaque colours as the web's accessibility guidelines define it, from 1 (the
// same) to 21 (black on white); body text needs 4.5.
inline double contrastRatio(const QColor& a, const QColor& b)
{
    return TrayIconArtwork::contrast(a.rgb(), b.rgb());
}

inline bool sameColour(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

// The colour drawn just inside `item`'s left edge (past its outline, short of its padding), halfway
// down, in its window's picture: what a control is filled with beside its text.
inline QColor drawnFill(QQuickWindow* window, const QQuickItem* item)
{
    const QImage picture = window->grabWindow();
    const QRectF rect = QmlHarness::sceneRect(item);
    const QPointF at = QPointF(rect.left() + 2, rect.center().y()) * picture.devicePixelRatio();
    return picture.pixelColor(at.toPoint());
}

// What is wrong with an accented control as drawn (a prominent button, the chosen segment): it
// must be filled with the accent, and `text` (its label) must stand out from that fill by 4.5:1.
// Empty when all is well.
inline QString accentFault(QQuickWindow* window, const QQuickItem* control, const QQuickItem* text)
{
    if (!QmlHarness::isShown(control))
        return control ? control->objectName() + QStringLiteral(" is not shown") : QStringLiteral("no control");
    const QColor fill = drawnFill(window, control);
    if (!sameColour(fill, TourStyle::accentColor()))
        return QStringLiteral("%1 is filled with %2, not the accent").arg(control->objectName(), fill.name());
    if (!text)
        return control->objectName() + QStringLiteral(" has no label");
    const QColor ink = text->property("color").value<QColor>();
    const double contrast = contrastRatio(ink, fill);
    if (contrast < 4.5)
        return QStringLiteral("%1: %2 on %3 is %4:1").arg(control->objectName(), ink.name(), fill.name()).arg(contrast, 0, 'f', 2);
    return {};
}

// The label of a button: its content item.
inline const QQuickItem* labelOf(const QQuickItem* button)
{
    return button ? button->property("contentItem").value<QQuickItem*>() : nullptr;
}

} // namespace quelvar::test
